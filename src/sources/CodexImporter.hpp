#pragma once

#include <memory>
#include <stop_token>
#include <vector>

#include "ingest/IncrementalImport.hpp"
#include "ingest/SourceSessionDescriptor.hpp"
#include "sources/CodexParser.hpp"
#include "store/DatabaseWriter.hpp"

namespace vellowstrand {

// Brings what is new in one Codex rollout file into the database: it resumes after the file's
// stored cursor and writes each batch of new lines, with the cursor after it, in one
// transaction. A message already stored (Codex repeats user turns) is left as it is. A restart
// of the file also makes the session's other rollout files be read again. Reading and parsing
// run on the calling thread, statements on the writer; never call it from a job of that writer.
class CodexImporter {
public:
    static constexpr int parserVersion = 5;

    explicit CodexImporter(std::shared_ptr<DatabaseWriter> writer, CodexParser parser = CodexParser());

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
    CodexParser parser_;
};

}  // namespace vellowstrand
