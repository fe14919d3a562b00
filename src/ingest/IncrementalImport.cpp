#include "ingest/IncrementalImport.hpp"

#include <future>

#include "ingest/Identifiers.hpp"
#include "ingest/ImportGuard.hpp"
#include "ingest/SourceRows.hpp"
#include "ingest/StreamingJSONLReader.hpp"

namespace vellowstrand {

IncrementalImport::IncrementalImport(Source source, const SourceSessionDescriptor& descriptor, LineParser parseLine,
                                     FactsReader batchFacts)
    : source_(source),
      descriptor_(descriptor),
      parseLine_(std::move(parseLine)),
      batchFacts_(std::move(batchFacts)),
      sessionID_(sessionIdentifier(source.kind, descriptor.sourceSessionID)),
      key_(descriptor.path.string()) {}

void IncrementalImport::run(DatabaseWriter& writer) const {
    const Start start = writer.performAndWait([&](SQLiteConnection& connection) { return loadStart(connection); });
    if (start.blocked) {
        return;
    }

    StreamingJSONLReader reader(descriptor_.path, start.cursor, chunkSize, source_.parserVersion);
    bool restart = reader.resetRequired();
    std::int64_t nextSequence = restart ? 0 : start.nextSequence;

    // The next batch is read and parsed while the writer commits the one before it.
    std::future<bool> committing;
    try {
        while (true) {
            JSONLBatch batch = reader.nextBatch(linesPerBatch);
            auto events = parseLines(batch.lines, nextSequence);
            // A session archived or deleted meanwhile stays as it was: the rest of the file waits.
            if (committing.valid() && !committing.get()) {
                return;
            }
            committing = writer.perform([this, events = std::move(events), cursor = std::move(batch.cursor),
                                         restart](SQLiteConnection& connection) {
                return commitBatch(connection, events, cursor, restart);
            });
            if (batch.isComplete) {
                committing.get();
                return;
            }
            restart = false;
        }
    } catch (...) {
        // The batch in flight uses this import, and its failure came first.
        if (committing.valid()) {
            committing.get();
        }
        throw;
    }
}

bool IncrementalImport::isBlocked(SQLiteConnection& connection) const {
    return isSessionImportBlocked(connection, source_.kind, descriptor_.sourceSessionID);
}

IncrementalImport::Start IncrementalImport::loadStart(SQLiteConnection& connection) const {
    Start start;
    start.blocked = isBlocked(connection);
    if (!start.blocked) {
        start.cursor = loadSourceCursor(connection, source_.kind, key_);
        start.nextSequence = connection.scalarInt(
            "SELECT COALESCE(MAX(sequence) + 1, 0) FROM messages WHERE session_id = ?", {sessionID_});
    }
    return start;
}

// Parses the lines in order, dropping those that give nothing, and numbers the messages.
std::vector<ParsedSourceRecord> IncrementalImport::parseLines(const std::vector<std::string>& lines,
                                                             std::int64_t& nextSequence) const {
    std::vector<ParsedSourceRecord> events;
    events.reserve(lines.size());
    for (const auto& line : lines) {
        if (auto event = parseLine_(line)) {
            if (event->message) {
                event->message->sequence = nextSequence++;
            }
            events.push_back(std::move(*event));
        }
    }
    return events;
}

// One batch in one transaction; the first batch of a restart first discards the session.
// False when the session turned out to be blocked and nothing was written.
bool IncrementalImport::commitBatch(SQLiteConnection& connection, const std::vector<ParsedSourceRecord>& events,
                                    const SourceCursor& cursor, bool restart) const {
    bool written = false;
    connection.transaction([&] {
        if (restart) {
            if (isBlocked(connection)) {
                return;
            }
            discardSession(connection);
        }
        written = writeBatch(connection, events, cursor);
    });
    return written;
}

void IncrementalImport::discardSession(SQLiteConnection& connection) const {
    if (source_.restartDeletesSessionsOfFile) {
        connection.run("DELETE FROM sessions WHERE id = ? OR source_path = ?", {sessionID_, key_});
    } else {
        connection.run("DELETE FROM sessions WHERE id = ?", {sessionID_});
    }
    forgetOtherFilesOfSession(connection);
}

// Rows that other files of the same session id contributed went with the session, so their
// cursors go too and those files are read again.
void IncrementalImport::forgetOtherFilesOfSession(SQLiteConnection& connection) const {
    const std::string source(rawValue(source_.kind));
    auto statement = connection.prepare("SELECT source_item_key FROM source_cursors WHERE source=? AND source_item_key <> ?");
    statement.bind({source, key_});
    std::vector<std::string> others;
    while (statement.step()) {
        auto key = statement.columnText(0).value_or(std::string());
        if (source_.sessionIDOfFile(key) == descriptor_.sourceSessionID) {
            others.push_back(std::move(key));
        }
    }
    statement.finalize();
    for (const auto& key : others) {
        connection.run("DELETE FROM source_cursors WHERE source=? AND source_item_key = ?", {source, key});
    }
}

// Writes one batch inside its open transaction; false when the session is blocked, and then
// nothing of the batch is written, not even its cursor.
bool IncrementalImport::writeBatch(SQLiteConnection& connection, const std::vector<ParsedSourceRecord>& events,
                                   const SourceCursor& cursor) const {
    if (isBlocked(connection)) {
        return false;
    }
    const Timestamp now = currentTimestamp();
    const BatchFacts facts = batchFacts_(events);
    upsertSession(connection, facts, now);
    if (descriptor_.isSubagent) {
        connection.run("DELETE FROM search_documents WHERE session_id=?", {sessionID_});
    }
    writeMessages(connection, events, facts);
    saveSourceCursor(connection, source_.kind, key_, cursor, now);
    return true;
}

void IncrementalImport::upsertSession(SQLiteConnection& connection, const BatchFacts& facts, Timestamp now) const {
    // `source_path` follows the file imported last: two files of one session id both feed it, and
    // Codex moves a thread's file to "archived_sessions", where it must not read as gone from its source.
    connection.run(
        "INSERT INTO sessions(id, source, source_session_id, session_kind, title, agent_title, source_path, cwd, "
        "project_name, git_branch, created_at, updated_at, parser_version, imported_at, last_indexed_at, "
        "source_group_id, source_parent_session_id, source_updated_at, last_message_at, is_subagent) "
        "VALUES (?, ?, ?, 'coding', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT(id) DO UPDATE SET "
        "title = COALESCE(sessions.title, excluded.title), "
        "agent_title = CASE WHEN excluded.is_subagent = 1 THEN NULL "
        "ELSE COALESCE(excluded.agent_title, sessions.agent_title) END, "
        "source_path = excluded.source_path, "
        "cwd = COALESCE(excluded.cwd, sessions.cwd), "
        "project_name = COALESCE(excluded.project_name, sessions.project_name), "
        "git_branch = COALESCE(excluded.git_branch, sessions.git_branch), "
        "updated_at = NULLIF(MAX(COALESCE(sessions.last_message_at, 0), COALESCE(excluded.last_message_at, 0)), 0), "
        "parser_version = excluded.parser_version, "
        "last_indexed_at = excluded.last_indexed_at, "
        "source_group_id = COALESCE(excluded.source_group_id, sessions.source_group_id), "
        "source_parent_session_id = COALESCE(excluded.source_parent_session_id, sessions.source_parent_session_id), "
        "source_updated_at = NULLIF(MAX(COALESCE(sessions.source_updated_at, 0), "
        "COALESCE(excluded.source_updated_at, 0)), 0), "
        "last_message_at = NULLIF(MAX(COALESCE(sessions.last_message_at, 0), COALESCE(excluded.last_message_at, 0)), 0), "
        "is_subagent = excluded.is_subagent, "
        "is_deleted_at_source = 0",
        {sessionID_, std::string(rawValue(source_.kind)), descriptor_.sourceSessionID, facts.title,
         descriptor_.agentTitle, key_, facts.cwd, projectNameOfPath(facts.cwd), facts.gitBranch,
         descriptor_.createdAt ? descriptor_.createdAt : facts.times.earliest, facts.times.lastActivity,
         source_.parserVersion, now, now, descriptor_.sourceGroupID, descriptor_.sourceParentSessionID,
         descriptor_.updatedAt, facts.times.lastActivity, descriptor_.isSubagent});
}

// A subagent's session gets no search documents.
void IncrementalImport::writeMessages(SQLiteConnection& connection, const std::vector<ParsedSourceRecord>& events,
                                      const BatchFacts& facts) const {
    std::optional<MessageRowWriter::SearchTitles> searchTitles;
    if (!descriptor_.isSubagent) {
        searchTitles = MessageRowWriter::SearchTitles::of(facts.searchTitle, projectNameOfPath(facts.cwd));
    }
    MessageRowWriter(connection, source_.kind, sessionID_, source_.storedMessage, std::move(searchTitles)).write(events);
}

}  // namespace vellowstrand
