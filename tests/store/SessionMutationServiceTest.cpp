/*
 * Runs a session mutation service against a real SQLite file and fake agent executables, and
 * checks what archiving, unarchiving and deleting leave in the tables. The fixture points the tool
 * path variables at the fakes, which note their name, working directory and arguments in a record
 * file. A test inserts rows, calls the service, waits on the returned future and then queries the
 * database. The fixture's SQL and the service go through the same writer, so a temporary trigger
 * set by a test also strikes the service's statements.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "store/DatabaseManager.hpp"
#include "store/DatabaseMigrations.hpp"
#include "store/SessionMutationService.hpp"
#include "store/StoreTestRows.hpp"
#include "support/TestSupport.hpp"

namespace vellowstrand {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnvironment;
using testing::TemporaryDirectory;
using testing::textColumn;

// The fixture's path variables lead here, so a deletion starts these programs and not an installed
// agent.
const std::filesystem::path fakeTools = testing::fixturesDirectory() / "fake-tools";
// The tests expect this exact spelling, upper case included, in the command's arguments and in the
// tombstone.
const std::string codexID = "0198C3F2-7A41-4B2E-9D0F-ABCDEF012345";

// Whole seconds, the unit the stored timestamps are compared in. A stamp written within the same
// second equals an earlier now(), which is why the checks use "greater or equal".
std::int64_t now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

class SessionMutationServiceTest : public ::testing::Test {
protected:
    // Waits for the job and hands back its result. Because the caller blocks until then, jobs may
    // capture the caller's locals by reference.
    template <typename Job>
    auto sql(Job job) {
        return manager.writer().performAndWait(std::move(job));
    }

    void SetUp() override {
        // Inserted sessions use this directory as their cwd, and the delete commands run in it.
        // Without it a deletion would fail with missingWorkingDirectory before any tool started.
        std::filesystem::create_directories(project);
        sql([](SQLiteConnection& connection) { migrateDatabase(connection); });
    }

    // Returns whatever integer the query selects, so tests also use it to read a single timestamp
    // or flag.
    std::int64_t count(const std::string& query, const std::vector<SQLiteValue>& values = {}) {
        return sql([&](SQLiteConnection& connection) { return connection.scalarInt(query, values); });
    }

    std::vector<std::string> column(const std::string& query, const std::vector<SQLiteValue>& values = {}) {
        return sql([&](SQLiteConnection& connection) { return textColumn(connection, query, values); });
    }

    // A searchable session of `source`: a user text message, an assistant code message and a tool
    // result, with their search documents (9 rows in all); its source path is "<id>.jsonl" in the project.
    void insertSession(const std::string& id, const std::string& source, const std::string& sourceSessionID,
                       const std::string& word = "needle") {
        sql([&](SQLiteConnection& connection) {
            testing::insertSession(connection, id, source);
            // Fills the columns a deletion depends on: the agent's own session id, the transcript
            // path and the working directory. The path has to match the one a test gives its
            // cursors.
            connection.run("UPDATE sessions SET source_session_id=?, source_path=?, cwd=? WHERE id=?",
                           {sourceSessionID, project + "/" + id + ".jsonl", project, id});
            // Child ids start with the session id and a dash, such as "target-b1". rowsOf and
            // several queries find blocks by that prefix.
            testing::insertMessage(connection, id + "-m1", id, "user", 10);
            testing::insertBlock(connection, id + "-b1", id + "-m1", "text", word + " asked");
            testing::insertSearchDocument(connection, id, id + "-m1", id + "-b1", word + " asked");
            testing::insertMessage(connection, id + "-m2", id, "assistant", 20);
            testing::insertBlock(connection, id + "-b2", id + "-m2", "code", word + " answered");
            testing::insertSearchDocument(connection, id, id + "-m2", id + "-b2", word + " answered");
            testing::insertMessage(connection, id + "-m3", id, "tool", 30);
            testing::insertBlock(connection, id + "-b3", id + "-m3", "tool_result", "output");
        });
    }

    // The key is free text, so a test can use a session id, a path or anything else; a path of
    // nullopt is stored as NULL.
    void insertCursor(const std::string& source, const std::string& key, const std::optional<std::string>& path) {
        sql([&](SQLiteConnection& connection) {
            connection.run(
                "INSERT INTO source_cursors(source, source_item_key, source_path, parser_version, updated_at) "
                "VALUES (?, ?, ?, 1, 1)",
                {source, key, path});
        });
    }

    // With this flag set, deleteSession skips the agent's command and removes the local copy
    // alone.
    void markGoneAtSource(const std::string& id) {
        sql([&](SQLiteConnection& connection) {
            connection.run("UPDATE sessions SET is_deleted_at_source=1 WHERE id=?", {id});
        });
    }

    // For an untouched session the sum is 1 session + 3 messages + 3 blocks + 2 documents = 9.
    // Blocks are matched by id prefix, not through their messages, so blocks left behind after
    // their messages were removed would still be counted. The single value is bound once and
    // reused wherever ?1 stands.
    std::int64_t rowsOf(const std::string& id) {
        return count(
            "SELECT (SELECT COUNT(*) FROM sessions WHERE id=?1) + (SELECT COUNT(*) FROM messages WHERE session_id=?1) + "
            "(SELECT COUNT(*) FROM blocks WHERE message_id LIKE ?1 || '-%') + "
            "(SELECT COUNT(*) FROM search_documents WHERE session_id=?1)",
            {id});
    }

    // insertSession puts its word into two documents, so an intact session gives 2 and one without
    // documents gives 0.
    std::int64_t matches(const std::string& query) {
        return sql([&](SQLiteConnection& connection) { return testing::fullTextMatches(connection, query); });
    }

    // Returns a copy of the expected exception, so a test can check its kind and its text after
    // the catch block has ended. An exception of another type passes through and fails the test.
    template <typename Error>
    Error failure(std::future<void> operation) {
        try {
            operation.get();
        } catch (const Error& error) {
            return error;
        }
        // FAIL() returns no value and cannot be used in a function that returns Error. The failure
        // is therefore added by hand, and the throw ends the test.
        ADD_FAILURE() << "the operation did not fail as expected";
        throw std::runtime_error("no failure");
    }

    // An empty string means that no tool has written a record. Each run replaces the record, so
    // the text describes the latest command alone.
    std::string recorded() const {
        return std::filesystem::exists(folder / "record") ? testing::readFile(folder / "record") : "";
    }

    // Members are built in this order and destroyed in reverse. The folder comes first because the
    // paths below derive from it, and it outlives the database and the service.
    TemporaryDirectory folder;
    std::string project = (folder / "project").string();
    DatabaseManager manager{folder / "history.sqlite"};
    // These variables are set before the service and its delete client are constructed, and they
    // stay in place until after the service is destroyed.
    ScopedEnvironment codex{"VELLOWSTRAND_CODEX_PATH", (fakeTools / "codex").c_str()};
    ScopedEnvironment gemini{"VELLOWSTRAND_GEMINI_PATH", (fakeTools / "gemini").c_str()};
    ScopedEnvironment opencode{"VELLOWSTRAND_OPENCODE_PATH", (fakeTools / "opencode").c_str()};
    ScopedEnvironment record{"FAKE_AGENT_RECORD", (folder / "record").c_str()};
    SessionMutationService service{manager.sharedWriter(), ProviderSessionDeleteClient{}};
};

// Archiving clears the table of documents and the full-text index but keeps messages and blocks,
// since unarchiving rebuilds the documents from them.
TEST_F(SessionMutationServiceTest, ArchiveDropsSearchDocumentsAndKeepsTheFirstArchivingTime) {
    insertSession("kept", "codex", "kept-id", "other");
    insertSession("target", "codex", codexID);
    const auto before = now();
    service.archive("target").get();
    EXPECT_GE(count("SELECT archived_at FROM sessions WHERE id='target'"), before);
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_documents WHERE session_id='target'"), 0);
    EXPECT_EQ(matches("needle"), 0);
    EXPECT_EQ(matches("other"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages WHERE session_id='target'"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM blocks WHERE message_id LIKE 'target-%'"), 3);

    // 42 is far from the current time, so a second archive that stamped the session again would
    // show at once.
    sql([](SQLiteConnection& connection) { connection.execute("UPDATE sessions SET archived_at=42 WHERE id='target'"); });
    service.archive("target").get();
    EXPECT_EQ(count("SELECT archived_at FROM sessions WHERE id='target'"), 42);
    // An unknown id is no error and changes nothing: the target remains the single archived
    // session.
    EXPECT_NO_THROW(service.archive("no-such-session").get());
    EXPECT_EQ(count("SELECT COUNT(*) FROM sessions WHERE archived_at IS NOT NULL"), 1);
}

// Covers four starting states: archived, never archived, an archived subagent and an id with no
// session. The call succeeds for each of them, but the subagent ends up without documents.
TEST_F(SessionMutationServiceTest, UnarchiveRebuildsTheSearchDocumentsFromTheStoredBlocks) {
    insertSession("archived", "codex", "archived-id");
    insertSession("never", "codex", "never-id", "fresh");
    insertSession("subagent", "claude-code", "subagent-id", "hidden");
    sql([](SQLiteConnection& connection) {
        connection.execute("UPDATE sessions SET is_subagent=1, archived_at=7 WHERE id='subagent'");
        // A stale document that no stored block backs any more.
        testing::insertSearchDocument(connection, "never", "never-m1", "never-b1", "stale");
    });
    service.archive("archived").get();
    ASSERT_EQ(matches("needle"), 0);

    // The rebuild also runs for a session that was not archived. That is how the stale document of
    // "never" disappears while its two real ones remain.
    for (const std::string id : {"archived", "never", "subagent", "no-such-session"}) {
        service.unarchive(id).get();
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM sessions WHERE archived_at IS NOT NULL"), 0);
    // The user text and the assistant code are searchable again; the tool result never was.
    EXPECT_EQ(column("SELECT block_id FROM search_documents WHERE session_id='archived' ORDER BY block_id"),
              (std::vector<std::string>{"archived-b1", "archived-b2"}));
    EXPECT_EQ(matches("needle"), 2);
    EXPECT_EQ(matches("fresh"), 2);
    EXPECT_EQ(matches("stale"), 0);
    EXPECT_EQ(matches("hidden"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_documents WHERE session_id='subagent'"), 0);
    // The join pairs a document with the index row that has its id as rowid. Equal counts mean
    // that no document is left out of the index.
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_documents d JOIN search_fts f ON f.rowid = d.id"),
              count("SELECT COUNT(*) FROM search_documents"));
}

TEST_F(SessionMutationServiceTest, AFailedUnarchiveKeepsTheSessionArchived) {
    insertSession("target", "codex", "target-id");
    service.archive("target").get();
    const auto archivedAt = count("SELECT archived_at FROM sessions WHERE id='target'");
    // A temporary trigger belongs to the connection that created it. It works here because the
    // service writes through that same connection, and it makes the rebuild fail on its first
    // insert.
    sql([](SQLiteConnection& connection) {
        connection.execute(
            "CREATE TEMP TRIGGER refuse_documents BEFORE INSERT ON main.search_documents "
            "BEGIN SELECT RAISE(ABORT, 'documents refused'); END");
    });
    EXPECT_EQ(failure<SQLiteFailure>(service.unarchive("target")).message(), "documents refused");
    // Clearing the archiving time and rebuilding the documents must succeed or fail together.
    // Otherwise the session would look active while search could not find it.
    EXPECT_EQ(count("SELECT archived_at FROM sessions WHERE id='target'"), archivedAt);
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_documents"), 0);
}

TEST_F(SessionMutationServiceTest, DeleteRunsTheAgentsCommandThenRemovesTheSessionAndLeavesATombstone) {
    insertSession("target", "codex", codexID);
    insertSession("kept", "codex", "0198C3F2-7A41-4B2E-9D0F-000000000000", "other");
    // Same value as the source_path that insertSession stored, which is how the third cursor is
    // recognised although its key is neither the id nor the path.
    const auto path = project + "/target.jsonl";
    insertCursor("codex", codexID, path);        // keyed by the session id
    insertCursor("codex", path, path);           // keyed by the path
    insertCursor("codex", "index", path);        // another key at the same path
    insertCursor("gemini-cli", codexID, path);   // another source's cursors stay
    insertCursor("gemini-cli", path, std::nullopt);
    insertCursor("codex", "unrelated", std::nullopt);
    // A tombstone for this session already exists with time 5. The deletion has to replace it: one
    // row must remain, with a fresh deleted_at.
    sql([](SQLiteConnection& connection) {
        connection.execute(
            "INSERT INTO session_tombstones VALUES ('codex', '0198C3F2-7A41-4B2E-9D0F-ABCDEF012345', 5)");
    });

    const auto before = now();
    service.deleteSession("target").get();

    // The fake writes its name, its working directory and then one argument per line.
    EXPECT_EQ(recorded(), "codex\n" + project + "\ndelete\n" + codexID + "\n--force\n");
    EXPECT_EQ(rowsOf("target"), 0);
    EXPECT_EQ(matches("needle"), 0);
    EXPECT_EQ(rowsOf("kept"), 9);
    EXPECT_EQ(matches("other"), 2);
    EXPECT_EQ(column("SELECT source || ' ' || source_session_id FROM session_tombstones"),
              std::vector<std::string>{"codex " + codexID});
    EXPECT_GE(count("SELECT deleted_at FROM session_tombstones"), before);
    // Cursors go when the source matches and either the key or the path belongs to the session, so
    // three of the six remain. In the sorted result the path precedes the id because "/" sorts
    // before "0".
    EXPECT_EQ(column("SELECT source || ' ' || source_item_key FROM source_cursors ORDER BY 1"),
              (std::vector<std::string>{"codex unrelated", "gemini-cli " + path, "gemini-cli " + codexID}));
}

// The second expectation holds no trace of the Gemini command, since the record is replaced on
// each run. The arguments differ per tool: an option for one, a subcommand for the other.
TEST_F(SessionMutationServiceTest, GeminiAndOpenCodeSessionsAreDeletedByTheirOwnTools) {
    insertSession("gemini", "gemini-cli", "gemini-session");
    insertSession("opencode", "opencode", "ses_1");
    service.deleteSession("gemini").get();
    EXPECT_EQ(recorded(), "gemini\n" + project + "\n--delete-session\ngemini-session\n");
    service.deleteSession("opencode").get();
    EXPECT_EQ(recorded(), "opencode\n" + project + "\nsession\ndelete\nses_1\n");
    EXPECT_EQ(count("SELECT COUNT(*) FROM sessions"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM session_tombstones"), 2);
}

TEST_F(SessionMutationServiceTest, SourcesWithoutASafeDeleteCommandAreRefusedUnlessGoneAtTheirSource) {
    struct Case {
        std::string source;
        std::string description;
    };
    const Case cases[] = {
        {"claude-code", "Claude Code does not provide a safe per-session delete command."},
        {"chatgpt-web", "This source does not provide a supported session delete command."},
        {"cursor-agent", "This source does not provide a supported session delete command."},
    };
    // Each source is tried twice. The refusal must leave all 9 rows in place, and after the
    // session is marked as gone the same call removes them and writes a tombstone.
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.source);
        insertSession(testCase.source, testCase.source, "session-id");
        const auto error = failure<SessionMutationError>(service.deleteSession(testCase.source));
        EXPECT_EQ(error.kind(), SessionMutationError::Kind::unsupported);
        EXPECT_EQ(error.description(), testCase.description);
        EXPECT_EQ(rowsOf(testCase.source), 9);

        // Once its file is gone, only the local copy remains to delete.
        markGoneAtSource(testCase.source);
        service.deleteSession(testCase.source).get();
        EXPECT_EQ(rowsOf(testCase.source), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM session_tombstones WHERE source=?", {testCase.source}), 1);
    }
    // A gone Codex session is deleted locally without asking the agent.
    insertSession("gone", "codex", codexID);
    markGoneAtSource("gone");
    service.deleteSession("gone").get();
    EXPECT_EQ(rowsOf("gone"), 0);
    // Covers the whole test: neither the refusals nor the local deletions started a tool.
    EXPECT_EQ(recorded(), "");
}

// A missing row, a NULL or empty agent id, an unknown source and a session deleted before all give
// the same error, so callers need to handle one kind.
TEST_F(SessionMutationServiceTest, SessionsWithoutAUsableRecordAreNotFound) {
    insertSession("null-id", "codex", codexID);
    insertSession("empty-id", "codex", "");
    insertSession("unknown-source", "future-agent", "abc");
    insertSession("twice", "opencode", "ses_1");
    sql([](SQLiteConnection& connection) {
        connection.execute("UPDATE sessions SET source_session_id=NULL WHERE id='null-id'");
    });
    // Deletes the session once with success, so that the loop below meets it a second time.
    service.deleteSession("twice").get();
    for (const std::string id : {"missing", "null-id", "empty-id", "unknown-source", "twice"}) {
        SCOPED_TRACE(id);
        const auto error = failure<SessionMutationError>(service.deleteSession(id));
        EXPECT_EQ(error.kind(), SessionMutationError::Kind::sessionNotFound);
        EXPECT_EQ(error.description(), "The session is no longer available in Vellowstrand.");
    }
    // The sessions with the NULL id, the empty id and the unknown source stay stored; "twice" is
    // the one that went.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sessions"), 3);
}

TEST_F(SessionMutationServiceTest, AFailedAgentCommandLeavesTheSessionUntouched) {
    insertSession("target", "gemini-cli", "gemini-session");
    // The fake exits with this status and prints this output, and both turn up in the error's
    // description.
    ScopedEnvironment status("FAKE_AGENT_STATUS", "1");
    ScopedEnvironment output("FAKE_AGENT_OUTPUT", "no such session");
    const auto error = failure<ProviderDeleteError>(service.deleteSession("target"));
    EXPECT_EQ(error.description(), "The provider delete command failed with status 1:\nno such session");
    EXPECT_EQ(rowsOf("target"), 9);
    EXPECT_EQ(count("SELECT is_deleted_at_source FROM sessions WHERE id='target'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM session_tombstones"), 0);

    // A session whose directory is gone never reaches the tool.
    sql([](SQLiteConnection& connection) { connection.execute("UPDATE sessions SET cwd='/nonexistent'"); });
    // The fake would still exit with status 1 if it ran, so the kind is what shows that the
    // directory was checked first.
    EXPECT_EQ(failure<ProviderDeleteError>(service.deleteSession("target")).kind(),
              ProviderDeleteError::Kind::missingWorkingDirectory);
}

// The agent's deletion cannot be undone when the local one fails. The session must therefore keep
// its rows and remember that its source is gone, or a retry would ask the agent to delete it
// again.
TEST_F(SessionMutationServiceTest, ALocalFailureAfterTheAgentsDeleteMarksTheSessionGoneAtItsSource) {
    insertSession("target", "opencode", "ses_1");
    insertCursor("opencode", "ses_1", std::nullopt);
    sql([](SQLiteConnection& connection) {
        connection.execute(
            "CREATE TEMP TRIGGER refuse_tombstones BEFORE INSERT ON main.session_tombstones "
            "BEGIN SELECT RAISE(ABORT, 'tombstones refused'); END");
    });
    const auto error = failure<SQLiteFailure>(service.deleteSession("target"));
    EXPECT_EQ(error.message(), "tombstones refused");
    EXPECT_EQ(recorded(), "opencode\n" + project + "\nsession\ndelete\nses_1\n");
    // The flag survives although the removal was rolled back, so it has to be written outside the
    // failed transaction. The rows and the cursor are back as they were.
    EXPECT_EQ(count("SELECT is_deleted_at_source FROM sessions WHERE id='target'"), 1);
    EXPECT_EQ(rowsOf("target"), 9);
    EXPECT_EQ(count("SELECT COUNT(*) FROM source_cursors"), 1);

    // The next attempt goes straight to the local removal.
    std::filesystem::remove(folder / "record");
    sql([](SQLiteConnection& connection) { connection.execute("DROP TRIGGER temp.refuse_tombstones"); });
    service.deleteSession("target").get();
    EXPECT_EQ(recorded(), "");
    EXPECT_EQ(rowsOf("target"), 0);
    // The cursor had no path, so it was found by its key, the agent's session id.
    EXPECT_EQ(count("SELECT COUNT(*) FROM source_cursors"), 0);
}

}  // namespace
}  // namespace vellowstrand
