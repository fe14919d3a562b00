#pragma once

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/ByteBudget.hpp"
#include "sources/OpenCodeAdapter.hpp"
#include "sources/OpenCodeParser.hpp"
#include "store/DatabaseWriter.hpp"

namespace vellowstrand {

// Imports one OpenCode session from the tool's export. A session whose listing entry is
// unchanged since its last import is skipped without running the tool; a changed one replaces
// every stored row of the session at once, in one batch of the writer's commit group (a large
// export has the catch-up's cache shed half its pages). The export runs on the calling thread and
// statements on the writer: never call it from a job of that writer.
class OpenCodeImporter {
public:
    static constexpr int parserVersion = 3;

    // Exports read and parsed at once, together: a parsed export takes a few times its size, and
    // each of eight lanes parsing an export of 16 MB took hundreds of MB.
    static constexpr std::uint64_t exportBytesInMemory = std::uint64_t{16} << 20;
    // An export at least this large has the writer's catch-up cache shed half its pages once the
    // batch it is writing ends, and gives its own memory back to the system once written.
    static constexpr std::uint64_t largeExportBytes = std::uint64_t{4} << 20;

    // Copies share one budget of exportBytesInMemory.
    OpenCodeImporter(std::shared_ptr<DatabaseWriter> writer, OpenCodeAdapter adapter,
                     OpenCodeParser parser = OpenCodeParser(),
                     std::shared_ptr<ByteBudget> exportBudget = std::make_shared<ByteBudget>(exportBytesInMemory));

    // Does nothing for an archived or deleted session or an unchanged one. The export waits for
    // its share of the budget once its size is known and holds it until its batch begins, so that
    // the next export is parsed while this one is written and no third waits parsed. Throws
    // OpenCodeCommandError, std::system_error (the tool could not be run) or SQLiteFailure; the
    // stored rows then stay as they were, so the next pass tries again. A requested stop ends a
    // running export at once.
    void importSession(const OpenCodeSessionDescriptor& descriptor, std::stop_token stop = {}) const;

    // Of the listed sessions, in order, those whose import may have work: archived or deleted
    // sessions and unchanged ones are left out, all told by one read of the writer.
    std::vector<OpenCodeSessionDescriptor> sessionsToImport(std::vector<OpenCodeSessionDescriptor> sessions) const;

    // "v3:<update time in ms, or 0>:<title>: <directory>", compared exactly with the stored one.
    static std::string fingerprint(const OpenCodeSessionDescriptor& descriptor);

    // Writes the session, its messages, blocks, search documents (from the index texts that
    // MessageRowWriter::indexTexts made of its messages) and the export's cursor. Runs inside
    // importSession's batch, after the session's old rows are gone.
    static void insertSnapshot(const ParsedOpenCodeSnapshot& snapshot, const std::vector<std::string>& indexTexts,
                               const std::string& sessionID, const std::string& fingerprint,
                               const std::string& exportHash, std::int64_t exportByteCount,
                               SQLiteConnection& connection);

private:
    // importSession less the giving back; the bytes of the export it read, 0 when none.
    std::uint64_t importExport(const OpenCodeSessionDescriptor& descriptor, std::stop_token stop) const;
    bool isBlockedOrUnchanged(const OpenCodeSessionDescriptor& descriptor, const std::string& fingerprint) const;

    std::shared_ptr<DatabaseWriter> writer_;
    OpenCodeAdapter adapter_;
    OpenCodeParser parser_;
    std::shared_ptr<ByteBudget> exportBudget_;
};

}  // namespace vellowstrand
