/*
 * Builds the archive's schema and upgrades it step by step. Each start runs the bootstrap
 * settings, reads which versions the file has recorded, then runs the SQL of each missing one in
 * ascending order and records it in the same transaction. Later steps alter tables that earlier
 * ones create, so the order of the array is part of the schema. A file that holds versions 1 to 4
 * gets 5, 6 and 7. A released step should stay as it is, because files that recorded it never run
 * it again; a change needs a new step and a higher latestSchemaVersion.
 */
#include "store/DatabaseMigrations.hpp"

#include "store/SharedRecords.hpp"

#include <array>
#include <cstdint>
#include <set>

namespace vellowstrand {

namespace {

// Journal mode stays set in the file; foreign keys, synchronous mode and the cache hold for this
// connection only, which is why every cascading delete runs on the writer. Every periodic pass has
// the writer read each source's session rows and cursors: a 32 MB cache keeps their pages (20,000
// sessions) instead of reading them through the system again each time.
constexpr const char* bootstrapSQL = R"sql(
PRAGMA journal_mode = WAL;
PRAGMA foreign_keys = ON;
PRAGMA synchronous = NORMAL;
PRAGMA cache_size = -32768;
CREATE TABLE IF NOT EXISTS schema_migrations (
    version INTEGER PRIMARY KEY,
    applied_at INTEGER NOT NULL
);
)sql";

// Deleting a session cascades to its messages, their blocks and its search documents, provided
// foreign keys are on for the connection. SQLite treats NULLs as distinct in a UNIQUE constraint,
// so sessions without a source_session_id, or messages without a source_message_id, may repeat.
// The full-text table keeps no text of its own: it reads search_documents by id, and no trigger in
// these steps passes inserts or updates on to it. AUTOINCREMENT keeps the id of a deleted document
// from being given to a new one, so an index entry cannot come to point at another text.
constexpr const char* baseSchemaSQL = R"sql(
CREATE TABLE sources (
    id TEXT PRIMARY KEY,
    kind TEXT NOT NULL,
    enabled INTEGER NOT NULL DEFAULT 1,
    detected INTEGER NOT NULL DEFAULT 0,
    status TEXT NOT NULL DEFAULT 'unknown',
    last_scan_at INTEGER,
    last_success_at INTEGER,
    last_error TEXT,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);
CREATE TABLE sessions (
    id TEXT PRIMARY KEY,
    source TEXT NOT NULL,
    source_session_id TEXT,
    session_kind TEXT NOT NULL,
    title TEXT,
    source_url TEXT,
    source_path TEXT,
    cwd TEXT,
    project_name TEXT,
    project_root TEXT,
    git_repo TEXT,
    git_branch TEXT,
    created_at INTEGER,
    updated_at INTEGER,
    parser_version INTEGER NOT NULL DEFAULT 1,
    source_fingerprint TEXT,
    is_deleted_at_source INTEGER NOT NULL DEFAULT 0,
    imported_at INTEGER NOT NULL,
    last_indexed_at INTEGER NOT NULL,
    UNIQUE(source, source_session_id)
);
CREATE INDEX idx_sessions_source_updated ON sessions(source, updated_at DESC);
CREATE INDEX idx_sessions_project ON sessions(project_name);
CREATE TABLE messages (
    id TEXT PRIMARY KEY,
    session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
    source_message_id TEXT,
    role TEXT NOT NULL,
    model TEXT,
    sequence INTEGER NOT NULL,
    parent_id TEXT,
    created_at INTEGER,
    UNIQUE(session_id, source_message_id)
);
CREATE INDEX idx_messages_session_sequence ON messages(session_id, sequence);
CREATE TABLE blocks (
    id TEXT PRIMARY KEY,
    message_id TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
    sequence INTEGER NOT NULL,
    type TEXT NOT NULL,
    content TEXT,
    language TEXT,
    tool_name TEXT,
    file_path TEXT,
    original_size INTEGER,
    truncated INTEGER NOT NULL DEFAULT 0,
    content_hash TEXT,
    extra_json TEXT
);
CREATE INDEX idx_blocks_message_sequence ON blocks(message_id, sequence);
CREATE TABLE source_cursors (
    source TEXT NOT NULL,
    source_item_key TEXT NOT NULL,
    source_path TEXT,
    inode TEXT,
    file_size INTEGER,
    mtime INTEGER,
    byte_offset INTEGER NOT NULL DEFAULT 0,
    parser_version INTEGER NOT NULL,
    partial_buffer BLOB,
    fingerprint TEXT,
    updated_at INTEGER NOT NULL,
    PRIMARY KEY(source, source_item_key)
);
CREATE TABLE search_documents (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
    message_id TEXT,
    block_id TEXT,
    source TEXT NOT NULL,
    title_text TEXT,
    project_text TEXT,
    body_text TEXT NOT NULL,
    index_text TEXT NOT NULL,
    created_at INTEGER,
    updated_at INTEGER
);
CREATE INDEX idx_search_documents_session ON search_documents(session_id);
CREATE VIRTUAL TABLE search_fts USING fts5(
    title_text,
    project_text,
    index_text,
    content='search_documents',
    content_rowid='id',
    tokenize='unicode61'
);
CREATE TABLE session_tombstones (
    source TEXT NOT NULL,
    source_session_id TEXT NOT NULL,
    deleted_at INTEGER NOT NULL,
    PRIMARY KEY(source, source_session_id)
);
)sql";

