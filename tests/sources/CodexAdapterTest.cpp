/*
 * Checks how a Codex folder on disk is turned into session descriptors. The tests write rollout
 * files and an index of thread names into a temporary folder, run discovery on it, and look
 * descriptors up by path. What a descriptor says comes from the first record of its rollout, with
 * the file name standing in for a missing id and the index supplying the title. Damaged rollouts
 * and index lines still leave a usable listing, whereas an index that cannot be read at all makes
 * discovery throw.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ingest/FileError.hpp"
#include "platform/Paths.hpp"
#include "sources/CodexAdapter.hpp"
#include "support/TestSupport.hpp"

namespace vellowstrand {
namespace {

using nlohmann::json;
using testing::ScopedEnvironment;
using testing::TemporaryDirectory;
using testing::writeFile;

constexpr std::string_view uuid1 = "0199a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
// Upper case on purpose: the search for a UUID must accept it and return it as written.
constexpr std::string_view uuid2 = "5973B6C0-94B8-487B-A530-2AEB6098AE0E";

// The optional timestamp goes on the record, outside the payload. The payload can hold one of its
// own, and the tests use both to tell which one wins.
std::string meta(json payload, std::optional<std::string> timestamp = std::nullopt) {
    json record{{"type", "session_meta"}, {"payload", std::move(payload)}};
    if (timestamp) record["timestamp"] = *timestamp;
    return record.dump() + "\n";
}

class CodexAdapterTest : public ::testing::Test {
protected:
    void rollout(const std::string& relative, const std::string& bytes) { writeFile(root / relative, bytes); }
    // A JSON string is written as its bare text, without quotes, which lets a test put in lines
    // that are not valid JSON. Other values are written as one line of JSON.
    void index(const std::vector<json>& lines) {
        std::string bytes;
        for (const auto& line : lines) bytes += (line.is_string() ? line.get<std::string>() : line.dump()) + "\n";
        writeFile(root / "session_index.jsonl", bytes);
    }
    // Returns a reference into the given list, which must outlive it. If the path is missing, the
    // test is marked as failed and an empty descriptor comes back, so the remaining checks still
    // run.
    const SourceSessionDescriptor& find(const std::vector<SourceSessionDescriptor>& descriptors,
                                        const std::string& relative) {
        for (const auto& descriptor : descriptors) {
            if (descriptor.path == root / relative) return descriptor;
        }
        ADD_FAILURE() << relative << " not listed";
        static const SourceSessionDescriptor none;
        return none;
    }

    TemporaryDirectory folder;
    // Declared after folder because its initializer uses it.
    std::filesystem::path root = folder / "codex";
};

TEST_F(CodexAdapterTest, RootComesFromCodexHomeWhetherOrNotItExists) {
    {
        ScopedEnvironment home("CODEX_HOME", (folder / "missing").c_str());
        const CodexAdapter adapter;
        EXPECT_EQ(adapter.root(), folder / "missing");
        EXPECT_FALSE(adapter.isAvailable());
        EXPECT_TRUE(adapter.discoverSessions().empty());
        EXPECT_EQ(adapter.parserVersion(), 5);
    }
    // A null value and an empty one must both lead to the default folder under the home directory.
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        ScopedEnvironment home("CODEX_HOME", value);
        EXPECT_EQ(CodexAdapter().root(), homeDirectory() / ".codex");
    }
}

TEST_F(CodexAdapterTest, IsAvailableWithEitherFolder) {
    // Puts a regular file where the folder is expected. It must not count as a source, nor get in
    // the way once archived_sessions exists.
    writeFile(root / "sessions", "a plain file does not count");
    EXPECT_FALSE(CodexAdapter(root).isAvailable());
    rollout("archived_sessions/rollout-a.jsonl", meta({{"id", "a"}}));
    const CodexAdapter adapter(root);
    EXPECT_TRUE(adapter.isAvailable());
    ASSERT_EQ(adapter.discoverSessions().size(), 1u);
    EXPECT_EQ(adapter.discoverSessions()[0].sourceSessionID, "a");
}

TEST_F(CodexAdapterTest, DescribesEachRolloutFromItsFirstRecordAndTheIndex) {
    // B and A are the group and own id of the same rollout, so the group's name must win, with its
    // outer white space removed. The entries for solo test that the last name that is not blank
    // counts. The numeric id, the broken line and the array must be skipped without losing the
    // rest.
    index({{{"id", "B"}, {"thread_name", "  Group name \n"}},
           {{"id", "A"}, {"thread_name", "Own name"}},
           {{"id", "solo"}, {"thread_name", "Solo first"}},
           {{"id", "solo"}, {"thread_name", "Solo renamed"}},
           {{"id", "solo"}, {"thread_name", " \t"}},
           {{"id", 5}, {"thread_name", "number id"}},
           {{"id", "sub"}, {"thread_name", "Subagent name"}},
           "not json",
           "[1]"});
    // The record's own time is in 2030 and the payload's in 2025, so createdAt shows that the
    // payload's is preferred.
    rollout("sessions/2025/01/02/rollout-2025-01-02T03-04-05-" + std::string(uuid1) + ".jsonl",
            meta({{"id", "A"}, {"session_id", "B"}, {"cwd", "/home/me/app"}, {"originator", "codex_cli_rs"},
                  {"history_mode", "legacy"}, {"parent_thread_id", "P"}, {"timestamp", "2025-01-02T03:04:05.678Z"},
                  {"source", "cli"}},
                 "2030-01-01T00:00:00Z") +
                "{\"type\":\"response_item\"}\n");
    // Without an id in the payload, session_id serves as both session id and group id.
    rollout("sessions/solo.jsonl", meta({{"session_id", "solo"}}, "2025-01-02T03:04:05Z"));
    // The first record is not session_meta, so only the file name can give an id. The name holds
    // two UUIDs, of which the last counts, and the extension is in capitals.
    rollout("sessions/two-" + std::string(uuid1) + "-" + std::string(uuid2) + ".JSONL", "{\"type\":\"turn_context\"}\n");
    // Cut to 20 bytes, the record is neither complete JSON nor ended by a line break. With no UUID
    // in the name either, the file name without its extension becomes the id.
    rollout("sessions/no-uuid-here.jsonl", meta({{"id", "unterminated"}}).substr(0, 20));
    // The subagent key alone marks the session, even with a null value. A time that cannot be
    // parsed leaves createdAt empty.
    rollout("sessions/sub.jsonl", meta({{"id", "sub"}, {"source", {{"subagent", nullptr}}}, {"timestamp", "yesterday"}}));
    rollout("sessions/sub2.jsonl", meta({{"id", "sub2"}, {"source", "subagent"}}));
    rollout("sessions/other-source.jsonl", meta({{"id", "A2"}, {"session_id", "nameless"}, {"source", {{"vscode", 1}}}}));
    // The cwd alone fills headBytes, so the first line does not end within the part that is read.
    // The id in the record is out of reach and the UUID in the name is used.
    rollout("sessions/huge-" + std::string(uuid1) + ".jsonl",
            meta({{"id", "huge"}, {"cwd", std::string(CodexAdapter::headBytes, 'x')}}));
    // Within the head, but beyond the first of the pieces it is read in.
    rollout("sessions/long.jsonl", meta({{"id", "long"}, {"cwd", std::string(100000, 'y')}}) + "{}\n");
    // These three must not be listed: a hidden file, a file within a hidden folder and one with
    // another extension.
    rollout("sessions/.hidden.jsonl", meta({{"id", "h"}}));
    rollout("sessions/.cache/inside.jsonl", meta({{"id", "h2"}}));
    rollout("sessions/notes.txt", meta({{"id", "t"}}));

    const auto descriptors = CodexAdapter(root).discoverSessions();
    ASSERT_EQ(descriptors.size(), 9u);
    EXPECT_EQ(find(descriptors, "sessions/long.jsonl").cwd, std::string(100000, 'y'));

    const auto& full = find(descriptors, "sessions/2025/01/02/rollout-2025-01-02T03-04-05-" + std::string(uuid1) + ".jsonl");
    EXPECT_EQ(full.sourceSessionID, "A");  // the record's id wins over the file name
    EXPECT_EQ(full.sourceGroupID, "B");
    EXPECT_EQ(full.agentTitle, "Group name");
    EXPECT_EQ(full.cwd, "/home/me/app");
    EXPECT_EQ(full.originator, "codex_cli_rs");
    EXPECT_EQ(full.historyMode, "legacy");
    EXPECT_EQ(full.sourceParentSessionID, "P");
    EXPECT_FALSE(full.isSubagent);
    // 2025-01-02T03:04:05 UTC in Unix seconds; the fraction .678 is dropped.
    EXPECT_EQ(full.createdAt, 1735787045);
    EXPECT_TRUE(full.updatedAt.has_value());

    const auto& solo = find(descriptors, "sessions/solo.jsonl");
    EXPECT_EQ(solo.sourceSessionID, "solo");
    EXPECT_EQ(solo.sourceGroupID, "solo");
    EXPECT_EQ(solo.agentTitle, "Solo renamed");  // a later blank name keeps the earlier one
    EXPECT_EQ(solo.createdAt, 1735787045);       // from the record's own timestamp

    const auto& two = find(descriptors, "sessions/two-" + std::string(uuid1) + "-" + std::string(uuid2) + ".JSONL");
    EXPECT_EQ(two.sourceSessionID, uuid2);
    EXPECT_FALSE(two.cwd || two.sourceGroupID || two.createdAt || two.agentTitle);

    EXPECT_EQ(find(descriptors, "sessions/no-uuid-here.jsonl").sourceSessionID, "no-uuid-here");
    EXPECT_EQ(find(descriptors, "sessions/huge-" + std::string(uuid1) + ".jsonl").sourceSessionID, uuid1);

    const auto& sub = find(descriptors, "sessions/sub.jsonl");
    EXPECT_TRUE(sub.isSubagent);
    // The index does have a name for sub, but a subagent's session takes no title from it.
    EXPECT_FALSE(sub.agentTitle);
    EXPECT_FALSE(sub.createdAt);
    EXPECT_TRUE(find(descriptors, "sessions/sub2.jsonl").isSubagent);

    const auto& other = find(descriptors, "sessions/other-source.jsonl");
    EXPECT_FALSE(other.isSubagent);
    EXPECT_EQ(other.agentTitle, std::nullopt);  // neither its group nor its own id is named
}

TEST_F(CodexAdapterTest, TitleFallsBackFromTheGroupToTheSessionId) {
    // The rollout belongs to group B, which the index does not name, so the name of its own id A
    // is used.
    index({{{"id", "A"}, {"thread_name", "Own name"}}});
    rollout("sessions/x.jsonl", meta({{"id", "A"}, {"session_id", "B"}}));
    EXPECT_EQ(CodexAdapter(root).discoverSessions().at(0).agentTitle, "Own name");
}

TEST_F(CodexAdapterTest, ListsByPathWithArchivedFilesFirstAndKeepsDuplicates) {
    rollout("sessions/x.jsonl", meta({{"id", "same"}}));
    rollout("archived_sessions/x.jsonl", meta({{"id", "same"}}));
    // Both files carry the same id and both are kept. Path order puts archived_sessions before
    // sessions.
    const auto descriptors = CodexAdapter(root).discoverSessions();
    ASSERT_EQ(descriptors.size(), 2u);
    EXPECT_EQ(descriptors[0].path, root / "archived_sessions/x.jsonl");
    EXPECT_EQ(descriptors[1].path, root / "sessions/x.jsonl");
    EXPECT_EQ(descriptors[0].sourceSessionID, descriptors[1].sourceSessionID);
}

TEST_F(CodexAdapterTest, AnIndexThatCannotBeReadFailsDiscovery) {
    rollout("sessions/x.jsonl", meta({{"id", "x"}}));
    // A folder in place of the index exists but cannot be read as a file. That is different from
    // having no index, which other tests here show to be fine.
    std::filesystem::create_directories(root / "session_index.jsonl");
    EXPECT_THROW(CodexAdapter(root).discoverSessions(), FileError);
}

TEST_F(CodexAdapterTest, UUIDFromFileNameTakesTheLastMatch) {
    EXPECT_EQ(CodexAdapter::uuidFromFileName("/r/rollout-" + std::string(uuid1) + ".jsonl"), uuid1);
    // The two UUIDs touch without a separator, and the second must still be found.
    EXPECT_EQ(CodexAdapter::uuidFromFileName("/r/" + std::string(uuid1) + std::string(uuid2) + ".jsonl"), uuid2);
    // The last group has 11 digits where a UUID has 12.
    EXPECT_FALSE(CodexAdapter::uuidFromFileName("/r/0199a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5.jsonl"));
}

}  // namespace
}  // namespace vellowstrand
