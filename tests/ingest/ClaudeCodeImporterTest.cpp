/*
 * Runs whole imports against a test database and checks the rows they leave behind. A test
 * describes a session file, writes JSON lines to it, imports it, and queries sessions, messages,
 * blocks, search documents and the read cursor with SQL. Several tests then append to or rewrite
 * the file and import again, because the importer resumes from the cursor stored for that path.
 * The session row is shared by such batches, so the order of imports matters to what is expected.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ingest/ClaudeCodeAdapter.hpp"
#include "ingest/ClaudeCodeImporter.hpp"
#include "platform/Sha256.hpp"
#include "support/ImportTestDatabase.hpp"

namespace vellowstrand {
namespace {

using testing::appendFile;
using testing::writeFile;

// Records are told apart by line breaks. dump() without an indent writes no raw newline, as those
// inside strings are escaped, so one record stays on one line.
std::string line(nlohmann::json record) { return record.dump() + "\n"; }

std::string userLine(const std::string& uuid, const std::string& text, const std::string& time = "2025-01-02T03:04:05Z",
                     const std::string& cwd = "/home/me/app") {
    return line({{"type", "user"}, {"uuid", uuid}, {"sessionId", "s"}, {"timestamp", time}, {"cwd", cwd},
                 {"gitBranch", "main"}, {"message", {{"role", "user"}, {"content", text}}}});
}

// Writes neither a working directory nor a branch, which lets tests add a batch that lacks both.
// Giving several records the same messageID makes them parts of one message; otherwise the
// identifier is derived from uuid, so "a1" becomes "msg-a1".
std::string assistantLine(const std::string& uuid, nlohmann::json content, const std::string& time = "2025-01-02T03:05:00Z",
                          const std::string& messageID = "") {
    nlohmann::json message{{"role", "assistant"}, {"content", std::move(content)}};
    message["id"] = messageID.empty() ? "msg-" + uuid : messageID;
    return line({{"type", "assistant"}, {"uuid", uuid}, {"sessionId", "s"}, {"timestamp", time}, {"message", message}});
}

// The database helper is a base class, so its folder and manager exist before root and importer
// are initialized from them.
class ClaudeCodeImporterTest : public ::testing::Test, protected testing::ImportTestDatabase {
protected:
    // Tests call this before the file is written and then use the descriptor's path to create it.
    // Times or titles a test needs are set on the descriptor by hand.
    SourceSessionDescriptor session(const std::string& relative) const {
        return ClaudeCodeAdapter::describeSessionFile(root / relative);
    }

    void import(const SourceSessionDescriptor& descriptor) { importer.importSession(descriptor); }

    // Sequence decides the order, with the message identifier as a tie-break so that the result is
    // stable. The session key is the hash of "claude-code|" and the source session identifier.
    std::vector<std::string> sourceMessageIDs(const std::string& sourceSessionID = "s") {
        return column("SELECT source_message_id FROM messages WHERE session_id=? ORDER BY sequence, source_message_id",
                      {sha256Hex("claude-code|" + sourceSessionID)});
    }

    // The cursor belongs to a file path and not to a session, so two files of one session have
    // separate offsets.
    std::int64_t cursorOffset(const SourceSessionDescriptor& descriptor) {
        return count("SELECT byte_offset FROM source_cursors WHERE source='claude-code' AND source_item_key=?",
                     {descriptor.path.string()});
    }

    static std::int64_t sizeOf(const SourceSessionDescriptor& descriptor) {
        return static_cast<std::int64_t>(std::filesystem::file_size(descriptor.path));
    }

    std::filesystem::path root = folder / "projects";
    ClaudeCodeImporter importer{manager.sharedWriter()};
    const std::string sessionID = sha256Hex("claude-code|s");
};

TEST_F(ClaudeCodeImporterTest, ImportsMessagesBlocksAndSearchDocuments) {
    const auto descriptor = session("-home-me-app/s.jsonl");
    writeFile(descriptor.path,
              userLine("u1", "Fix the build", "2025-01-02T03:04:05.900Z") +
                  assistantLine("a1", {{{"type", "thinking"}, {"thinking", "consider"}},
                                       {{"type", "text"}, {"text", "Running the compiler"}},
                                       {{"type", "tool_use"}, {"id", "t1"}, {"name", "Bash"}, {"input", {{"cmd", "make"}}}}}) +
                  line({{"type", "user"}, {"uuid", "r1"}, {"timestamp", "2025-01-02T03:06:00Z"},
                        {"message", {{"content", {{{"type", "tool_result"}, {"tool_use_id", "t1"}, {"content", "ok"}}}}}}}) +
                  line({{"type", "user"}, {"isMeta", true}, {"uuid", "m1"}, {"message", {{"content", "meta"}}}}) +
                  line({{"type", "summary"}, {"summary", "Build fix"}, {"leafUuid", "a1"}}) + "not json\n");
    import(descriptor);

    EXPECT_EQ(text("SELECT title FROM sessions WHERE id=?", {sessionID}), "Fix the build");
    EXPECT_EQ(text("SELECT project_name || '|' || cwd || '|' || git_branch || '|' || source_path FROM sessions"),
              "app|/home/me/app|main|" + descriptor.path.string());
    // Created at the earliest message; last activity is the newest user or assistant text.
    EXPECT_EQ(count("SELECT created_at FROM sessions"), 1735787045);
    // The assistant text at 03:05:00. The tool result at 03:06:00 is newer, yet it moves neither
    // this value nor updated_at.
    EXPECT_EQ(count("SELECT last_message_at FROM sessions"), 1735787100);
    EXPECT_EQ(count("SELECT updated_at FROM sessions"), 1735787100);
    // Packs three columns into one number: 3 means parser version 3 with both flags at zero, since
    // a set flag would add 10 or 100.
    EXPECT_EQ(count("SELECT parser_version + 10 * is_subagent + 100 * is_deleted_at_source FROM sessions"), 3);
    // User records are keyed by "uuid", assistant records by the message's own "id". The meta
    // record, the summary and the broken line leave no message.
    EXPECT_EQ(sourceMessageIDs(), (std::vector<std::string>{"u1", "msg-a1", "r1"}));
    EXPECT_EQ(text("SELECT group_concat(role) FROM (SELECT role FROM messages ORDER BY sequence)"), "user,assistant,tool");
    // One text block from u1, three from a1 and the tool result from r1.
    EXPECT_EQ(count("SELECT COUNT(*) FROM blocks"), 5);
    EXPECT_EQ(text("SELECT tool_call_id FROM blocks WHERE type='tool_result'"), "t1");

    // Only user and assistant text is searchable.
    EXPECT_EQ(text("SELECT group_concat(body_text, '|') FROM (SELECT body_text FROM search_documents ORDER BY id)"),
              "Fix the build|Running the compiler");
    EXPECT_EQ(text("SELECT DISTINCT title_text || '|' || project_text FROM search_documents"), "Fix the build|app");
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_fts WHERE search_fts MATCH 'compiler'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_fts WHERE search_fts MATCH 'consider'"), 0);

    // The cursor reaches the end of the file even though its last line is not JSON, so that line
    // is not read again.
    EXPECT_EQ(cursorOffset(descriptor), sizeOf(descriptor));
    // Joining with NULL gives NULL in SQL, so "blob0" proves that an empty blob is stored and not
    // a missing value.
    EXPECT_EQ(text("SELECT typeof(partial_buffer) || length(partial_buffer) FROM source_cursors"), "blob0");
    EXPECT_EQ(text("SELECT fingerprint FROM source_cursors"), sha256Hex(testing::readFile(descriptor.path)));
}

// How far the file was read is the import's own contract; here, what later records change.
TEST_F(ClaudeCodeImporterTest, AppendedRecordsUpdateTheSessionFacts) {
    auto descriptor = session("p/s.jsonl");
    // A creation time on the descriptor takes precedence over message times, which is why 50 is
    // expected below.
    descriptor.createdAt = 50;
    writeFile(descriptor.path, userLine("u1", "First prompt") + assistantLine("a1", "answer"));
    import(descriptor);
    appendFile(descriptor.path, userLine("u2", "Second prompt", "2025-01-02T03:10:00Z"));
    import(descriptor);
    appendFile(descriptor.path, userLine("u3", "Third prompt", "2025-01-02T04:00:00Z", "/home/me/other") +
                                    assistantLine("a3", "done", "2025-01-02T03:00:00Z"));
    import(descriptor);
    // Order follows position in the file, not time: a3 is dated an hour before u3 but comes after
    // it.
    EXPECT_EQ(sourceMessageIDs(), (std::vector<std::string>{"u1", "msg-a1", "u2", "u3", "msg-a3"}));

    // The first title stays; each batch's documents carry that batch's first title.
    EXPECT_EQ(text("SELECT title || '|' || created_at || '|' || project_name FROM sessions"), "First prompt|50|other");
    EXPECT_EQ(text("SELECT title_text FROM search_documents WHERE body_text='done'"), "Third prompt");
    EXPECT_EQ(count("SELECT last_message_at FROM sessions"), 1735790400);  // never moves back

    // Nothing new: the stored facts stay.
    import(descriptor);
    // An import without new lines yields no title or directory of its own, and that must not blank
    // the stored ones.
    EXPECT_EQ(text("SELECT title || '|' || cwd FROM sessions"), "First prompt|/home/me/other");
}

// Covers both sides of merging a batch into a session row: missing values leave stored ones alone,
// times move only forward, and values that are present replace what was there.
TEST_F(ClaudeCodeImporterTest, ABatchKeepsStoredSessionValuesItDoesNotCarryOrThatWouldMoveBack) {
    auto descriptor = session("p/s.jsonl");
    descriptor.agentTitle = "Agent";
    descriptor.sourceGroupID = "group";
    descriptor.updatedAt = 2000;
    writeFile(descriptor.path, userLine("u1", "First", "2025-01-02T03:10:00Z"));
    import(descriptor);

    // A batch without a working directory, branch, title or group, and older times.
    descriptor.agentTitle.reset();
    descriptor.sourceGroupID.reset();
    descriptor.updatedAt = 1000;
    appendFile(descriptor.path, assistantLine("a1", "answer", "2025-01-02T03:00:00Z"));
    import(descriptor);
    // A single lost column would turn the whole joined string into NULL, so one comparison guards
    // all six.
    const auto kept = text("SELECT updated_at || '|' || project_name || '|' || git_branch || '|' || agent_title || '|' || "
                           "source_group_id || '|' || source_updated_at FROM sessions");
    EXPECT_EQ(kept, "1735787400|app|main|Agent|group|2000");

    // A batch that carries newer values takes their place.
    descriptor.agentTitle = "Renamed";
    descriptor.sourceGroupID = "group2";
    descriptor.updatedAt = 3000;
    // Built by hand because userLine fixes the branch to "main".
    appendFile(descriptor.path, line({{"type", "user"}, {"uuid", "u2"}, {"sessionId", "s"}, {"timestamp", "2025-01-02T04:00:00Z"},
                                      {"cwd", "/home/me/other"}, {"gitBranch", "dev"}, {"message", {{"content", "Later"}}}}));
    import(descriptor);
    EXPECT_EQ(text("SELECT updated_at || '|' || project_name || '|' || git_branch || '|' || agent_title || '|' || "
                   "source_group_id || '|' || source_updated_at FROM sessions"),
              "1735790400|other|dev|Renamed|group2|3000");
}

TEST_F(ClaudeCodeImporterTest, RepeatedAssistantMessagesAndLongToolResults) {
    const auto descriptor = session("p/s.jsonl");
    writeFile(descriptor.path,
              assistantLine("a1", "part one", "2025-01-02T03:05:00Z", "m") +
                  assistantLine("a2", {{{"type", "text"}, {"text", "part two"}}}, "2025-01-02T03:07:00Z", "m") +
                  line({{"type", "assistant"}, {"uuid", "a3"}, {"message", {{"id", "m"}, {"model", "opus"}, {"content", ""}}}}) +
                  line({{"type", "user"}, {"uuid", "r1"},
                        {"message", {{"content", {{{"type", "tool_result"}, {"content", std::string(70000, 'z')}}}}}}}));
    import(descriptor);
    // Three records with the message identifier "m" become one row that collects the blocks of all
    // three.
    EXPECT_EQ(sourceMessageIDs(), (std::vector<std::string>{"m", "r1"}));
    // The model first appears in the third record, so later records can fill in fields the earlier
    // ones lacked.
    EXPECT_EQ(text("SELECT model FROM messages WHERE source_message_id='m'"), "opus");
    // 03:07:00, the time of the second record. The third has no timestamp and leaves this value in
    // place.
    EXPECT_EQ(count("SELECT created_at FROM messages WHERE source_message_id='m'"), 1735787220);
    // The three records of "m" use up 0 to 2 although they share one row, so the next record gets
    // 3.
    EXPECT_EQ(count("SELECT sequence FROM messages WHERE source_message_id='r1'"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM blocks b JOIN messages m ON m.id=b.message_id WHERE m.source_message_id='m'"), 3);
    // Size and hash describe the full 70000 characters; just the stored content is shortened.
    EXPECT_EQ(text("SELECT truncated || '|' || original_size || '|' || length(content) || '|' || content_hash "
                   "FROM blocks WHERE type='tool_result'"),
              "1|70000|49191|" + sha256Hex(std::string(70000, 'z')));
    // One for each text block of "m", the empty one included, and none for the tool result.
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_documents"), 3);
    // No user text exists to take a title from, so the placeholder title is used.
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_documents WHERE title_text='Untitled Session'"), 3);
}

TEST_F(ClaudeCodeImporterTest, TextAfterANulCharacterIsStoredWholeAndFound) {
    // Binary tool output or pasted data can hold U+0000; what follows it is part of the message.
    const std::string content = std::string("binary\0", 7) + "payload afterwards";
    // The length given for the string above counts the NUL: 7 characters before "payload". Without
    // it the string would end after "binary" and the test would prove nothing.
    const auto descriptor = session("p/s.jsonl");
    writeFile(descriptor.path, userLine("u1", content));
    import(descriptor);
    EXPECT_EQ(text("SELECT content FROM blocks"), content);
    // SQLite's length() of a text stops at the first NUL and would give 6 here. As a blob all 25
    // bytes are counted, which has to match the recorded size.
    EXPECT_EQ(count("SELECT length(CAST(content AS BLOB)) FROM blocks"), count("SELECT original_size FROM blocks"));
    EXPECT_EQ(text("SELECT body_text FROM search_documents"), content);
    EXPECT_EQ(search("afterwards"), std::vector<std::string>{"s"});
}

TEST_F(ClaudeCodeImporterTest, SubagentSessionsAreNotSearchable) {
    auto descriptor = session("p/abc/subagents/agent-1.jsonl");
    ASSERT_TRUE(descriptor.isSubagent);
    writeFile(descriptor.path, userLine("u1", "Look around") + assistantLine("a1", "Found it"));
    import(descriptor);
    // The records say "s", but the session is keyed by the file name, "agent-1".
    const std::string id = sha256Hex("claude-code|agent-1");
    EXPECT_EQ(count("SELECT is_subagent FROM sessions WHERE id=?", {id}), 1);
    EXPECT_EQ(text("SELECT source_parent_session_id FROM sessions WHERE id=?", {id}), "abc");
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages WHERE session_id=?", {id}), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_documents"), 0);

    // Plants a leftover title and search entry as if from an earlier state. last_insert_rowid()
    // gives the index row the same rowid as its document, the link between the two tables.
    execute("UPDATE sessions SET agent_title='stale';"
            "INSERT INTO search_documents(session_id, source, body_text, index_text) VALUES ('" + id + "', 'claude-code', 'x', 'x');"
            "INSERT INTO search_fts(rowid, index_text) VALUES (last_insert_rowid(), 'x')");
    import(descriptor);
    // The file has no new lines, so the cleanup must happen even when an import reads nothing.
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_documents"), 0);
    EXPECT_FALSE(text("SELECT agent_title FROM sessions WHERE id=?", {id}));
}

TEST_F(ClaudeCodeImporterTest, RecordsItCannotUseAreSkipped) {
    const auto descriptor = session("p/s.jsonl");
    // A cut-off object and a string with invalid UTF-8 (0xC3 must be followed by a continuation
    // byte, 0x28 is none) sit between two good lines, to show that reading goes on after each.
    writeFile(descriptor.path, userLine("u1", "good") + "{\"type\":\"user\"\n" +
                                   "{\"type\":\"user\",\"uuid\":\"u2\",\"message\":{\"content\":\"\xC3\x28\"}}\n" +
                                   userLine("u3", "also good"));
    import(descriptor);
    EXPECT_EQ(sourceMessageIDs(), (std::vector<std::string>{"u1", "u3"}));
    EXPECT_EQ(cursorOffset(descriptor), sizeOf(descriptor));
}

TEST_F(ClaudeCodeImporterTest, ARecordIDRepeatedUnderAnotherSessionIDKeepsTheFirstMessage) {
    const auto descriptor = session("p/s.jsonl");
    // The session name is part of the hashed message key, so these records get different keys
    // while sharing the source identifier "dup" within one stored session. That clash must not
    // stop the import.
    const auto underSession = [](const std::string& sessionName, const std::string& text) {
        return line({{"type", "user"}, {"uuid", "dup"}, {"sessionId", sessionName}, {"timestamp", "2025-01-02T03:04:05Z"},
                     {"message", {{"content", text}}}});
    };
    writeFile(descriptor.path, underSession("s", "first copy") + underSession("other", "second copy") +
                                   userLine("u2", "after"));
    import(descriptor);
    EXPECT_EQ(sourceMessageIDs(), (std::vector<std::string>{"dup", "u2"}));
    EXPECT_EQ(text("SELECT group_concat(content, '|') FROM (SELECT content FROM blocks ORDER BY content)"),
              "after|first copy");
    // One document for "first copy" and one for "after"; a skipped repeat must not stay searchable
    // without a message.
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_documents"), 2);
    EXPECT_EQ(cursorOffset(descriptor), sizeOf(descriptor));

    // A repeat in a later batch is skipped too, and lines after it still arrive.
    appendFile(descriptor.path, underSession("third", "third copy") + userLine("u3", "later"));
    import(descriptor);
    EXPECT_EQ(sourceMessageIDs(), (std::vector<std::string>{"dup", "u2", "u3"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM blocks WHERE content='third copy'"), 0);
    EXPECT_EQ(cursorOffset(descriptor), sizeOf(descriptor));
}

TEST_F(ClaudeCodeImporterTest, TwoFilesOfOneSessionIDKeepEachOthersMessages) {
    const auto first = session("one/s.jsonl");
    const auto second = session("two/s.jsonl");
    writeFile(first.path, userLine("a", "from one"));
    writeFile(second.path, userLine("b", "from two"));
    import(first);
    import(second);
    EXPECT_EQ(sourceMessageIDs(), (std::vector<std::string>{"a", "b"}));
    // The path of the file imported last is the one the session shows.
    EXPECT_EQ(text("SELECT source_path FROM sessions"), second.path.string());

    // The first file restarts and rebuilds the session; the second is then read again.
    writeFile(first.path, userLine("c", "rewritten"));
    import(first);
    // The new line is one byte longer than the old one ("rewritten" against "from one"), so the
    // restart cannot depend on the file having shrunk.
    EXPECT_EQ(text("SELECT source_path FROM sessions"), first.path.string());
    // Rebuilding removed the messages of the second file as well. Without a reset cursor its
    // unchanged lines would count as read and "b" would not come back.
    EXPECT_EQ(cursorOffset(second), 0);
    import(second);
    EXPECT_EQ(sourceMessageIDs(), (std::vector<std::string>{"c", "b"}));
    // One each for "c" and "b": the rebuild leaves no document for "a" and no second copy of "b".
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_documents"), 2);
}

}  // namespace
}  // namespace vellowstrand
