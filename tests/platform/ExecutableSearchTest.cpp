/*
 * Checks how ExecutableSearch::inPath walks PATH, using a temporary tree of candidates that share
 * a name but differ in kind and permissions. An entry counts only if it is absolute and holds an
 * executable regular file, and an earlier entry wins over a later one. The working directory is
 * state of the whole process, so the first test saves it and puts it back.
 */
#include <gtest/gtest.h>

#include "platform/ExecutableSearch.hpp"
#include "support/TestSupport.hpp"

namespace vellowstrand {
namespace {

using testing::ScopedEnvironment;
using testing::TemporaryDirectory;

void writeProgram(const std::filesystem::path& path, std::filesystem::perms permissions) {
    testing::writeFile(path, "#!/bin/sh\n");
    std::filesystem::permissions(path, permissions);
}

TEST(ExecutableSearchTest, TakesTheFirstExecutableRegularFileOfAnAbsoluteEntry) {
    TemporaryDirectory folder;
    writeProgram(folder / "plain/tool", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::filesystem::create_directories(folder / "directory/tool");
    writeProgram(folder / "first/tool", std::filesystem::perms::owner_all);
    writeProgram(folder / "second/tool", std::filesystem::perms::owner_all);
    // The relative entry would find the first one too, from the working directory.
    const auto previousDirectory = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    // The first four entries must be passed over: an empty one, the relative first, a file without
    // execute permission and a directory named tool. That leaves second ahead of first.
    const std::string path = ":first:" + (folder / "plain").string() + ":" + (folder / "directory").string() + ":" +
                             (folder / "second").string() + ":" + (folder / "first").string();
    ScopedEnvironment searchPath("PATH", path.c_str());

    EXPECT_EQ(ExecutableSearch::inPath("tool"), folder / "second/tool");
    // A name that is empty or holds a slash finds nothing, even when it leads to a real program.
    for (const std::string& name : {std::string("missing"), std::string(), std::string("second/tool"),
                                    (folder / "first/tool").string()}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ExecutableSearch::inPath(name), std::nullopt);
    }
    // Asked afresh: a program removed is no longer found.
    std::filesystem::remove(folder / "second/tool");
    EXPECT_EQ(ExecutableSearch::inPath("tool"), folder / "first/tool");
    // Leave the folder before its destructor runs; a failed EXPECT above does not return, so this
    // is still reached.
    std::filesystem::current_path(previousDirectory);
}

TEST(ExecutableSearchTest, WithoutPathUsesTheSystemDefault) {
    ScopedEnvironment noPath("PATH", nullptr);
    const auto shell = ExecutableSearch::inPath("sh");
    ASSERT_TRUE(shell.has_value());
    EXPECT_EQ(shell->filename(), "sh");
}

}  // namespace
}  // namespace vellowstrand