// Early builds wrote sample sessions. The delete trigger does not exist yet, so the full-text index
// is rebuilt from what remains.
constexpr const char* purgeSampleDataSQL = R"sql(
DELETE FROM search_documents WHERE session_id LIKE 'mock-%';
DELETE FROM sessions WHERE id LIKE 'mock-%';
INSERT INTO search_fts(search_fts) VALUES ('rebuild');
)sql";

// An external-content index cannot look up a row that is already gone, so the trigger hands it the
// old values. They must equal what was indexed under that id, or terms stay behind and the index
// no longer matches its table. Cascaded deletes fire the trigger as well, so removing a session
// also clears its entries from the index. Existing sessions get a NULL archived_at, which means
// not archived.
constexpr const char* archivingSQL = R"sql(
ALTER TABLE sessions ADD COLUMN archived_at INTEGER;
CREATE INDEX idx_sessions_archived_updated ON sessions(archived_at, updated_at DESC);
CREATE TRIGGER search_documents_after_delete AFTER DELETE ON search_documents
FOR EACH ROW BEGIN
    INSERT INTO search_fts(search_fts, rowid, title_text, project_text, index_text)
    VALUES ('delete', old.id, old.title_text, old.project_text, old.index_text);
END;
)sql";

// Gemini CLI and OpenCode titles come from the agents themselves.
constexpr const char* agentTitlesSQL = R"sql(
ALTER TABLE sessions ADD COLUMN agent_title TEXT;
UPDATE sessions SET agent_title = title
WHERE source IN ('gemini-cli', 'opencode') AND TRIM(COALESCE(title, '')) <> '';
)sql";

// Last activity counts only searchable content: user or assistant text or code.
constexpr const char* sourceLifecycleSQL = R"sql(
ALTER TABLE sessions ADD COLUMN source_group_id TEXT;
ALTER TABLE sessions ADD COLUMN source_parent_session_id TEXT;
ALTER TABLE sessions ADD COLUMN source_updated_at INTEGER;
ALTER TABLE sessions ADD COLUMN last_message_at INTEGER;
UPDATE sessions SET last_message_at = (
    SELECT MAX(m.created_at) FROM messages m
    WHERE m.session_id = sessions.id
      AND m.role IN ('user', 'assistant')
      AND EXISTS (SELECT 1 FROM blocks b WHERE b.message_id = m.id AND b.type IN ('text', 'code'))
);
CREATE INDEX idx_sessions_lifecycle_last_message ON sessions(archived_at, last_message_at DESC);
)sql";

// Sessions stored before this step count as no subagents until something sets the flag. With
// is_subagent and archived_at fixed by a query, the index yields sessions by last message, newest
// first, without a sort.
constexpr const char* subagentsSQL = R"sql(
ALTER TABLE sessions ADD COLUMN is_subagent INTEGER NOT NULL DEFAULT 0;
CREATE INDEX idx_sessions_visible_lifecycle_last_message ON sessions(is_subagent, archived_at, last_message_at DESC);
)sql";

// Blocks stored before this step keep a NULL tool_call_id. The index is not unique, so several
// blocks, such as a call and its result, can share one id.
constexpr const char* toolCallLinksSQL = R"sql(
ALTER TABLE blocks ADD COLUMN tool_call_id TEXT;
CREATE INDEX idx_blocks_tool_call_id ON blocks(tool_call_id);
)sql";

// Index i holds version i + 1.
constexpr std::array<const char*, latestSchemaVersion> migrationSQL = {
    baseSchemaSQL, purgeSampleDataSQL, archivingSQL, agentTitlesSQL, sourceLifecycleSQL, subagentsSQL, toolCallLinksSQL,
};

// Returns the whole set instead of the highest version, so a gap is found too: with 1, 2 and 4
// recorded, 3 still runs. The statement is finished when this returns, before any step changes the
// schema.
std::set<std::int64_t> appliedVersions(SQLiteConnection& connection) {
    std::set<std::int64_t> versions;
    auto statement = connection.prepare("SELECT version FROM schema_migrations");
    while (statement.step()) {
        versions.insert(statement.columnInt64(0));
    }
    return versions;
}

}  // namespace

void migrateDatabase(SQLiteConnection& connection) { migrateDatabase(connection, latestSchemaVersion); }

void migrateDatabase(SQLiteConnection& connection, int lastVersion) {
    // Must run outside a transaction: inside one, SQLite ignores a change of foreign_keys and
    // refuses a switch to WAL. It also creates the version table that the next line reads, and
    // leaves an existing one as it is.
    connection.execute(bootstrapSQL);
    const auto applied = appliedVersions(connection);
    // The second bound keeps the index inside the array when lastVersion is larger, so 9 stops
    // after 7. With 0, only the bootstrap runs. Recorded versions above the latest are neither run
    // nor reported.
    for (int version = 1; version <= lastVersion && version <= latestSchemaVersion; ++version) {
        if (applied.contains(version)) {
            continue;
        }
        connection.transaction([&] {
            connection.execute(migrationSQL[static_cast<size_t>(version - 1)]);
            // Recorded together with the step, so a failure leaves neither and the next start
            // tries that version again. Were the schema change kept without its row, the next
            // start would repeat it and fail on a table or column that already exists.
            connection.run("INSERT INTO schema_migrations(version, applied_at) VALUES (?, ?)",
                           {SQLiteValue(version), SQLiteValue(currentTimestamp())});
        });
    }
}

}  // namespace vellowstrand
