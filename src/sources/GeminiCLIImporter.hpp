#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ingest/SourceSessionDescriptor.hpp"
#include "sources/GeminiCLIParser.hpp"
#include "store/DatabaseWriter.hpp"

namespace vellowstrand {

// Imports one Gemini CLI snapshot file. A snapshot is a whole document, so a changed file
// replaces every row of its session at once, in the writer's commit group; an unchanged one
// (same file number, size, millisecond time and parser version as its cursor) costs one look at
// its attributes. Reading and parsing run on the calling thread, statements on the writer; never call it from
// a job of that writer.
class GeminiCLIImporter {
public:
    static constexpr std::int64_t snapshotSizeLimit = 64 * 1024 * 1024;
    static constexpr int parserVersion = 3;

    explicit GeminiCLIImporter(std::shared_ptr<DatabaseWriter> writer, GeminiCLIParser parser = GeminiCLIParser());

    // Imports the snapshot when it changed. Returns without writing when the session is archived
    // or deleted (under the discovered or the snapshot's own session id) or the file is unchanged.
    // Throws GeminiImportError, FileError or SQLiteFailure; then the stored rows stay as they were.
    void importSession(const SourceSessionDescriptor& descriptor) const;

    // Of the discovered sessions, in order, those whose import may have work: sessions that are
    // archived or deleted and files untouched since they were read to their end are left out.
    std::vector<SourceSessionDescriptor> sessionsToImport(std::vector<SourceSessionDescriptor> descriptors) const;

private:
    std::shared_ptr<DatabaseWriter> writer_;
    GeminiCLIParser parser_;
};

}  // namespace vellowstrand
