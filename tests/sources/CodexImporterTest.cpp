/*
 * Checks what importing Codex rollouts leaves in the database: messages, blocks, session fields,
 * search documents and read positions. The helpers build rollout lines, CodexAdapter finds the
 * files, and one CodexImporter per test writes through the shared writer; the results are then
 * read back with SQL. Several tests import more than once, because the stored cursor decides where
 * the next import goes on reading. Those cases cover growing, moved and rewritten files, in which
 * messages must be neither lost nor stored twice.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/Sha256.hpp"
#include "sources/CodexAdapter.hpp"
#include "sources/CodexImporter.hpp"
#include "support/ImportTestDatabase.hpp"

namespace vellowstrand {
namespace {

using nlohmann::json;
using testing::appendFile;
using testing::writeFile;

// Builds one rollout line, ending in a line break as a complete record does. The default time
// suits records whose time the test does not look at.
std::string record(const std::string& type, json payload, const std::string& timestamp = "2025-01-02T03:04:05.100Z") {
    return json{{"timestamp", timestamp}, {"type", type}, {"payload", std::move(payload)}}.dump() + "\n";
}

// Keys in extra replace those of the same name in the payload, since update overwrites. The
// payload's time is earlier than the record's, which tells created_at apart from message times.
std::string meta(const std::string& id, const std::string& cwd = "/home/me/app", json extra = json::object()) {
    json payload{{"id", id}, {"cwd", cwd}, {"timestamp", "2025-01-02T03:00:00Z"}};
    payload.update(extra);
    return record("session_meta", payload);
}

// One of the two forms in which a rollout holds a user turn; userEvent makes the other. Writing
// the same text in both forms, with times close together, gives the duplicate that the importer
// has to recognise.
std::string userItem(const std::string& text, const std::string& timestamp) {
    return record("response_item", {{"type", "message"}, {"role", "user"}, {"content", {{{"type", "input_text"}, {"text", text}}}}},
                  timestamp);
}

std::string userEvent(const std::string& text, const std::string& timestamp) {
    return record("event_msg", {{"type", "user_message"}, {"message", text}}, timestamp);
}

std::string answer(const std::string& id, const std::string& text, const std::string& timestamp = "2025-01-02T03:05:00Z") {
    return record("response_item", {{"type", "message"}, {"id", id}, {"role", "assistant"},
                                    {"content", {{{"type", "output_text"}, {"text", text}}}}},
                  timestamp);
}

// The database helper is a base class, so its folder and manager exist before root and importer
// are initialized from them.
class CodexImporterTest : public ::testing::Test, protected testing::ImportTestDatabase {
protected:
    std::vector<SourceSessionDescriptor> discover() { return CodexAdapter(root).discoverSessions(); }
    SourceSessionDescriptor discovered(const std::filesystem::path& path) {
        for (auto& descriptor : discover()) {
            if (descriptor.path == path) return descriptor;
        }
        ADD_FAILURE() << path << " not discovered";
        return {};
    }
    // Checks that there is a single descriptor but goes on if not; with an empty list, at(0) then
    // throws and ends the test.
    SourceSessionDescriptor only() {
        auto descriptors = discover();
        EXPECT_EQ(descriptors.size(), 1u);
        return descriptors.at(0);
    }
    // Runs discovery afresh on each call, so files that were added or moved since the last one are
    // picked up, while importer stays the same.
    void importAll() {
        for (const auto& descriptor : discover()) importer.importSession(descriptor);
    }
    // Gives one "role:type:content" string for each block, in stored order. The session is looked
    // up by the SHA-256 of "codex|" and its source id, so the key does not depend on the file's
    // path.
    std::vector<std::string> messageTexts(const std::string& id = "s") {
        return column(
            "SELECT m.role || ':' || b.type || ':' || b.content FROM messages m JOIN blocks b ON b.message_id = m.id "
            "WHERE m.session_id = ? ORDER BY m.sequence, b.sequence",
            {sha256Hex("codex|" + id)});
    }
    // Cursors are kept per file path, so two files of one session have separate positions.
    std::int64_t cursorOffset(const std::filesystem::path& path) {
        return count("SELECT byte_offset FROM source_cursors WHERE source='codex' AND source_item_key=?", {path.string()});
    }

    std::filesystem::path root = folder / "codex";
    std::filesystem::path file = root / "sessions/2025/01/02/rollout-s.jsonl";
    CodexImporter importer{manager.sharedWriter()};
};

TEST_F(CodexImporterTest, ImportsATurnWithItsToolsAndKeepsOneCopyOfTheUserMessage) {
    writeFile(root / "session_index.jsonl", json{{"id", "s"}, {"thread_name", "Build fix"}}.dump() + "\n");
    // The environment context is not a turn by the user and must not be stored. The event repeats
    // the question one millisecond after the item and must be seen as its copy. The broken line
    // and the event without text near the end must not stop the import.
    writeFile(file, meta("s") + record("turn_context", {{"cwd", "/home/me/app"}}) +
                        userItem("<environment_context>x</environment_context>", "2025-01-02T03:04:05.100Z") +
                        userItem("Fix the build", "2025-01-02T03:04:05.100Z") +
                        userEvent("Fix the build", "2025-01-02T03:04:05.101Z") +
                        record("response_item", {{"type", "reasoning"}, {"id", "r"}, {"summary", {{{"text", "Think"}}}}}) +
                        record("response_item", {{"type", "function_call"}, {"call_id", "c1"}, {"name", "shell"},
                                                 {"arguments", "{\"cmd\":\"make\"}"}}) +
                        record("response_item", {{"type", "function_call_output"}, {"call_id", "c1"}, {"output", "ok"}}) +
                        answer("a1", "The build works") + "not json\n" + record("event_msg", {{"type", "agent_message"}}));
    importAll();

    EXPECT_EQ(messageTexts(), (std::vector<std::string>{"user:text:Fix the build", "assistant:thinking:Think",
                                                        "assistant:tool_call:{\"cmd\":\"make\"}", "tool:tool_result:ok",
                                                        "assistant:text:The build works"}));
    // The question itself has number 0, so the environment context before it took none. The copy
    // would have been 1, and the thinking, the call, its result and the answer follow as 2 to 5.
    EXPECT_EQ(column("SELECT sequence FROM messages ORDER BY sequence"),
              (std::vector<std::string>{"0", "2", "3", "4", "5"}));  // the ignored copy used up a number
    // The title comes from the first question and agent_title from the index, while the project
    // name is the last part of the cwd. 1735786800 is the payload's 03:00:00, and 1735787100 is
    // 03:05:00, the time of the answer.
    EXPECT_EQ(text("SELECT title || '|' || agent_title || '|' || cwd || '|' || project_name || '|' || source_path || '|' || "
                   "created_at || '|' || last_message_at || '|' || parser_version || '|' || is_subagent FROM sessions"),
              "Fix the build|Build fix|/home/me/app|app|" + file.string() + "|1735786800|1735787100|5|0");
    // Only the question and the answer get search documents; the thinking and the tool blocks do
    // not. The document's title is the name from the index, not the session's own title.
    EXPECT_EQ(column("SELECT title_text || '|' || project_text || '|' || body_text FROM search_documents ORDER BY id"),
              (std::vector<std::string>{"Build fix|app|Fix the build", "Build fix|app|The build works"}));
    EXPECT_EQ(search("build"), std::vector<std::string>{"s"});
    // The cursor stands at the end of the file, past the line that is not JSON.
    EXPECT_EQ(cursorOffset(file), static_cast<std::int64_t>(std::filesystem::file_size(file)));
    EXPECT_EQ(text("SELECT tool_call_id FROM blocks WHERE type='tool_result'"), "c1");
}

// How far the file was read is the import's own contract; here, the copy of a user turn that
// Codex writes a moment later must not be stored again when it lands in a later import.
TEST_F(CodexImporterTest, TheOtherCopyOfAUserTurnInALaterImportIsNotStoredAgain) {
    // Ends in the middle of a record, as when Codex is still writing. Only the two complete
    // messages may be stored now, and the half line has to be read again once it is finished.
    writeFile(file, meta("s") + answer("a0", "answer") + userItem("Next question", "2025-01-02T04:00:00.500Z") +
                        "{\"type\":\"response_item\",");
    const auto descriptor = only();
    importer.importSession(descriptor);
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 2);

    // Completes the half line and then adds the copy of the question, this time one millisecond
    // before the stored one (.499 against .500), with another message between them.
    appendFile(file, "\"payload\":{\"type\":\"message\",\"id\":\"late\",\"role\":\"assistant\",\"content\":\"Late answer\"}}\n" +
                         userEvent("Next question", "2025-01-02T04:00:00.499Z"));
    // Uses the descriptor from before the file grew, so the import must find the new bytes by
    // itself.
    importer.importSession(descriptor);
    EXPECT_EQ(messageTexts(), (std::vector<std::string>{"assistant:text:answer", "user:text:Next question",
                                                        "assistant:text:Late answer"}));
    // Numbering goes on from the stored messages: 0 for the first answer, 1 for the question, 2
    // for this one.
    EXPECT_EQ(text("SELECT sequence FROM messages WHERE source_message_id='late'"), "2");
}

TEST_F(CodexImporterTest, AMovedRolloutKeepsItsMessagesOnceAndFollowsTheFile) {
    writeFile(file, meta("s") + userItem("Question", "2025-01-02T03:04:05Z") + answer("a", "Answer"));
    importAll();
    const auto archived = root / "archived_sessions/rollout-s.jsonl";
    // rename does not create the target's folder.
    std::filesystem::create_directories(archived.parent_path());
    std::filesystem::rename(file, archived);
    importAll();
    // The file has a new path but the same session id, so its records meet the rows already
    // stored. The counts stay at two, and source_path changes to the new place.
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_documents"), 2);
    EXPECT_EQ(text("SELECT source_path FROM sessions"), archived.string());
}

TEST_F(CodexImporterTest, ARestartedRolloutHasTheOtherFilesOfItsSessionReadAgain) {
    const auto rollout = [](const std::string& uuid) { return "rollout-2025-01-02T03-00-00-" + uuid + ".jsonl"; };
    const std::string id = "0199a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
    // Differs from id in the last digit only, so a loose match of file names would confuse the two
    // sessions.
    const std::string otherID = "0199a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5c";
    const auto active = root / "sessions/2025/01/02" / rollout(id);
    const auto archived = root / "archived_sessions" / rollout(id);
    const auto unrelated = root / "sessions/2025/01/02" / rollout(otherID);
    // The archived and the active file belong to the same session, each with one message of its
    // own.
    writeFile(archived, meta(id) + answer("a", "Archived answer"));
    writeFile(active, meta(id) + userItem("First version", "2025-01-02T03:04:05Z"));
    writeFile(unrelated, meta(otherID) + answer("u", "Unrelated answer"));
    importAll();
    ASSERT_EQ(messageTexts(id).size(), 2u);

    // The new text is longer than the old, so the file has grown. A check for a shorter file alone
    // would take this for appended data and go on from the old position.
    writeFile(active, meta(id) + userItem("Second version, longer", "2025-01-02T03:04:05Z"));
    importer.importSession(discovered(active));
    // Starting the session over drops what the archived file gave it as well, so that file's
    // cursor goes back to 0 to have it read again. The other session's cursor must stay where it
    // was.
    EXPECT_EQ(cursorOffset(archived), 0);
    EXPECT_EQ(cursorOffset(unrelated), static_cast<std::int64_t>(std::filesystem::file_size(unrelated)));

    importAll();
    // The first version is gone. The archived answer comes second, because the active file was
    // imported on its own before the archived one was read again.
    EXPECT_EQ(messageTexts(id),
              (std::vector<std::string>{"user:text:Second version, longer", "assistant:text:Archived answer"}));
    EXPECT_EQ(messageTexts(otherID), std::vector<std::string>{"assistant:text:Unrelated answer"});
}

TEST_F(CodexImporterTest, ASubagentSessionGetsNoTitleAndNoSearchDocuments) {
    writeFile(root / "session_index.jsonl", json{{"id", "s"}, {"thread_name", "Named"}}.dump() + "\n");
    // The index names this session too, so the missing title below is due to the subagent mark and
    // not to a missing entry.
    writeFile(file, meta("s", "/w", {{"source", {{"subagent", {{"thread_spawn", 1}}}}}, {"parent_thread_id", "p"}}) +
                        userItem("Delegated task", "2025-01-02T03:04:05Z") + answer("a", "Done"));
    // Rows written before the session was known as a subagent's lose their documents.
    execute("INSERT INTO sessions(id, source, source_session_id, session_kind, agent_title, imported_at, last_indexed_at) "
            "VALUES ('" + sha256Hex("codex|s") + "', 'codex', 's', 'coding', 'Old', 1, 1);"
            "INSERT INTO search_documents(session_id, source, body_text, index_text) VALUES ('" + sha256Hex("codex|s") +
            "', 'codex', 'stale', 'stale');"
            "INSERT INTO search_fts(rowid, title_text, project_text, index_text) VALUES (last_insert_rowid(), NULL, NULL, 'stale');");
    // The rows above use the key the importer computes for s, so this import meets an existing
    // session. The full-text row takes its rowid from the document inserted just before it; that
    // link lets the stale text be found and removed.
    importAll();
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_documents"), 0);
    EXPECT_TRUE(search("stale").empty());
    // The old agent_title is cleared rather than kept, and the name in the index is not used.
    EXPECT_EQ(text("SELECT COALESCE(agent_title, 'none') || '|' || is_subagent || '|' || source_parent_session_id FROM sessions"),
              "none|1|p");
}

TEST_F(CodexImporterTest, TwoTurnsFromOneItemIdDoNotStopTheImport) {
    // Both turns get the same item id but differ in text and lie five minutes apart, so neither is
    // a copy of the other.
    const auto turn = [](const std::string& text, const std::string& timestamp) {
        return record("response_item", {{"type", "message"}, {"id", "same"}, {"role", "user"},
                                        {"content", {{{"type", "input_text"}, {"text", text}}}}},
                      timestamp);
    };
    writeFile(file, meta("s") + turn("First", "2025-01-02T03:04:05Z") + turn("Second", "2025-01-02T03:09:05Z") +
                        answer("a", "Answer"));
    importAll();
    // Both turns and the answer are stored, and the cursor reaches the end, so the repeated id did
    // not break off the import.
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 3);
    EXPECT_EQ(cursorOffset(file), static_cast<std::int64_t>(std::filesystem::file_size(file)));
}

TEST_F(CodexImporterTest, ALegacyForkSkipsTheRepeatedUserItems) {
    // The payload has both a legacy history mode and a parent. In such a fork the user item is
    // taken as repeated from the parent and skipped, while the user event is kept as the fork's
    // own turn.
    writeFile(file, meta("s", "/w", {{"history_mode", "legacy"}, {"parent_thread_id", "p"}}) +
                        userItem("Parent's question", "2025-01-02T03:00:00Z") + userEvent("Own question", "2025-01-02T03:04:05Z"));
    importAll();
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"user:text:Own question"});
}

}  // namespace
}  // namespace vellowstrand
