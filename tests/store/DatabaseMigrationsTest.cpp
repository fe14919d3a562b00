/*
 * Proves that a database migrated from any earlier schema version ends with one exact layout and
 * keeps the rows it should. The layout side runs through describeSchema, which turns a database
 * into text via rowsAsText, so a migrated file and a reference built in one piece compare as
 * strings. The data tests stop at a chosen version, insert rows as that version holds them, then
 * call migrateDatabase without a version to finish and read the rows back. The last test works
 * inside a DatabaseWriter job, where cascades and the full-text index must hold on the writer's
 * own connection.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/DatabaseMigrations.hpp"
#include "store/DatabaseWriter.hpp"
#include "store/SQLiteConnection.hpp"
#include "support/TestSupport.hpp"
#include "store/StoreTestRows.hpp"

namespace vellowstrand {
namespace {

using namespace testing;

// The full layout at the latest version, written in one piece, independent of the migration path.
constexpr const char* expectedLayoutSQL = R"sql(
CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, applied_at INTEGER NOT NULL);
CREATE TABLE sources (id TEXT PRIMARY KEY, kind TEXT NOT NULL, enabled INTEGER NOT NULL DEFAULT 1,
  detected INTEGER NOT NULL DEFAULT 0, status TEXT NOT NULL DEFAULT 'unknown', last_scan_at INTEGER,
  last_success_at INTEGER, last_error TEXT, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL);
CREATE TABLE sessions (id TEXT PRIMARY KEY, source TEXT NOT NULL, source_session_id TEXT,
  session_kind TEXT NOT NULL, title TEXT, source_url TEXT, source_path TEXT, cwd TEXT, project_name TEXT,
  project_root TEXT, git_repo TEXT, git_branch TEXT, created_at INTEGER, updated_at INTEGER,
  parser_version INTEGER NOT NULL DEFAULT 1, source_fingerprint TEXT, is_deleted_at_source INTEGER NOT NULL DEFAULT 0,
  imported_at INTEGER NOT NULL, last_indexed_at INTEGER NOT NULL, archived_at INTEGER, agent_title TEXT,
  source_group_id TEXT, source_parent_session_id TEXT, source_updated_at INTEGER, last_message_at INTEGER,
  is_subagent INTEGER NOT NULL DEFAULT 0, UNIQUE(source, source_session_id));
CREATE TABLE messages (id TEXT PRIMARY KEY, session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
  source_message_id TEXT, role TEXT NOT NULL, model TEXT, sequence INTEGER NOT NULL, parent_id TEXT,
  created_at INTEGER, UNIQUE(session_id, source_message_id));
CREATE TABLE blocks (id TEXT PRIMARY KEY, message_id TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
  sequence INTEGER NOT NULL, type TEXT NOT NULL, content TEXT, language TEXT, tool_name TEXT, file_path TEXT,
  original_size INTEGER, truncated INTEGER NOT NULL DEFAULT 0, content_hash TEXT, extra_json TEXT, tool_call_id TEXT);
CREATE TABLE source_cursors (source TEXT NOT NULL, source_item_key TEXT NOT NULL, source_path TEXT, inode TEXT,
  file_size INTEGER, mtime INTEGER, byte_offset INTEGER NOT NULL DEFAULT 0, parser_version INTEGER NOT NULL,
  partial_buffer BLOB, fingerprint TEXT, updated_at INTEGER NOT NULL, PRIMARY KEY(source, source_item_key));
CREATE TABLE search_documents (id INTEGER PRIMARY KEY AUTOINCREMENT,
  session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE, message_id TEXT, block_id TEXT,
  source TEXT NOT NULL, title_text TEXT, project_text TEXT, body_text TEXT NOT NULL, index_text TEXT NOT NULL,
  created_at INTEGER, updated_at INTEGER);
CREATE TABLE session_tombstones (source TEXT NOT NULL, source_session_id TEXT NOT NULL, deleted_at INTEGER NOT NULL,
  PRIMARY KEY(source, source_session_id));
CREATE VIRTUAL TABLE search_fts USING fts5(title_text, project_text, index_text, content='search_documents', content_rowid='id', tokenize='unicode61');
CREATE INDEX idx_sessions_source_updated ON sessions(source, updated_at DESC);
CREATE INDEX idx_sessions_project ON sessions(project_name);
CREATE INDEX idx_messages_session_sequence ON messages(session_id, sequence);
CREATE INDEX idx_blocks_message_sequence ON blocks(message_id, sequence);
CREATE INDEX idx_search_documents_session ON search_documents(session_id);
CREATE INDEX idx_sessions_archived_updated ON sessions(archived_at, updated_at DESC);
CREATE INDEX idx_sessions_lifecycle_last_message ON sessions(archived_at, last_message_at DESC);
CREATE INDEX idx_sessions_visible_lifecycle_last_message ON sessions(is_subagent, archived_at, last_message_at DESC);
CREATE INDEX idx_blocks_tool_call_id ON blocks(tool_call_id);
CREATE TRIGGER search_documents_after_delete AFTER DELETE ON search_documents BEGIN SELECT 1; END;
)sql";

// Joins a row's columns with '|' and writes a null column as NULL, so a whole row compares as one
// string, such as NULL|NULL|10|0. A stored text "NULL" would read the same as a null.
std::vector<std::string> rowsAsText(SQLiteConnection& connection, const std::string& sql) {
    auto statement = connection.prepare(sql);
    const int columns = sqlite3_column_count(statement.handle());
    std::vector<std::string> rows;
    while (statement.step()) {
        std::string row;
        for (int column = 0; column < columns; ++column) {
            row += (column > 0 ? "|" : "") + statement.columnText(column).value_or("NULL");
        }
        rows.push_back(row);
    }
    return rows;
}

// Every object, column, key, index column and the full-text declaration (spaces removed), one per line
// in a stable order, so that a mismatch shows as a line diff.
std::string describeSchema(SQLiteConnection& connection) {
    std::string description;
    for (const char* sql : {
             "SELECT type, name, tbl_name FROM sqlite_master ORDER BY type, name",
             "SELECT m.name, p.cid, p.name, p.type, p.\"notnull\", p.dflt_value, p.pk "
             "FROM sqlite_master m, pragma_table_info(m.name) p WHERE m.type = 'table' ORDER BY m.name, p.cid",
             "SELECT m.name, f.\"table\", f.\"from\", f.\"to\", f.on_update, f.on_delete "
             "FROM sqlite_master m, pragma_foreign_key_list(m.name) f WHERE m.type = 'table' ORDER BY m.name, f.id, f.seq",
             "SELECT m.name, l.name, l.\"unique\", l.origin, l.partial, x.seqno, x.name, x.\"desc\" "
             "FROM sqlite_master m, pragma_index_list(m.name) l, pragma_index_xinfo(l.name) x "
             "WHERE m.type = 'table' AND x.key = 1 ORDER BY m.name, l.name, x.seqno",
             "SELECT name, REPLACE(REPLACE(sql, ' ', ''), char(10), '') FROM sqlite_master "
             "WHERE sql LIKE 'CREATE VIRTUAL TABLE%'",
         }) {
        for (const auto& row : rowsAsText(connection, sql)) {
            description += row + "\n";
        }
    }
    return description;
}

std::string expectedLayout() {
    SQLiteConnection reference(":memory:", SQLiteConnection::OpenMode::readWrite);
    reference.execute(expectedLayoutSQL);
    return describeSchema(reference);
}

// Sorts by the integer column, not by the text it returns, so version 10 follows 9 and the list
// lines up with versionsThrough.
std::vector<std::string> recordedVersions(SQLiteConnection& connection) {
    return textColumn(connection, "SELECT version FROM schema_migrations ORDER BY version");
}

std::vector<std::string> versionsThrough(int last) {
    std::vector<std::string> versions;
    for (int version = 1; version <= last; ++version) {
        versions.push_back(std::to_string(version));
    }
    return versions;
}

std::vector<std::string> columnsOf(SQLiteConnection& connection, const std::string& table) {
    return textColumn(connection, "SELECT name FROM pragma_table_info(?)", {table});
}

class DatabaseMigrationsTest : public ::testing::Test {
protected:
    TemporaryDirectory folder;
    // Declared after folder, because members are built in this order and destroyed in reverse: the
    // path needs the folder first, and the connection closes before the folder goes.
    SQLiteConnection connection{folder / "history.sqlite", SQLiteConnection::OpenMode::readWrite};
};

TEST_F(DatabaseMigrationsTest, EveryEarlierVersionEndsWithTheExactLatestLayout) {
    const auto expected = expectedLayout();
    // Version 0 is a file with no schema at all, so there are no recorded versions to read before
    // the full run. Each round gets its own file, so no state carries over from the previous
    // start.
    for (int start = 0; start < latestSchemaVersion; ++start) {
        SCOPED_TRACE("starting at version " + std::to_string(start));
        TemporaryDirectory startFolder;
        SQLiteConnection file(startFolder / "history.sqlite", SQLiteConnection::OpenMode::readWrite);
        if (start > 0) {
            migrateDatabase(file, start);
            EXPECT_EQ(recordedVersions(file), versionsThrough(start));
        }
        migrateDatabase(file);
        EXPECT_EQ(recordedVersions(file), versionsThrough(latestSchemaVersion));
        EXPECT_EQ(describeSchema(file), expected);
        EXPECT_EQ(textColumn(file, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
    }
}

TEST_F(DatabaseMigrationsTest, RunningAgainChangesNothing) {
    migrateDatabase(connection);
    // A sample-looking session written after the purge shows whether the purge ran again.
    insertIndexedSession(connection, "mock-late", "late");
    // Reads applied_at along with the versions, so a version recorded a second time with a new
    // time would show up as a difference.
    const auto snapshot = [&] {
        std::vector<std::string> state = {describeSchema(connection)};
        for (const char* sql : {"SELECT version, applied_at FROM schema_migrations ORDER BY version",
                                "SELECT id FROM sessions", "SELECT id FROM search_documents"}) {
            const auto rows = rowsAsText(connection, sql);
            state.insert(state.end(), rows.begin(), rows.end());
        }
        return state;
    };
    const auto before = snapshot();
    migrateDatabase(connection);
    EXPECT_EQ(snapshot(), before);
    // The snapshot does not look into the full-text index, so this confirms that the late session
    // can still be found.
    EXPECT_EQ(fullTextMatches(connection, "late"), 1);
}

// Stops at version 1 to plant sessions whose ids start with mock- in either case, next to an
// ordinary one. The remaining migrations must remove the first two together with their messages,
// blocks, search documents and index entries.
TEST_F(DatabaseMigrationsTest, SampleSessionsOfTheFirstVersionArePurged) {
    migrateDatabase(connection, 1);
    insertIndexedSession(connection, "mock-lower", "mockalpha");
    insertIndexedSession(connection, "MOCK-UPPER", "mockbeta");
    insertIndexedSession(connection, "0a1b2c", "ordinary");
    // This tool call at time 20 is later than the session's message at 10, yet last_message_at
    // must come out as 10, since tool blocks do not count. It also shows that a block without a
    // search document survives the purge.
    insertMessage(connection, "0a1b2c-tool", "0a1b2c", "assistant", 20);
    insertBlock(connection, "0a1b2c-tool-block", "0a1b2c-tool", "tool_call", "ls");

    migrateDatabase(connection);

    EXPECT_EQ(textColumn(connection, "SELECT id FROM sessions"), std::vector<std::string>{"0a1b2c"});
    EXPECT_EQ(textColumn(connection, "SELECT DISTINCT session_id FROM messages"), std::vector<std::string>{"0a1b2c"});
    EXPECT_EQ(textColumn(connection, "SELECT id FROM blocks ORDER BY id"),
              (std::vector<std::string>{"0a1b2c-block", "0a1b2c-tool-block"}));
    EXPECT_EQ(textColumn(connection, "SELECT session_id FROM search_documents"), std::vector<std::string>{"0a1b2c"});
    // search_fts takes its content from search_documents and is not updated by deletes on that
    // table alone, so the purge must clear the index terms too.
    EXPECT_EQ(fullTextMatches(connection, "mockalpha"), 0);
    EXPECT_EQ(fullTextMatches(connection, "mockbeta"), 0);
    EXPECT_EQ(fullTextMatches(connection, "ordinary"), 1);
    // This insert adds no row: FTS5 reads it as a command to check its index, and reports an error
    // when the index is inconsistent.
    EXPECT_NO_THROW(connection.execute("INSERT INTO search_fts(search_fts) VALUES ('integrity-check')"));
    // The surviving row reads the later columns' defaults.
    EXPECT_EQ(rowsAsText(connection, "SELECT archived_at, agent_title, last_message_at, is_subagent FROM sessions"),
              std::vector<std::string>{"NULL|NULL|10|0"});
}

// Version 3 comes before the title copy, so the sessions start with only a title and the later
// migrations fill agent_title. Titles of gemini-cli and opencode are copied, while those of codex
// and claude-code must leave agent_title null.
TEST_F(DatabaseMigrationsTest, AgentTitlesAreCopiedOnlyForAgentsThatKeepThem) {
    struct Case {
        const char* id;
        const char* source;
        std::optional<std::string> title;
        std::string expectedAgentTitle;
    };
    // Only spaces count as blank: three spaces give null, whereas a lone tab is copied. A title
    // with anything else in it is copied unchanged, so "  Padded title  " keeps the spaces at both
    // ends.
    const std::vector<Case> cases = {
        {"gemini-padded", "gemini-cli", "  Padded title  ", "  Padded title  "},
        {"gemini-null", "gemini-cli", std::nullopt, "NULL"},
        {"gemini-spaces", "gemini-cli", "   ", "NULL"},
        {"opencode-tabs", "opencode", "\tTabbed\n", "\tTabbed\n"},
        {"opencode-tab-only", "opencode", "\t", "\t"},
        {"codex", "codex", "Codex title", "NULL"},
        {"claude", "claude-code", "Claude title", "NULL"},
    };
    migrateDatabase(connection, 3);
    for (const auto& testCase : cases) {
        insertSession(connection, testCase.id, testCase.source, testCase.title);
    }
    migrateDatabase(connection);
    for (const auto& testCase : cases) {
        EXPECT_EQ(textColumn(connection, "SELECT agent_title FROM sessions WHERE id = ?", {testCase.id}),
                  std::vector<std::string>{testCase.expectedAgentTitle})
            << testCase.id;
    }
}

TEST_F(DatabaseMigrationsTest, LastMessageTimeCountsOnlyUserAndAssistantTextOrCode) {
    migrateDatabase(connection, 4);
    // Both blocks are of tool types, so neither 300 nor 400 counts and the session gets no last
    // message time, although the roles are user and assistant.
    insertSession(connection, "tools-only", "codex");
    insertMessage(connection, "call", "tools-only", "assistant", 300);
    insertBlock(connection, "call-block", "call", "tool_call");
    insertMessage(connection, "result", "tools-only", "user", 400);
    insertBlock(connection, "result-block", "result", "tool_result");

    // Five messages with rising times: text at 100 and code at 250 count; thinking at 800 fails on
    // its type, system at 900 and tool at 950 on their role. The latest one that counts gives 250.
    insertSession(connection, "chat", "codex");
    insertMessage(connection, "question", "chat", "user", 100);
    insertBlock(connection, "question-block", "question", "text");
    insertMessage(connection, "answer", "chat", "assistant", 250);
    insertBlock(connection, "answer-block", "answer", "code");
    insertMessage(connection, "thought", "chat", "assistant", 800);
    insertBlock(connection, "thought-block", "thought", "thinking");
    insertMessage(connection, "system", "chat", "system", 900);
    insertBlock(connection, "system-block", "system", "text");
    insertMessage(connection, "tool", "chat", "tool", 950);
    insertBlock(connection, "tool-block", "tool", "text");

    // The message qualifies by role and type but has no time, so there is nothing to take and the
    // result is null.
    insertSession(connection, "untimed", "codex");
    insertMessage(connection, "untimed-message", "untimed", "user");
    insertBlock(connection, "untimed-block", "untimed-message", "text");

    insertSession(connection, "empty", "codex");

    migrateDatabase(connection);
    EXPECT_EQ(rowsAsText(connection,
                         "SELECT id, last_message_at, source_group_id, source_parent_session_id, source_updated_at "
                         "FROM sessions ORDER BY id"),
              (std::vector<std::string>{"chat|250|NULL|NULL|NULL", "empty|NULL|NULL|NULL|NULL",
                                        "tools-only|NULL|NULL|NULL|NULL", "untimed|NULL|NULL|NULL|NULL"}));
}

TEST_F(DatabaseMigrationsTest, FailingVersionRollsBackAndStopsTheRun) {
    migrateDatabase(connection, 4);
    // The fourth column migration 5 adds is already there, so its script fails after adding three.
    connection.execute("ALTER TABLE sessions ADD COLUMN last_message_at INTEGER");
    try {
        migrateDatabase(connection);
        FAIL() << "migration over an existing column succeeded";
    } catch (const SQLiteFailure& failure) {
        EXPECT_EQ(failure.kind(), SQLiteFailure::Kind::execute);
        EXPECT_EQ(failure.message(), "duplicate column name: last_message_at");
    }
    EXPECT_EQ(recordedVersions(connection), versionsThrough(4));
    const auto sessionColumns = columnsOf(connection, "sessions");
    // The first three were added before the failure and must have been rolled back; is_subagent
    // must not have been reached. last_message_at is left out of the list because the test added
    // it itself.
    for (const char* column : {"source_group_id", "source_parent_session_id", "source_updated_at", "is_subagent"}) {
        EXPECT_EQ(std::count(sessionColumns.begin(), sessionColumns.end(), column), 0) << column;
    }
    EXPECT_EQ(columnsOf(connection, "blocks").back(), "extra_json");
    EXPECT_EQ(connection.scalarInt("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'idx_sessions_%last_message'"), 0);

    // Once the obstacle is gone, the next run goes on from the first missing version.
    connection.execute("ALTER TABLE sessions DROP COLUMN last_message_at");
    migrateDatabase(connection);
    EXPECT_EQ(recordedVersions(connection), versionsThrough(latestSchemaVersion));
    EXPECT_EQ(describeSchema(connection), expectedLayout());
}

// Runs everything as one writer job, so the statements use the connection the writer owns. The
// cascades show that this connection enforces foreign keys, which SQLite by default leaves off for
// each new connection.
TEST(DatabaseWriterSchemaTest, DeletesCascadeAndClearTheFullTextIndexOnTheWriter) {
    TemporaryDirectory folder;
    DatabaseWriter writer(
        std::make_unique<SQLiteConnection>(folder / "history.sqlite", SQLiteConnection::OpenMode::readWrite));
    writer.performAndWait([](SQLiteConnection& connection) {
        migrateDatabase(connection);
        insertIndexedSession(connection, "kept", "gamma");
        insertIndexedSession(connection, "doomed", "alpha");
        insertMessage(connection, "doomed-second", "doomed", "assistant", 20);
        insertBlock(connection, "doomed-second-block", "doomed-second", "text", "beta");
        const auto beta = insertSearchDocument(connection, "doomed", "doomed-second", "doomed-second-block", "beta");

        // Deleting one document must remove just its own terms from the index: beta goes, while
        // alpha from the same session stays.
        connection.run("DELETE FROM search_documents WHERE id = ?", {beta});
        EXPECT_EQ(fullTextMatches(connection, "beta"), 0);
        EXPECT_EQ(fullTextMatches(connection, "alpha"), 1);

        // One delete has to travel from the session to its messages and search documents, and from
        // the messages to their blocks. Documents removed this way must clear their index terms as
        // well, so alpha stops matching.
        connection.run("DELETE FROM sessions WHERE id = 'doomed'");
        for (const char* sql : {"SELECT COUNT(*) FROM messages WHERE session_id = 'doomed'",
                                "SELECT COUNT(*) FROM blocks WHERE message_id LIKE 'doomed%'",
                                "SELECT COUNT(*) FROM search_documents WHERE session_id = 'doomed'"}) {
            EXPECT_EQ(connection.scalarInt(sql), 0) << sql;
        }
        EXPECT_EQ(fullTextMatches(connection, "alpha"), 0);
        EXPECT_EQ(fullTextMatches(connection, "gamma"), 1);
        // This is the kept session's only block. A total also catches orphaned blocks whose
        // message id would not match the doomed pattern above.
        EXPECT_EQ(connection.scalarInt("SELECT COUNT(*) FROM blocks"), 1);
        connection.execute("INSERT INTO search_fts(search_fts) VALUES ('integrity-check')");
    });
}

}  // namespace
}  // namespace vellowstrand
