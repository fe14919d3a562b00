/*
 * Builds small folder trees in a temporary directory and checks which session files a
 * GeminiCLIAdapter finds there and what it says about them. Each call to discover makes a new
 * adapter and walks the tree again, so files written in between are seen. The tests cover file
 * selection and order, the session id and the working directory.
 */
#include <gtest/gtest.h>

#include "platform/Paths.hpp"
#include "sources/GeminiCLIAdapter.hpp"
#include "support/TestSupport.hpp"

namespace vellowstrand {
namespace {

using testing::TemporaryDirectory;
using testing::writeFile;

// The leading colons are needed: inside this namespace a plain "testing" finds the project's own
// helper namespace, not GoogleTest's.
class GeminiCLIAdapterTest : public ::testing::Test {
protected:
    std::vector<SourceSessionDescriptor> discover() const { return GeminiCLIAdapter(root).discoverSessions(); }
    // Paths relative to the root, in the adapter's order and not sorted here, so the order itself
    // is under test. The extra 1 skips the separator after the root.
    std::vector<std::string> listed() const {
        std::vector<std::string> paths;
        for (const auto& descriptor : discover()) paths.push_back(descriptor.path.string().substr(root.string().size() + 1));
        return paths;
    }

    TemporaryDirectory folder;
    // Only a path: the fixture does not create it, which the missing-root test needs. It is built
    // from folder, so it must stay declared after it.
    std::filesystem::path root = folder / "tmp";
};

TEST_F(GeminiCLIAdapterTest, MissingOrPlainRootGivesNothing) {
    EXPECT_TRUE(discover().empty());
    writeFile(root, "not a folder");
    EXPECT_TRUE(discover().empty());
    EXPECT_EQ(GeminiCLIAdapter().root(), homeDirectory() / ".gemini" / "tmp");
    EXPECT_EQ(GeminiCLIAdapter().parserVersion(), 3);
}

TEST_F(GeminiCLIAdapterTest, ListsSnapshotFilesOfProjectFoldersInPathOrder) {
    writeFile(root / "nochats/.project_root", "/srv/nochats");
    writeFile(root / "b/chats/session-1.json", "{}");
    writeFile(root / "a/chats/session-2.json", "{}");
    // The extension matches in any case and an empty file still counts. The "session-" prefix is
    // case-sensitive, as the next line shows.
    writeFile(root / "a/chats/session-1.JSON", "");
    writeFile(root / "a/chats/Session-3.json", "{}");
    writeFile(root / "a/chats/.session-4.json", "{}");
    writeFile(root / "a/chats/session-5.jsonl", "{}");
    writeFile(root / "a/chats/logs.json", "{}");
    writeFile(root / "a/chats/nested/session-6.json", "{}");
    // A folder with a fitting name is not a snapshot, and files below a nested folder are not
    // searched.
    std::filesystem::create_directories(root / "a/chats/session-7.json");
    writeFile(root / ".hidden/chats/session-8.json", "{}");
    writeFile(root / "plain-file", "x");
    EXPECT_EQ(listed(), (std::vector<std::string>{"a/chats/session-1.JSON", "a/chats/session-2.json", "b/chats/session-1.json"}));
}

TEST_F(GeminiCLIAdapterTest, SessionIdComesFromTheHeadElseFromTheFileName) {
    writeFile(root / "p/chats/session-abc.json", "{\n  \"sessionId\" \t:  \"x1\",\n  \"messages\": []}");
    writeFile(root / "p/chats/session-def.json", "{\"messages\": [], \"session\": \"no\"}");
    // With no id in the content, the name without extension is used and each "session-" in it is
    // removed, giving "a-b".
    writeFile(root / "p/chats/session-a-session-b.json", "");
    // The id is cut at the first quote and escapes are not decoded, so a\"b yields an "a" and a
    // backslash.
    writeFile(root / "p/chats/session-esc.json", R"({"sessionId":"a\"b"})");
    // The head ends inside a three-byte character: it is not UTF-8, so the name gives the id.
    writeFile(root / "p/chats/session-cut.json",
              "{\"sessionId\":\"early\",\"pad\":\"" + std::string(GeminiCLIAdapter::headBytes - 30, 'x') + "\xE2\x82\xAC\"}");
    // For the cut file, 28 bytes of opening text and headBytes - 30 fillers end two bytes before
    // the head does. The three-byte character therefore loses its last byte, and the readable
    // "early" is not used.
    std::map<std::string, std::string> ids;
    for (const auto& descriptor : discover()) ids[descriptor.path.filename().string()] = descriptor.sourceSessionID;
    EXPECT_EQ(ids, (std::map<std::string, std::string>{{"session-a-session-b.json", "a-b"},
                                                        {"session-abc.json", "x1"},
                                                        {"session-cut.json", "cut"},
                                                        {"session-def.json", "def"},
                                                        {"session-esc.json", "a\\"}}));
}

TEST_F(GeminiCLIAdapterTest, WorkingDirectoryComesFromTheProjectRootFile) {
    writeFile(root / "good/.project_root", "  /Users/me/app\n");
    writeFile(root / "good/chats/session-1.json", "{}");
    // Spaces, a tab, a line break and the Unicode line separator U+2028 all count as blank, so
    // nothing is left to use as a path.
    writeFile(root / "blank/.project_root", " \t\n\xE2\x80\xA8");
    writeFile(root / "blank/chats/session-2.json", "{}");
    writeFile(root / "binary/.project_root", "/srv/\xFF");
    writeFile(root / "binary/chats/session-3.json", "{}");
    writeFile(root / "none/chats/session-4.json", "{}");
    const auto descriptors = discover();
    ASSERT_EQ(descriptors.size(), 4u);
    // The descriptors follow the folder names alphabetically, not the order in which the files
    // were written.
    EXPECT_FALSE(descriptors[0].cwd);  // binary
    EXPECT_FALSE(descriptors[1].cwd);  // blank
    EXPECT_EQ(descriptors[2].cwd, "/Users/me/app");
    EXPECT_FALSE(descriptors[3].cwd);  // none
    // Discovery leaves these fields unset for every descriptor here.
    for (const auto& descriptor : descriptors) {
        EXPECT_FALSE(descriptor.isSubagent || descriptor.agentTitle || descriptor.createdAt || descriptor.updatedAt);
    }
}

}  // namespace
}  // namespace vellowstrand
