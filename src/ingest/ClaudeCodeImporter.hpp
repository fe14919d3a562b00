#pragma once

#include <memory>
#include <stop_token>
#include <vector>

#include "ingest/ClaudeCodeParser.hpp"
#include "ingest/SourceSessionDescriptor.hpp"
#include "ingest/IncrementalImport.hpp"
#include "store/DatabaseWriter.hpp"

namespace vellowstrand {

// Brings one Claude Code session file up to date in the database, incrementally: it resumes
// after the file's stored cursor and writes each batch of new lines whole, in the writer's
// commit group, together with the cursor that says how far the file has been read. Reading and parsing run on the
// calling thread, statements on the writer; never call it from a job of that writer.
class ClaudeCodeImporter {
public:
    static constexpr int parserVersion = 3;

    explicit ClaudeCodeImporter(std::shared_ptr<DatabaseWriter> writer, ClaudeCodeParser parser = ClaudeCodeParser());

    // Imports what is new in the descriptor's file. Returns without doing anything when the
    // session is archived or deleted. Throws the first FileError or SQLiteFailure; batches
    // committed before it stay. Once `stop` is requested it ends after the batch in flight.
    void importSession(const SourceSessionDescriptor& descriptor, std::stop_token stop = {}) const;

    // Of the discovered sessions, in order, those whose import may have work: sessions that are
    // archived or deleted and files untouched since they were read to their end are left out.
    std::vector<SourceSessionDescriptor> sessionsToImport(std::vector<SourceSessionDescriptor> descriptors) const;

private:
    IncrementalImport importOf(const SourceSessionDescriptor& descriptor) const;

    std::shared_ptr<DatabaseWriter> writer_;
    ClaudeCodeParser parser_;
};

}  // namespace vellowstrand
