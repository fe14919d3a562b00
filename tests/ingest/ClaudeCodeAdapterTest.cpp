/*
 * Checks which files under a root count as sessions and what a descriptor can say about one before
 * its records are read. Apart from the check of the root path itself, the tests lay out a small
 * tree in a temporary folder, build a fresh adapter on it and compare what discoverSessions
 * returns. Results come back sorted and some tests pick descriptors by index, so adding a file to
 * a tree can shift the expectations after it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "ingest/ClaudeCodeAdapter.hpp"
#include "platform/Paths.hpp"
#include "support/TestSupport.hpp"

namespace vellowstrand {
namespace {

using testing::ScopedEnvironment;
using testing::TemporaryDirectory;
using testing::writeFile;

class ClaudeCodeAdapterTest : public ::testing::Test {
protected:
    std::vector<std::string> discoveredPaths() const {
        std::vector<std::string> paths;
        for (const auto& descriptor : ClaudeCodeAdapter(root).discoverSessions()) {
            // Cuts off the root and one separator by length, without comparing them, so the
            // adapter has to return paths that begin with the root exactly as it is spelled here.
            paths.push_back(descriptor.path.string().substr(root.string().size() + 1));
        }
        return paths;
    }

    void touch(const std::string& relative) { writeFile(root / relative, "{}\n"); }

    TemporaryDirectory folder;
    // Built from folder, so it must stay declared after it: members are initialized in declaration
    // order. The directory is not created here, which the missing-root test relies on.
    std::filesystem::path root = folder / "projects";
};

TEST_F(ClaudeCodeAdapterTest, RootComesFromTheConfigurationDirectory) {
    {
        ScopedEnvironment config("CLAUDE_CONFIG_DIR", "/srv/claude");
        EXPECT_EQ(ClaudeCodeAdapter().root(), "/srv/claude/projects");
    }
    // A null value and an empty one must both fall back to the home directory; joining an empty
    // value literally would give the relative path "projects".
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        ScopedEnvironment config("CLAUDE_CONFIG_DIR", value);
        EXPECT_EQ(ClaudeCodeAdapter().root(), homeDirectory() / ".claude" / "projects");
    }
    // A root is a key: absolute, single slashes, no ".", symlinks kept.
    EXPECT_EQ(ClaudeCodeAdapter(std::filesystem::path("//srv/./claude//projects/")).root(), "/srv/claude/projects");
    EXPECT_EQ(ClaudeCodeAdapter(std::filesystem::path("relative")).root(), std::filesystem::current_path() / "relative");
}

TEST_F(ClaudeCodeAdapterTest, DiscoversSessionFilesAndTheirParents) {
    touch("-home-me-app/abc.jsonl");
    touch("-home-me-app/abc/subagents/agent-1.jsonl");
    touch("-home-me-app/abc/Subagents/agent-2.jsonl");
    touch("-home-me-app/abc/subagent/agent-3.jsonl");
    touch("other/abc.jsonl");
    touch("upper/x.JSONL");
    touch("upper/x.json");
    touch("upper/x.jsonl.bak");

    const auto descriptors = ClaudeCodeAdapter(root).discoverSessions();
    // The five ".jsonl" files and "x.JSONL" count, "x.json" and "x.jsonl.bak" do not. "abc.jsonl"
    // sorts before the contents of "abc/" because '.' precedes '/', and "Subagents" comes before
    // "subagent" and "subagents", which puts agent-1 at index 3.
    ASSERT_EQ(descriptors.size(), 6u);
    const auto& plain = descriptors[0];
    EXPECT_EQ(plain.path, root / "-home-me-app/abc.jsonl");
    EXPECT_EQ(plain.sourceSessionID, "abc");
    EXPECT_FALSE(plain.sourceParentSessionID);
    EXPECT_FALSE(plain.isSubagent);
    EXPECT_TRUE(plain.updatedAt);
    EXPECT_FALSE(plain.cwd || plain.agentTitle || plain.sourceGroupID || plain.originator || plain.historyMode);

    const auto& subagent = descriptors[3];
    EXPECT_EQ(subagent.sourceSessionID, "agent-1");
    // The parent is named by the folder that holds "subagents", here "abc".
    EXPECT_EQ(subagent.sourceParentSessionID, "abc");
    EXPECT_TRUE(subagent.isSubagent);
    EXPECT_FALSE(descriptors[1].isSubagent);  // "Subagents"
    EXPECT_FALSE(descriptors[2].isSubagent);  // "subagent"
    EXPECT_EQ(descriptors[4].path, root / "other/abc.jsonl");
    // The same identifier as descriptors[0]: equal file names in different project folders are
    // both reported, not merged.
    EXPECT_EQ(descriptors[4].sourceSessionID, "abc");
    EXPECT_EQ(descriptors[5].sourceSessionID, "x");
}

TEST_F(ClaudeCodeAdapterTest, SortsByCodePointsOfCanonicalForms) {
    touch("a/s.jsonl");
    touch("B/s.jsonl");
    touch("e\xCC\x81/s.jsonl");  // decomposed é sorts as U+00E9, after "f"
    touch("f/s.jsonl");
    // Sorting raw bytes would put the decomposed name before "f", since it starts with a plain
    // "e". The composed form serves for comparison; the returned path keeps the bytes found on
    // disk.
    EXPECT_EQ(discoveredPaths(), (std::vector<std::string>{"B/s.jsonl", "a/s.jsonl", "f/s.jsonl", "e\xCC\x81/s.jsonl"}));
}

TEST_F(ClaudeCodeAdapterTest, SkipsHiddenLinkedUnreadableAndNonFileEntries) {
    touch("p/kept.jsonl");
    touch(".hidden/a.jsonl");
    touch("p/.b.jsonl");
    touch("p/bad\xFFname.jsonl");
    touch("bad\xFF/c.jsonl");
    // A folder with a session file's name is not a session, but it is still searched for files
    // inside.
    std::filesystem::create_directories(root / "p/folder.jsonl");
    touch("p/folder.jsonl/inner.jsonl");
    ASSERT_EQ(mkfifo((root / "p/pipe.jsonl").c_str(), 0600), 0);
    // If linked folders were entered, the files of "p" would be reported a second time under
    // "linked/". A link to a regular file is accepted, as link.jsonl shows.
    std::filesystem::create_directory_symlink(root / "p", root / "linked");
    std::filesystem::create_symlink(root / "p/kept.jsonl", root / "link.jsonl");
    std::filesystem::create_symlink(root / "p/missing.jsonl", root / "dangling.jsonl");

    EXPECT_EQ(discoveredPaths(), (std::vector<std::string>{"link.jsonl", "p/folder.jsonl/inner.jsonl", "p/kept.jsonl"}));

    // The superuser can list a folder whatever its permissions, so the check would fail when run
    // as root.
    if (geteuid() != 0) {
        touch("locked/d.jsonl");
        std::filesystem::permissions(root / "locked", std::filesystem::perms::none);
        EXPECT_EQ(discoveredPaths().size(), 3u);
        // Access is given back so that the folder's contents can be removed again.
        std::filesystem::permissions(root / "locked", std::filesystem::perms::owner_all);
    }
}

// An import tells an unchanged file by these attributes without looking at it again: they must
// be what a look would give, a linked file's its target's.
TEST_F(ClaudeCodeAdapterTest, AFoundFileCarriesTheAttributesALookAtItGives) {
    writeFile(root / "p/s.jsonl", std::string(1000, 'x') + "\n");
    std::filesystem::create_symlink(root / "p/s.jsonl", root / "link.jsonl");
    const auto descriptors = ClaudeCodeAdapter(root).discoverSessions();
    ASSERT_EQ(descriptors.size(), 2u);
    for (const auto& descriptor : descriptors) {
        ASSERT_TRUE(descriptor.foundAttributes.has_value()) << descriptor.path;
        EXPECT_EQ(descriptor.foundAttributes, regularFileAttributes(descriptor.path)) << descriptor.path;
        // 1000 characters and the newline. For link.jsonl this also rules out the size of the link
        // itself.
        EXPECT_EQ(descriptor.foundAttributes->size, 1001);
    }
}

TEST_F(ClaudeCodeAdapterTest, MissingRootOrAFileAsRootGivesNothing) {
    EXPECT_TRUE(ClaudeCodeAdapter(root).discoverSessions().empty());
    writeFile(root, "not a folder");
    EXPECT_TRUE(ClaudeCodeAdapter(root).discoverSessions().empty());
}

TEST_F(ClaudeCodeAdapterTest, ALinkedRootIsFollowed) {
    touch("p/s.jsonl");
    std::filesystem::create_directory_symlink(root, folder / "alias");
    const auto descriptors = ClaudeCodeAdapter(folder / "alias").discoverSessions();
    ASSERT_EQ(descriptors.size(), 1u);
    // The path keeps the alias it was reached by and is not resolved to the real folder.
    EXPECT_EQ(descriptors[0].path, folder / "alias/p/s.jsonl");
}

}  // namespace
}  // namespace vellowstrand
