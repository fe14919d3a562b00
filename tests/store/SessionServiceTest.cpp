/*
 * Checks how a session service turns stored rows into previews and tool blocks, how its loads are
 * cancelled, and how search documents are rebuilt. The fixture writes rows through its own
 * connection while the service reads the same database file by path. Loads answer through futures,
 * either returned directly or tied to a completion callback, and a captured log shows which loads
 * were reported. The cancellation tests need a session long enough to be still loading when it is
 * given up. The rebuild is called directly on the writer, without the service.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Log.hpp"
#include "store/DatabaseMigrations.hpp"
#include "store/SessionService.hpp"
#include "store/TranscriptRows.hpp"
#include "support/LogCapture.hpp"
#include "support/TestSupport.hpp"

namespace vellowstrand {
namespace {

using namespace testing;
using ::testing::MatchesRegex;

class SessionServiceTest : public ::testing::Test {
protected:
    // Creates the tables before any test inserts a row or asks the service to load one.
    void SetUp() override { migrateDatabase(writer); }

    // The type of the spec selects the matching insertRow, so one helper serves sessions, messages
    // and blocks.
    template <typename Spec>
    void insert(const Spec& spec) {
        insertRow(writer, spec);
    }

    // A session of `messages` one-line user messages.
    void insertLongSession(const std::string& id, int messages) {
        insert(SessionSpec{.id = id});
        // The recursive query counts from 0 to messages - 1, so 3 gives "-m0", "-m1" and "-m2".
        // The count must be at least 1, because the first row is produced before the limit is
        // tested. The plain ? takes the first value and ?2 the id.
        writer.run("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
                   "INSERT INTO messages(id, session_id, source_message_id, role, sequence, created_at) "
                   "SELECT ?2 || '-m' || i, ?2, 'm' || i, 'user', i, i FROM n",
                   {std::int64_t{messages}, id});
        // Has to follow the message insert, since it reads those rows and gives each one a block,
        // for example "long-m0-b" with the text "message 0".
        writer.run("INSERT INTO blocks(id, message_id, sequence, type, content, truncated) "
                   "SELECT id || '-b', id, 0, 'text', 'message ' || sequence, 0 FROM messages WHERE session_id = ?",
                   {id});
    }

    // The path, the writer and the service all depend on this folder, so it is declared first and
    // destroyed last.
    TemporaryDirectory folder;
    std::filesystem::path databasePath = folder / "history.sqlite";
    SQLiteConnection writer{databasePath, SQLiteConnection::OpenMode::readWrite};
    LogCapture log;
    SessionService service{databasePath};
};

TEST_F(SessionServiceTest, TranscriptKeepsConversationTextAndTheShapeOfToolActivity) {
    // Another session's tool call with the same id comes first in the index; it must not lend its name.
    insert(SessionSpec{.id = "other"});
    insert(MessageSpec{.id = "other-m", .sessionID = "other", .role = "assistant"});
    insert(BlockSpec{.id = "other-call", .messageID = "other-m", .type = "tool_call", .toolName = "Wrong", .toolCallID = "call-1"});

    // The agent's title wins over the stored one and loses its outer spaces. Of the three times,
    // the last message's 300 becomes updatedAt.
    insert(SessionSpec{.id = "s",
                       .source = "claude-code",
                       .title = "stored",
                       .agentTitle = "  Fix the parser  ",
                       .projectName = "vellow",
                       .sourceSessionID = "abc",
                       .cwd = "/work/vellow",
                       .createdAt = 100,
                       .sourceUpdatedAt = 200,
                       .lastMessageAt = 300,
                       .isDeletedAtSource = true});
    insert(MessageSpec{.id = "m1", .sessionID = "s", .role = "user", .sequence = 0, .createdAt = 100});
    insert(BlockSpec{.id = "m1-b0", .messageID = "m1", .sequence = 0, .content = "Please fix"});
    // A block of spaces is dropped, while the next one, a lone line break, is kept: blank here
    // means empty or spaces alone.
    insert(BlockSpec{.id = "m1-b1", .messageID = "m1", .sequence = 1, .content = "   "});
    insert(BlockSpec{.id = "m1-b2", .messageID = "m1", .sequence = 2, .content = "\n"});
    insert(MessageSpec{.id = "m2", .sessionID = "s", .role = "assistant", .sequence = 1, .createdAt = 110, .model = "model-x"});
    insert(BlockSpec{.id = "m2-b1", .messageID = "m2", .sequence = 1, .type = "code", .content = "int x;", .language = "cpp"});
    // Thinking and image blocks are left out of the preview altogether, unlike tool calls, which
    // keep their place but lose their content.
    insert(BlockSpec{.id = "m2-b0", .messageID = "m2", .sequence = 0, .type = "thinking", .content = "hmm"});
    insert(BlockSpec{.id = "m2-b2", .messageID = "m2", .sequence = 2, .type = "tool_call", .content = "{\"cmd\":\"ls\"}",
                     .toolName = "Bash", .toolCallID = "call-1"});
    insert(BlockSpec{.id = "m2-b3", .messageID = "m2", .sequence = 3, .type = "image", .content = "[Image payload omitted]"});
    // A creation time of 0 counts as unknown, so the expected message has no createdAt.
    insert(MessageSpec{.id = "m3", .sessionID = "s", .role = "user", .sequence = 2, .createdAt = 0});
    // This result has no tool name of its own. It takes "Bash" from the call with the same id in
    // this session, and its content is withheld.
    insert(BlockSpec{.id = "m3-b0", .messageID = "m3", .sequence = 0, .type = "tool_result", .content = "output",
                     .toolCallID = "call-1", .truncated = true});
    insert(BlockSpec{.id = "m3-b1", .messageID = "m3", .sequence = 1, .type = "error", .content = "boom"});
    // System messages are skipped together with their blocks.
    insert(MessageSpec{.id = "m4", .sessionID = "s", .role = "system", .sequence = 3});
    insert(BlockSpec{.id = "m4-b0", .messageID = "m4", .content = "system prompt"});
    insert(MessageSpec{.id = "m5", .sessionID = "s", .role = "tool", .sequence = 4});
    insert(BlockSpec{.id = "m5-b0", .messageID = "m5", .type = "tool_result", .content = "more output", .toolName = "Read"});
    // One block is empty and the other has no content. With nothing left to show, the message
    // itself disappears from the preview.
    insert(MessageSpec{.id = "m6", .sessionID = "s", .role = "user", .sequence = 5});
    insert(BlockSpec{.id = "m6-b0", .messageID = "m6", .sequence = 0, .content = ""});
    insert(BlockSpec{.id = "m6-b1", .messageID = "m6", .sequence = 1});

    const auto preview = service.loadPreview("s").get();

    // The comparison covers whole structures, so a field not named here must hold its default.
    // That is how the test proves that tool and error blocks carry no content.
    const SessionPreview expected{
        .id = "s",
        .sourceSessionID = "abc",
        .source = SourceKind::claudeCode,
        .title = "Fix the parser",
        .projectName = "vellow",
        .cwd = "/work/vellow",
        .createdAt = 100,
        .updatedAt = 300,
        .isDeletedAtSource = true,
        .messages = {
            PreviewMessage{.id = "m1", .role = MessageRole::user, .createdAt = 100, .blocks = {
                PreviewBlock{.id = "m1-b0", .content = "Please fix"},
                PreviewBlock{.id = "m1-b2", .content = "\n"},
            }},
            PreviewMessage{.id = "m2", .role = MessageRole::assistant, .model = "model-x", .createdAt = 110, .blocks = {
                PreviewBlock{.id = "m2-b1", .type = ContentBlockType::code, .content = "int x;", .language = "cpp"},
                PreviewBlock{.id = "m2-b2", .type = ContentBlockType::toolCall, .toolName = "Bash", .toolCallID = "call-1"},
            }},
            PreviewMessage{.id = "m3", .role = MessageRole::user, .blocks = {
                PreviewBlock{.id = "m3-b0", .type = ContentBlockType::toolResult, .toolName = "Bash",
                             .toolCallID = "call-1", .truncated = true},
                PreviewBlock{.id = "m3-b1", .type = ContentBlockType::error},
            }},
            PreviewMessage{.id = "m5", .role = MessageRole::tool, .blocks = {
                PreviewBlock{.id = "m5-b0", .type = ContentBlockType::toolResult, .toolName = "Read"},
            }},
        },
    };
    ASSERT_TRUE(preview.has_value());
    EXPECT_EQ(*preview, expected);

    const auto records = log.records();
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].subsystem, "com.vellowstrand.macos");
    EXPECT_EQ(records[0].category, "SessionPerformance");
    EXPECT_EQ(records[0].level, LogLevel::defaultLevel);
    // The numbers describe what was returned, not what was stored: messages m1, m2, m3 and m5 with
    // 2 + 2 + 2 + 1 = 7 blocks.
    EXPECT_THAT(records[0].message, MatchesRegex("preview_loaded messages=4 blocks=7 duration_ms=[0-9]+"));
}

TEST_F(SessionServiceTest, HeaderFallsBackForTitleTimeAndSource) {
    struct Case {
        SessionSpec session;
        std::string title;
        std::optional<std::int64_t> createdAt;
        std::optional<std::int64_t> updatedAt;
        SourceKind source;
    };
    // Shows each fallback in turn. A blank agent title gives way to the stored title, which keeps
    // its spaces; an empty stored title stays empty, and a NULL one becomes "Untitled Session".
    // updatedAt falls from the last message to the source's time to the creation time, 0 counts as
    // no time, and an unknown source reads as Claude Code. Tabs are not trimmed.
    const std::vector<Case> cases = {
        {{.id = "a", .title = "T", .agentTitle = "  Named  ", .createdAt = 100, .sourceUpdatedAt = 200, .lastMessageAt = 300},
         "Named", 100, 300, SourceKind::codex},
        {{.id = "b", .source = "gemini-cli", .title = "  Stored  ", .agentTitle = "   ", .createdAt = 100, .sourceUpdatedAt = 200},
         "  Stored  ", 100, 200, SourceKind::geminiCLI},
        {{.id = "c", .source = "chatgpt-web", .title = "", .agentTitle = "", .createdAt = 100},
         "", 100, 100, SourceKind::chatgptWeb},
        {{.id = "d", .source = "future-agent", .title = std::nullopt, .createdAt = 0, .lastMessageAt = 0},
         "Untitled Session", std::nullopt, std::nullopt, SourceKind::claudeCode},
        {{.id = "e", .title = "T", .agentTitle = "\tTabbed\t"}, "\tTabbed\t", std::nullopt, std::nullopt, SourceKind::codex},
    };
    for (const auto& [session, title, createdAt, updatedAt, source] : cases) {
        insert(session);
        const auto preview = service.loadPreview(session.id).get();
        ASSERT_TRUE(preview.has_value()) << session.id;
        EXPECT_EQ(preview->title, title) << session.id;
        EXPECT_EQ(preview->createdAt, createdAt) << session.id;
        EXPECT_EQ(preview->updatedAt, updatedAt) << session.id;
        EXPECT_EQ(preview->source, source) << session.id;
        EXPECT_TRUE(preview->messages.empty()) << session.id;
    }
    // Each successful load writes one record, even when the session has no messages.
    EXPECT_EQ(log.records().size(), cases.size());
}

// A subagent session is answered like an id that does not exist: no preview and no log record,
// although its rows are there.
TEST_F(SessionServiceTest, UnknownAndSubagentSessionsYieldNothingAndLogNothing) {
    insert(SessionSpec{.id = "sub", .isSubagent = true});
    insert(MessageSpec{.id = "sub-m", .sessionID = "sub"});
    insert(BlockSpec{.id = "sub-b", .messageID = "sub-m", .content = "hello"});
    EXPECT_EQ(service.loadPreview("sub").get(), std::nullopt);
    EXPECT_EQ(service.loadPreview("missing").get(), std::nullopt);
    EXPECT_TRUE(log.records().empty());

    // In contrast to the cases above, a session with nothing visible still gives a preview with an
    // empty message list, and its load is logged with zero counts.
    insert(SessionSpec{.id = "blank"});
    insert(MessageSpec{.id = "blank-m", .sessionID = "blank"});
    insert(BlockSpec{.id = "blank-b", .messageID = "blank-m", .content = "  "});
    const auto preview = service.loadPreview("blank").get();
    ASSERT_TRUE(preview.has_value());
    EXPECT_TRUE(preview->messages.empty());
    ASSERT_EQ(log.records().size(), 1U);
    EXPECT_THAT(log.records()[0].message, MatchesRegex("preview_loaded messages=0 blocks=0 duration_ms=[0-9]+"));
}

// Supplies the content that loadPreview withholds. Here too the result gets its tool name from the
// call that shares its id.
TEST_F(SessionServiceTest, ToolBlocksComeWithFullContentInStoredOrder) {
    insert(SessionSpec{.id = "s"});
    insert(MessageSpec{.id = "m1", .sessionID = "s", .role = "assistant", .sequence = 0});
    insert(BlockSpec{.id = "text", .messageID = "m1", .sequence = 0, .content = "hello"});
    insert(BlockSpec{.id = "call", .messageID = "m1", .sequence = 1, .type = "tool_call", .content = "{}",
                     .toolName = "Bash", .toolCallID = "c1"});
    insert(MessageSpec{.id = "m2", .sessionID = "s", .role = "user", .sequence = 1});
    insert(BlockSpec{.id = "result", .messageID = "m2", .sequence = 0, .type = "tool_result", .content = "full output",
                     .toolCallID = "c1", .truncated = true});
    insert(BlockSpec{.id = "error", .messageID = "m2", .sequence = 1, .type = "error"});
    insert(SessionSpec{.id = "t"});
    insert(MessageSpec{.id = "t-m", .sessionID = "t", .role = "assistant"});
    insert(BlockSpec{.id = "foreign", .messageID = "t-m", .type = "tool_call", .content = "x"});

    // The order of the ids does not matter and a repeated id gives one block. The plain text
    // block, the block of another session and the unknown id are left out without an error.
    const auto blocks = service.loadToolBlocks("s", {"error", "text", "foreign", "result", "call", "result", "nothing"}).get();
    // The order is that of the transcript: message sequence first, then block sequence. The error
    // block was stored without content and comes back with an empty string.
    const std::vector<PreviewBlock> expected = {
        {.id = "call", .type = ContentBlockType::toolCall, .content = "{}", .toolName = "Bash", .toolCallID = "c1"},
        {.id = "result", .type = ContentBlockType::toolResult, .content = "full output", .toolName = "Bash",
         .toolCallID = "c1", .truncated = true},
        {.id = "error", .type = ContentBlockType::error, .content = ""},
    };
    EXPECT_EQ(blocks, expected);
}

TEST_F(SessionServiceTest, TooManyToolBlockIdsFailToPrepare) {
    // With the session id, one parameter more than the connection allows.
    const int limit = sqlite3_limit(writer.handle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1);
    // The ids are all equal, so the failure also shows that repeated ids are not merged before the
    // statement is built.
    const std::vector<std::string> ids(static_cast<size_t>(limit), "id");
    try {
        service.loadToolBlocks("s", ids).get();
        FAIL() << "an oversized id list was accepted";
    } catch (const SQLiteFailure& failure) {
        // The statement already fails to compile, before any value is bound.
        EXPECT_EQ(failure.kind(), SQLiteFailure::Kind::prepare);
    }
}

// Uses no fixture, because the database file must not exist yet when the service is created.
TEST(SessionServiceOpenTest, FailedOpenIsRetriedByTheNextCall) {
    TemporaryDirectory folder;
    const auto path = folder / "later.sqlite";
    // Construction succeeds without a file; the database is opened by the first load that needs
    // it.
    SessionService service(path);
    // An empty id list never touches the database.
    EXPECT_TRUE(service.loadToolBlocks("s", {}).get().empty());
    try {
        service.loadPreview("s").get();
        FAIL() << "a missing database was opened";
    } catch (const SQLiteFailure& failure) {
        EXPECT_EQ(failure.kind(), SQLiteFailure::Kind::open);
    }
    {
        // Opening in readWrite mode creates the missing file. The block closes this connection
        // before the service tries again.
        SQLiteConnection writer(path, SQLiteConnection::OpenMode::readWrite);
        migrateDatabase(writer);
        insertRow(writer, SessionSpec{.id = "s"});
    }
    // Goes through the same service object, so the earlier failure must not have been remembered.
    // "Title" is the title a SessionSpec has when none is given.
    const auto preview = service.loadPreview("s").get();
    ASSERT_TRUE(preview.has_value());
    EXPECT_EQ(preview->title, "Title");
}

// Quit destroys the service while a transcript of 200,000 messages loads and two more loads wait:
// it ends them all as cancelled, not after reading them. Before, each load ran to its end.
TEST_F(SessionServiceTest, DestroyingTheServiceEndsTheRunningAndTheQueuedLoadsAsCancelled) {
    // The size matters: a short transcript could be finished before the service is destroyed, and
    // its future would then hold a preview and not the exception.
    insertLongSession("long", 200000);
    // A separate service, since the fixture's own one lives until the test is over.
    auto dying = std::make_unique<SessionService>(databasePath);
    std::vector<std::future<std::optional<SessionPreview>>> loads;
    for (int load = 0; load < 3; ++load) {
        loads.push_back(dying->loadPreview("long"));
    }
    // No block "b1" exists in this session, so a load that really ran would return an empty list.
    // The exception therefore shows that the waiting request was ended.
    auto toolBlocks = dying->loadToolBlocks("long", {"b1"});
    // The futures outlive the service. Its destruction has to complete each of them with
    // SessionLoadCancelled, or the get() calls below would see a different error or wait without
    // end.
    dying.reset();
    for (auto& load : loads) {
        EXPECT_THROW(load.get(), SessionLoadCancelled);
    }
    EXPECT_THROW(toolBlocks.get(), SessionLoadCancelled);
}

// The user picks a small session while a transcript of 200,000 messages loads: the long load,
// abandoned while it reads, stops there, a queued load abandoned before it began never reads, and
// the small one answers. Before, each load ran to its end, one after the other.
TEST_F(SessionServiceTest, AnAbandonedLoadStopsAndTheNextOneAnswers) {
    insertLongSession("long", 200000);
    insert(SessionSpec{.id = "short"});
    insert(MessageSpec{.id = "s1", .sessionID = "short", .role = "user", .sequence = 0, .createdAt = 5});
    insert(BlockSpec{.id = "s1-b", .messageID = "s1", .content = "the small one"});

    // Fulfilled when the service first asks whether the long load is abandoned, which tells the
    // test that this load is under way.
    std::promise<void> reading;
    // A promise can be fulfilled once, and the service may ask many times. exchange returns the
    // old value, so false comes back on the first call alone and later calls skip set_value.
    std::atomic<bool> asked = false;
    // Atomic because the test sets it while the service may be reading it from another thread.
    std::atomic<bool> abandoned = false;
    std::vector<std::future<std::optional<SessionPreview>>> loads;
    // Ties the callback form of loadPreview to a future, so the test can wait for each load and
    // see its exception. The loads are stored in the order they were requested.
    const auto load = [&](std::string sessionID, SessionService::Abandoned whenAbandoned) {
        auto [done, future] = futureCompletion<std::optional<SessionPreview>>();
        service.loadPreview(std::move(sessionID), std::move(done), std::move(whenAbandoned));
        loads.push_back(std::move(future));
    };
    load("long", [&] {
        if (!asked.exchange(true)) reading.set_value();
        return abandoned.load();
    });
    // Abandoned from the start, so it must be cancelled when its turn comes.
    load("long", [] { return true; });
    load("short", [] { return false; });
    // Setting the flag before the first load began would test a queued load twice and a running
    // one not at all. The time limit turns a load that never asks into a failed test and not a
    // hang.
    ASSERT_EQ(reading.get_future().wait_for(std::chrono::minutes(2)), std::future_status::ready);
    abandoned = true;
    EXPECT_THROW(loads[0].get(), SessionLoadCancelled);
    EXPECT_THROW(loads[1].get(), SessionLoadCancelled);
    // The short load was requested last, so its answer shows that the two cancelled ones did not
    // block or break the queue.
    const auto shortOne = loads[2].get();
    ASSERT_TRUE(shortOne.has_value());
    ASSERT_EQ(shortOne->messages.size(), 1u);
    EXPECT_EQ(shortOne->messages[0].blocks[0].content, "the small one");
}

// User and assistant text and code get documents; tool calls, thinking and system messages do not.
// The documents must replace the session's old ones and leave other sessions alone.
TEST_F(SessionServiceTest, RebuildReplacesSearchDocumentsFromSearchableBlocks) {
    // The agent's title is blank, so the stored one is used. Here it is trimmed to "Parser work",
    // whereas a preview header would keep its spaces.
    insert(SessionSpec{.id = "s", .source = "opencode", .title = "  Parser work ", .agentTitle = " ", .projectName = "vellow"});
    insert(MessageSpec{.id = "u1", .sessionID = "s", .role = "user", .sequence = 0, .createdAt = 50});
    insert(BlockSpec{.id = "u1-b", .messageID = "u1", .content = "fixParser please", .filePath = "src/a.cpp"});
    insert(MessageSpec{.id = "a1", .sessionID = "s", .role = "assistant", .sequence = 1, .createdAt = 0});
    insert(BlockSpec{.id = "a1-code", .messageID = "a1", .sequence = 0, .type = "code", .content = "int y;"});
    insert(BlockSpec{.id = "a1-call", .messageID = "a1", .sequence = 1, .type = "tool_call", .content = "call"});
    insert(BlockSpec{.id = "a1-think", .messageID = "a1", .sequence = 2, .type = "thinking", .content = "hmm"});
    insert(MessageSpec{.id = "u2", .sessionID = "s", .role = "user", .sequence = 2, .createdAt = 70});
    // A block of spaces is dropped from previews but still gets a search document, which can be
    // found through the title and the project.
    insert(BlockSpec{.id = "u2-b", .messageID = "u2", .content = "  "});
    insert(MessageSpec{.id = "sys", .sessionID = "s", .role = "system", .sequence = 3});
    insert(BlockSpec{.id = "sys-b", .messageID = "sys", .content = "system text"});
    // A stale document of the session goes; another session's document stays.
    insert(SessionSpec{.id = "t"});
    // The index row must carry the document's id as its rowid, so each index insert directly
    // follows its document insert, while last_insert_rowid() still refers to it.
    writer.run("INSERT INTO search_documents(session_id, source, body_text, index_text) VALUES ('s', 'opencode', 'old', 'stale')");
    writer.run("INSERT INTO search_fts(rowid, index_text) VALUES (last_insert_rowid(), 'stale')");
    writer.run("INSERT INTO search_documents(session_id, source, body_text, index_text) VALUES ('t', 'codex', 'keep', 'kept')");
    writer.run("INSERT INTO search_fts(rowid, index_text) VALUES (last_insert_rowid(), 'kept')");

    // Old documents go and new ones arrive within one transaction, so no reader sees the session
    // half rebuilt.
    writer.transaction([&] { rebuildSearchDocuments("s", writer); });

    // A missing time is shown as -1, which sets it apart from a stored 0.
    auto statement = writer.prepare(
        "SELECT sd.block_id, sd.message_id, sd.source, sd.title_text, sd.project_text, sd.body_text, sd.index_text, "
        "COALESCE(sd.created_at, -1), COALESCE(sd.updated_at, -1), f.rowid = sd.id "
        "FROM search_documents sd JOIN search_fts f ON f.rowid = sd.id WHERE sd.session_id = 's' ORDER BY sd.id");
    std::vector<std::vector<std::string>> rows;
    while (statement.step()) {
        std::vector<std::string> row;
        // The bound equals the number of selected columns. Numbers are read as text, so the
        // expected rows can be plain strings.
        for (int column = 0; column < 10; ++column) {
            row.push_back(statement.columnText(column).value_or("NULL"));
        }
        rows.push_back(row);
    }
    // The index text holds title, project, file path and body in lower case, and then the same
    // again with punctuation and camel case split: "fixParser" gives "fixparser" first and "fix
    // parser" later. The second row's message had a creation time of 0, so both its times are
    // missing.
    const std::vector<std::vector<std::string>> expected = {
        {"u1-b", "u1", "opencode", "Parser work", "vellow", "fixParser please",
         "parser work vellow src/a.cpp fixparser please parser work vellow src a cpp fix parser please", "50", "50", "1"},
        {"a1-code", "a1", "opencode", "Parser work", "vellow", "int y;", "parser work vellow int y; parser work vellow int y",
         "-1", "-1", "1"},
        {"u2-b", "u2", "opencode", "Parser work", "vellow", "  ", "parser work vellow    parser work vellow", "70", "70", "1"},
    };
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(writer.scalarInt("SELECT COUNT(*) FROM search_fts WHERE search_fts MATCH 'stale'"), 0);
    EXPECT_EQ(writer.scalarInt("SELECT COUNT(*) FROM search_fts WHERE search_fts MATCH 'kept'"), 1);
    // "fix" stands as a separate word in the split half of the first document alone, so this match
    // depends on the splitting.
    EXPECT_EQ(writer.scalarInt("SELECT COUNT(*) FROM search_fts WHERE search_fts MATCH '\"fix\" AND \"cpp\"'"), 1);

    // For an archived session the rebuild removes the old documents and adds none, both in the
    // table and in the index.
    writer.execute("UPDATE sessions SET archived_at = 10 WHERE id = 's'");
    rebuildSearchDocuments("s", writer);
    EXPECT_EQ(writer.scalarInt("SELECT COUNT(*) FROM search_documents WHERE session_id = 's'"), 0);
    EXPECT_EQ(writer.scalarInt("SELECT COUNT(*) FROM search_fts WHERE search_fts MATCH 'parser'"), 0);
}

}  // namespace
}  // namespace vellowstrand
