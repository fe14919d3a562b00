#include "ingest/IncrementalImport.hpp"

#include <algorithm>
#include <future>
#include <utility>
#include <stdexcept>

#include "ingest/Identifiers.hpp"
#include "ingest/ImportGuard.hpp"
#include "ingest/ReadInChunks.hpp"
#include "ingest/RegularFile.hpp"
#include "ingest/SourceRows.hpp"
#include "ingest/StreamingJSONLReader.hpp"

namespace vellowstrand {

namespace {

// The session row an import writes: the values of a new row, and what each column of a stored
// row becomes. The same rules tell whether an import would change a stored row at all.
struct InsertedColumn {
    std::string_view column;
    std::string_view value;  // "?" for a bound value
};

constexpr InsertedColumn sessionInsert[] = {
    {"id", "?"}, {"source", "?"}, {"source_session_id", "?"}, {"session_kind", "'coding'"}, {"title", "?"},
    {"agent_title", "?"}, {"source_path", "?"}, {"cwd", "?"}, {"project_name", "?"}, {"git_branch", "?"},
    {"created_at", "?"}, {"updated_at", "?"}, {"parser_version", "?"}, {"imported_at", "?"},
    {"last_indexed_at", "?"}, {"source_group_id", "?"}, {"source_parent_session_id", "?"},
    {"source_updated_at", "?"}, {"last_message_at", "?"}, {"is_subagent", "?"},
};

struct ConflictRule {
    std::string_view column;
    std::string_view value;  // over the stored row `sessions` and the new one `excluded`
};

// `source_path` follows the file imported last: two files of one session id both feed it, and
// Codex moves a thread's file to "archived_sessions", where it must not read as gone from its source.
constexpr ConflictRule sessionConflictRules[] = {
    {"title", "COALESCE(sessions.title, excluded.title)"},
    {"agent_title",
     "CASE WHEN excluded.is_subagent = 1 THEN NULL ELSE COALESCE(excluded.agent_title, sessions.agent_title) END"},
    {"source_path", "excluded.source_path"},
    {"cwd", "COALESCE(excluded.cwd, sessions.cwd)"},
    {"project_name", "COALESCE(excluded.project_name, sessions.project_name)"},
    {"git_branch", "COALESCE(excluded.git_branch, sessions.git_branch)"},
    {"updated_at", "NULLIF(MAX(COALESCE(sessions.last_message_at, 0), COALESCE(excluded.last_message_at, 0)), 0)"},
    {"parser_version", "excluded.parser_version"},
    {"last_indexed_at", "excluded.last_indexed_at"},
    {"source_group_id", "COALESCE(excluded.source_group_id, sessions.source_group_id)"},
    {"source_parent_session_id", "COALESCE(excluded.source_parent_session_id, sessions.source_parent_session_id)"},
    {"source_updated_at",
     "NULLIF(MAX(COALESCE(sessions.source_updated_at, 0), COALESCE(excluded.source_updated_at, 0)), 0)"},
    {"last_message_at", "NULLIF(MAX(COALESCE(sessions.last_message_at, 0), COALESCE(excluded.last_message_at, 0)), 0)"},
    {"is_subagent", "excluded.is_subagent"},
    {"is_deleted_at_source", "0"},
};

// Every write sets it; it alone says nothing of the session, so it never calls for a write.
constexpr std::string_view importTimeColumn = "last_indexed_at";

std::string sessionUpsertStatement() {
    std::string columns;
    std::string values;
    for (const auto& inserted : sessionInsert) {
        columns.append(columns.empty() ? "" : ", ").append(inserted.column);
        values.append(values.empty() ? "" : ", ").append(inserted.value);
    }
    std::string sql = "INSERT INTO sessions(" + columns + ") VALUES (" + values + ") ON CONFLICT(id) DO UPDATE SET ";
    const char* separator = "";
    for (const auto& rule : sessionConflictRules) {
        sql.append(separator).append(rule.column).append(" = ").append(rule.value);
        separator = ", ";
    }
    return sql;
}

// The number of the parameter that the upsert binds to a column.
int parameterOfColumn(std::string_view column) {
    int parameter = 0;
    for (const auto& inserted : sessionInsert) {
        parameter += inserted.value == "?" ? 1 : 0;
        if (inserted.column == column) {
            return parameter;
        }
    }
    throw std::logic_error("no bound value for column " + std::string(column));
}

// A conflict rule over the bound values instead of the new row: "excluded.cwd" becomes "?8".
std::string overParameters(std::string_view rule) {
    constexpr std::string_view newRow = "excluded.";
    std::string result;
    while (!rule.empty()) {
        const auto found = rule.find(newRow);
        result.append(rule.substr(0, found));
        if (found == std::string_view::npos) {
            break;
        }
        rule.remove_prefix(found + newRow.size());
        const auto nameLength = std::min(rule.find_first_not_of("abcdefghijklmnopqrstuvwxyz_"), rule.size());
        result.append("?").append(std::to_string(parameterOfColumn(rule.substr(0, nameLength))));
        rule.remove_prefix(nameLength);
    }
    return result;
}

// Counts the stored row when the upsert with the same values would leave it as it is, its
// import time aside. The rules are applied to the bound values directly: a select from a row of
// those values would cost twice as much to compile, and it is compiled for every file.
std::string currentSessionStatement() {
    std::string sql = "SELECT COUNT(*) FROM sessions WHERE id = ?" + std::to_string(parameterOfColumn("id"));
    for (const auto& rule : sessionConflictRules) {
        if (rule.column != importTimeColumn) {
            sql.append(" AND ").append(rule.column).append(" IS ").append(overParameters(rule.value));
        }
    }
    return sql;
}

// Every line of the file the cursor describes was handed out. The cursor's bytes may still hold
// complete lines read ahead of a batch that failed; a line without its line feed waits for the rest.
bool isReadToItsEnd(const SourceCursor& stored) {
    return stored.byteOffset == stored.fileSize && stored.partialBuffer.find('\n') == std::string::npos;
}

// The file is the one its stored cursor describes, as long and as old, and was read to its end.
bool isReadToItsEnd(const std::optional<SourceCursor>& stored, const StreamingJSONLReader& reader) {
    return stored && !reader.resetRequired() && reader.cursor() == *stored && isReadToItsEnd(*stored);
}

}  // namespace

IncrementalImport::IncrementalImport(Source source, const SourceSessionDescriptor& descriptor, LineParser parseLine,
                                     FactsReader batchFacts)
    : source_(source),
      descriptor_(descriptor),
      parseLine_(std::move(parseLine)),
      batchFacts_(std::move(batchFacts)),
      sessionID_(sessionIdentifier(source.kind, descriptor.sourceSessionID)),
      key_(descriptor.path.string()) {}

// A batch finds the cursor it continues gone when a failing batch of another import undid the
// commit group it was written in (CommitGroup); the file is then read again from the stored one.
// Each such round needs another failure, and a failing import ends, so the rounds end too.
void IncrementalImport::run(DatabaseWriter& writer, std::stop_token stop) const {
    while (runOnce(writer, stop) == BatchOutcome::continuesUndoneBatch && !stop.stop_requested()) {
    }
}

IncrementalImport::BatchOutcome IncrementalImport::runOnce(DatabaseWriter& writer, const std::stop_token& stop) const {
    const Start start = writer.performImportReadAndWait([&](SQLiteConnection& connection) { return loadStart(connection); });
    if (start.blocked) {
        return BatchOutcome::blocked;
    }

    StreamingJSONLReader reader(descriptor_.path, start.cursor, chunkSize, source_.parserVersion);
    // Nothing to read and nothing to change: no transaction, so that an idle archive writes
    // nothing and `last_indexed_at` keeps the time of the import that last wrote the row.
    if (start.sessionIsCurrent && isReadToItsEnd(start.cursor, reader)) {
        return BatchOutcome::written;
    }
    bool restart = reader.resetRequired();
    std::int64_t nextSequence =
        restart ? 0
                : writer.performImportReadAndWait([&](SQLiteConnection& connection) { return storedSequenceEnd(connection); });

    // The next batch is read and parsed while the writer commits the one before it.
    std::future<BatchOutcome> committing;
    std::optional<SourceCursor> continued = start.cursor;
    try {
        while (true) {
            JSONLBatch batch = reader.nextBatch(linesPerBatch);
            auto rows = prepareBatch(parseLines(batch.lines, nextSequence));
            // A session archived or deleted meanwhile stays as it was: the rest of the file waits.
            if (committing.valid()) {
                if (const auto outcome = committing.get(); outcome != BatchOutcome::written) {
                    return outcome;
                }
            }
            committing = writer.performImportBatch([this, rows = std::move(rows), cursor = batch.cursor,
                                                    continued = std::move(continued),
                                                    restart](SQLiteConnection& connection) {
                return commitBatch(connection, rows, cursor, continued, restart);
            });
            // A quit does not wait for the rest of a large file: the batch in flight commits its
            // cursor, and the next start reads on from it.
            if (batch.isComplete || stop.stop_requested()) {
                return committing.get();
            }
            continued = std::move(batch.cursor);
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

std::vector<SourceSessionDescriptor> IncrementalImport::sessionsToImport(DatabaseWriter& writer,
                                                                        std::vector<SourceSessionDescriptor> descriptors,
                                                                        const ImportOf& importOf) {
    std::vector<IncrementalImport> imports;
    imports.reserve(descriptors.size());
    for (const auto& descriptor : descriptors) {
        imports.push_back(importOf(descriptor));
    }
    const std::vector<bool> needed = needRuns(writer, imports);
    imports.clear();
    std::vector<SourceSessionDescriptor> kept;
    for (std::size_t index = 0; index < descriptors.size(); ++index) {
        if (needed[index]) {
            kept.push_back(std::move(descriptors[index]));
        }
    }
    return kept;
}

// Whether `run` may have work, for each import.
std::vector<bool> IncrementalImport::needRuns(DatabaseWriter& writer, const std::vector<IncrementalImport>& imports) {
    if (imports.empty()) {
        return {};
    }
    std::vector<Start> starts;
    try {
        // The blocked sessions and the cursors of the whole source in one read; each file's row
        // then in reads of many files.
        const SourceKind kind = imports.front().source_.kind;
        const auto stored = readInOneTransaction(writer, [kind](SQLiteConnection& connection) {
            return std::pair(blockedSourceSessionIDs(connection, kind), loadStoredSourceCursors(connection, kind));
        });
        // Named references: the lambda below captures them, and clang before 16 cannot capture a
        // structured binding.
        const auto& blocked = stored.first;
        const auto& cursors = stored.second;
        starts = readInChunks(writer, imports, [&](SQLiteConnection& connection, const IncrementalImport& import) {
            if (blocked.contains(import.descriptor_.sourceSessionID)) {
                return Start::ofBlockedSession();
            }
            const auto cursor = cursors.find(import.key_);
            return import.startWith(connection, cursor == cursors.end() ? std::nullopt
                                                                        : std::optional<StoredSourceCursor>(cursor->second));
        });
    } catch (const SQLiteFailure&) {
        // Each import meets the failure again and reports it for its own file.
        return std::vector<bool>(imports.size(), true);
    }
    std::vector<bool> needed;
    needed.reserve(imports.size());
    for (std::size_t index = 0; index < imports.size(); ++index) {
        const Start& start = starts[index];
        needed.push_back(!start.blocked && !(start.sessionIsCurrent && imports[index].isUntouchedSinceRead(start)));
    }
    return needed;
}

// Without opening the file: as discovery found it moments ago, it has the identity, size and time
// its cursor holds and was read to its end. A file changed in the second its cursor was saved, or
// later, may have been rewritten without a change to those, its modification time put back as
// `touch -r` or `rsync -a` do: its change time, which no tool can set back, tells, and that file
// is opened and its head compared.
bool IncrementalImport::isUntouchedSinceRead(const Start& start) const {
    const auto& cursor = start.cursor;
    if (!cursor || !cursor->inode || cursor->mtime >= start.cursorSavedAt ||
        cursor->parserVersion != source_.parserVersion || !isReadToItsEnd(*cursor)) {
        return false;
    }
    const auto attributes =
        descriptor_.foundAttributes ? descriptor_.foundAttributes : regularFileAttributes(descriptor_.path);
    return attributes && attributes->inode == cursor->inode && attributes->size == cursor->fileSize &&
           attributes->modificationTime == cursor->mtime && attributes->changeTime < start.cursorSavedAt;
}

bool IncrementalImport::isBlocked(SQLiteConnection& connection) const {
    return isSessionImportBlocked(connection, source_.kind, descriptor_.sourceSessionID);
}

IncrementalImport::Start IncrementalImport::loadStart(SQLiteConnection& connection) const {
    if (isBlocked(connection)) {
        return Start::ofBlockedSession();
    }
    return startWith(connection, loadStoredSourceCursor(connection, source_.kind, key_));
}

// The start of an import of a session that is not blocked, with the file's stored cursor.
IncrementalImport::Start IncrementalImport::startWith(SQLiteConnection& connection,
                                                      std::optional<StoredSourceCursor> stored) const {
    Start start;
    if (stored) {
        start.cursor = std::move(stored->cursor);
        start.cursorSavedAt = stored->savedAt;
        start.sessionIsCurrent = sessionRowIsCurrent(connection);
    }
    return start;
}

// The sequence number of the session's next message.
std::int64_t IncrementalImport::storedSequenceEnd(SQLiteConnection& connection) const {
    return connection.scalarInt("SELECT COALESCE(MAX(sequence) + 1, 0) FROM messages WHERE session_id = ?", {sessionID_});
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

// Everything of a batch that needs no database: its facts and its full-text index texts.
IncrementalImport::BatchRows IncrementalImport::prepareBatch(std::vector<ParsedSourceRecord> events) const {
    BatchRows rows{std::move(events), {}, {}, {}};
    rows.facts = batchFacts_(rows.events);
    rows.searchTitles = searchTitles(rows.facts);
    if (rows.searchTitles) {
        rows.indexTexts = MessageRowWriter::indexTexts(rows.events, *rows.searchTitles);
    }
    return rows;
}

// A subagent's session gets no search documents.
std::optional<MessageRowWriter::SearchTitles> IncrementalImport::searchTitles(const BatchFacts& facts) const {
    if (descriptor_.isSubagent) {
        return std::nullopt;
    }
    return MessageRowWriter::SearchTitles::of(facts.searchTitle, projectNameOfPath(facts.cwd));
}

// One batch, whole or not at all, in the writer's commit group. The first batch of a restart
// first discards the session; any other batch first makes sure that the cursor it continues is
// still the stored one. A blocked session gets nothing, not even the cursor.
IncrementalImport::BatchOutcome IncrementalImport::commitBatch(SQLiteConnection& connection, const BatchRows& rows,
                                                               const SourceCursor& cursor,
                                                               const std::optional<SourceCursor>& continued,
                                                               bool restart) const {
    if (isBlocked(connection)) {
        return BatchOutcome::blocked;
    }
    if (restart) {
        discardSession(connection);
    } else if (!continuesStoredCursor(connection, continued)) {
        return BatchOutcome::continuesUndoneBatch;
    }
    writeBatch(connection, rows, cursor);
    return BatchOutcome::written;
}

// The whole cursor: batches read from one chunk of the file share its offset and differ only in
// the lines still waiting in the partial buffer.
bool IncrementalImport::continuesStoredCursor(SQLiteConnection& connection,
                                              const std::optional<SourceCursor>& continued) const {
    const auto stored = loadStoredSourceCursor(connection, source_.kind, key_);
    return stored.has_value() == continued.has_value() && (!stored || stored->cursor == *continued);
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

// Writes one batch in the open commit group: the session row, the batch's rows and its cursor.
void IncrementalImport::writeBatch(SQLiteConnection& connection, const BatchRows& rows,
                                   const SourceCursor& cursor) const {
    const Timestamp now = currentTimestamp();
    upsertSession(connection, rows.facts, now);
    if (descriptor_.isSubagent) {
        connection.run("DELETE FROM search_documents WHERE session_id=?", {sessionID_});
    }
    MessageRowWriter(connection, source_.kind, sessionID_, source_.storedMessage, rows.searchTitles)
        .write(rows.events, rows.indexTexts);
    saveSourceCursor(connection, source_.kind, key_, cursor, now);
}

void IncrementalImport::upsertSession(SQLiteConnection& connection, const BatchFacts& facts, Timestamp now) const {
    static const std::string upsert = sessionUpsertStatement();
    connection.cachedStatement(upsert).run(sessionValues(facts, now));
}

// True when the stored session row is what its upsert with a batch without records would leave,
// the import time aside: then only a file with new lines has something to write.
bool IncrementalImport::sessionRowIsCurrent(SQLiteConnection& connection) const {
    static const std::string select = currentSessionStatement();
    return connection.cachedScalarInt(select, sessionValues(batchFacts_({}), currentTimestamp())) > 0;
}

std::vector<SQLiteValue> IncrementalImport::sessionValues(const BatchFacts& facts, Timestamp now) const {
    return {sessionID_, std::string(rawValue(source_.kind)), descriptor_.sourceSessionID, facts.title,
            descriptor_.agentTitle, key_, facts.cwd, projectNameOfPath(facts.cwd), facts.gitBranch,
            descriptor_.createdAt ? descriptor_.createdAt : facts.times.earliest, facts.times.lastActivity,
            source_.parserVersion, now, now, descriptor_.sourceGroupID, descriptor_.sourceParentSessionID,
            descriptor_.updatedAt, facts.times.lastActivity, descriptor_.isSubagent};
}

}  // namespace vellowstrand
