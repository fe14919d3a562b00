/*
 * Checks how project and session listings are decoded and how OpenCodeAdapter joins the sessions
 * of several projects into one listing. The decoding tests pass JSON text straight to
 * decodeListing. The others give a FakeOpenCode its answers per project folder, call list() and
 * then look at the merged sessions, the complete flag and the kept failure. The adapter first asks
 * for the projects and then for the sessions in each usable folder, and the fake's record of runs
 * shows how often the tool was started.
 */
#include <gtest/gtest.h>

#include "sources/FakeOpenCode.hpp"
#include "sources/OpenCodeAdapter.hpp"
#include "sources/OpenCodeCommandError.hpp"

namespace vellowstrand {
namespace {

using nlohmann::json;
using testing::FakeOpenCode;

// Reduces a listing to its ids, so that one comparison covers both which sessions are present and
// their order.
std::vector<std::string> idsOf(const std::vector<OpenCodeSessionDescriptor>& sessions) {
    std::vector<std::string> ids;
    for (const auto& session : sessions) {
        ids.push_back(session.id);
    }
    return ids;
}

OpenCodeTime seconds(std::int64_t count) { return OpenCodeTime(std::chrono::seconds(count)); }

class OpenCodeAdapterTest : public ::testing::Test {
protected:
    OpenCodeSessionListing list() { return OpenCodeAdapter(fake.client()).listSessions(); }

    // Must stay above alpha and beta: members are initialised in order of declaration, and both
    // folders are made through the fake.
    FakeOpenCode fake;
    std::filesystem::path alpha = fake.makeProject("alpha");
    std::filesystem::path beta = fake.makeProject("beta");
};

TEST_F(OpenCodeAdapterTest, ProjectListingKeepsEachExistingAbsoluteWorktreeOnce) {
    // The first valid record for a folder wins, so d is dropped as a repeat of alpha. A record
    // with a missing or numeric id does not claim its folder: b still gets beta and f still gets
    // the root. Relative, vanished and non-string worktrees are left out.
    const json projects = {
        {{"id", "a"}, {"worktree", alpha.string()}},
        {{"worktree", beta.string()}},
        {{"id", "b"}, {"worktree", beta.string()}},
        {{"id", "c"}, {"worktree", "relative/path"}},
        {{"id", "d"}, {"worktree", alpha.string()}},
        {{"id", "e"}, {"worktree", (fake.folder() / "gone").string()}},
        {{"id", 7}, {"worktree", "/"}},
        {{"id", "f"}, {"worktree", "/"}},
        {{"id", "g"}, {"worktree", 42}},
    };
    EXPECT_EQ(OpenCodeProjectDescriptor::decodeListing(projects.dump()),
              (std::vector<OpenCodeProjectDescriptor>{{"a", alpha.string()}, {"b", beta.string()}, {"f", "/"}}));
}

TEST_F(OpenCodeAdapterTest, SessionListingKeepsSafeIdsWithTheirFacts) {
    // One bad id drops only its own record. The id of 257 characters is one over the longest
    // accepted length. Besides overlong ones, ids that are empty, contain a slash or a space,
    // start with a dash or consist of two dots are refused.
    const json sessions = {
        {{"id", "ses_a"}, {"title", "A"}, {"directory", "/x"}, {"created", 1700000000}, {"updated", 1700000000123}},
        {{"id", "ses_b"}, {"title", 3}},
        {{"id", "ses_c"}, {"directory", "relative"}, {"updated", "1700000000"}, {"created", nullptr}},
        {{"id", "ses_d"}, {"updated", 10000000000}, {"created", 1.5}},
        {{"id", "a/b"}}, {{"id", "a b"}}, {{"id", std::string(257, 'a')}}, {{"id", ""}}, {{"id", "-x"}},
        {{"id", ".."}}, {{"id", 42}}, json::object(),
    };
    const auto listed = OpenCodeSessionDescriptor::decodeListing(sessions.dump(), "/project");
    ASSERT_EQ(idsOf(listed), (std::vector<std::string>{"ses_a", "ses_b", "ses_c", "ses_d"}));
    // Times may come in seconds or milliseconds and are told apart by size: 1700000000 is read as
    // seconds, 1700000000123 as milliseconds.
    EXPECT_EQ(listed[0], (OpenCodeSessionDescriptor{"ses_a", "A", "/x", seconds(1700000000),
                                                    OpenCodeTime(std::chrono::milliseconds(1700000000123))}));
    // A title that is not a string counts as absent, and a missing directory is filled with the
    // project's.
    EXPECT_EQ(listed[1], (OpenCodeSessionDescriptor{"ses_b", std::nullopt, "/project", std::nullopt, std::nullopt}));
    // A directory named by the session is kept even when it is relative. Times given as a string
    // or as null are treated as missing.
    EXPECT_EQ(listed[2], (OpenCodeSessionDescriptor{"ses_c", std::nullopt, "relative", std::nullopt, std::nullopt}));
    // Ten thousand million still counts as seconds, so the switch to milliseconds lies above it.
    // The fractional 1.5 beside it keeps its half second and becomes 1500 ms.
    EXPECT_EQ(listed[3].updatedAt, seconds(10000000000));
    EXPECT_EQ(listed[3].createdAt, OpenCodeTime(std::chrono::milliseconds(1500)));

    EXPECT_FALSE(OpenCodeSessionDescriptor::decodeListing(sessions.dump(), std::nullopt)[1].directory);
}

TEST_F(OpenCodeAdapterTest, ListingsThatAreNotArraysOfObjectsAreInvalidJSON) {
    // An element that is not an object spoils the whole listing, whereas an object without an id,
    // as in the test above, only drops itself. Text after a complete array is refused too.
    for (const std::string output : {"", "not json", "{}", "[1]", R"([{"id":"a"}, "b"])", R"([{"id":"a"}] [])"}) {
        SCOPED_TRACE(output);
        try {
            OpenCodeSessionDescriptor::decodeListing(output, std::nullopt);
            // Reached only when nothing was thrown. It records the failure without throwing, so
            // the loop goes on to the next output.
            ADD_FAILURE() << "decoded";
        } catch (const OpenCodeCommandError& error) {
            EXPECT_EQ(error.description(), "OpenCode returned an invalid JSON snapshot");
        }
        EXPECT_THROW(OpenCodeProjectDescriptor::decodeListing(output), OpenCodeCommandError);
    }
}

TEST_F(OpenCodeAdapterTest, SessionsOfEveryProjectAreMergedNewestFirst) {
    fake.setProjects({{{"id", "a"}, {"worktree", alpha.string()}},
                      {{"id", "b"}, {"worktree", beta.string()}},
                      {{"id", "again"}, {"worktree", alpha.string()}}});
    // The newer copy of a session wins: s1 comes from beta because 200 is later than 100. The two
    // copies of s2 are equally new, and the one from the project listed first stays.
    fake.setSessions("alpha", {{{"id", "s1"}, {"updated", 100}, {"title", "alpha s1"}},
                               {{"id", "s2"}, {"updated", 300000000}, {"title", "alpha s2"}},
                               {{"id", "s4"}}});
    fake.setSessions("beta", {{{"id", "s1"}, {"updated", 200}, {"title", "beta s1"}},
                              {{"id", "s2"}, {"updated", 300000000}, {"title", "beta s2"}},
                              {{"id", "s3"}, {"updated", 250000000000}}});
    const auto listing = list();
    EXPECT_TRUE(listing.complete);
    EXPECT_FALSE(listing.failure);
    // The 250000000000 of s3 is in milliseconds, that is 250000000 seconds, which puts it behind
    // s2 and ahead of s1. Without a time, s4 goes last.
    EXPECT_EQ(idsOf(listing.sessions), (std::vector<std::string>{"s2", "s3", "s1", "s4"}));
    EXPECT_EQ(listing.sessions[0].title, "alpha s2");
    EXPECT_EQ(listing.sessions[0].directory, alpha.string());
    EXPECT_EQ(listing.sessions[2].title, "beta s1");
    EXPECT_EQ(listing.sessions[2].directory, beta.string());
    // One run for the projects and one for each distinct folder. The repeated alpha project causes
    // no further run.
    EXPECT_EQ(fake.runs().size(), 3u);
}

TEST_F(OpenCodeAdapterTest, WithoutProjectsTheToolIsAskedOnceHere) {
    fake.setSessions("default", {{{"id", "s1"}}});
    struct Case {
        std::string name;
        std::string scrapMode;
        bool complete;
    };
    // Both cases end in a single listing from the current directory. They differ in the outcome:
    // having no usable project is still a complete answer, but a failed project listing is not,
    // even though sessions were found.
    for (const Case& testCase : {Case{"no usable project", "", true}, Case{"project listing failed", "fail:3", false}}) {
        SCOPED_TRACE(testCase.name);
        fake.setProjects({{{"id", "gone"}, {"worktree", (fake.folder() / "gone").string()}}});
        fake.setMode("SCRAP", testCase.scrapMode);
        // The fake's record carries over from one case to the next, so the runs are counted from
        // here.
        const auto runsBefore = fake.runs().size();
        const auto listing = list();
        EXPECT_EQ(idsOf(listing.sessions), std::vector<std::string>{"s1"});
        // No project directory was passed on, so there is nothing to fill in for the missing one.
        EXPECT_FALSE(listing.sessions[0].directory);
        EXPECT_EQ(listing.complete, testCase.complete);
        EXPECT_EQ(listing.failure,
                  testCase.complete ? std::nullopt : std::optional<std::string>("OpenCode command failed with status 3"));
        ASSERT_EQ(fake.runs().size(), runsBefore + 2);
        EXPECT_EQ(fake.runs().back(), std::filesystem::current_path().string() + "\tsession list --format json");
    }
}

TEST_F(OpenCodeAdapterTest, AFailedProjectListingMakesTheListingIncomplete) {
    fake.setProjects({{{"id", "a"}, {"worktree", alpha.string()}}, {{"id", "b"}, {"worktree", beta.string()}}});
    fake.setSessions("alpha", {{{"id", "s1"}}});
    // Only beta fails. The sessions of alpha must still be returned, with the failure reported
    // beside them instead of thrown.
    fake.setMode("LIST", "fail:5", "beta");
    const auto listing = list();
    EXPECT_EQ(idsOf(listing.sessions), std::vector<std::string>{"s1"});
    EXPECT_FALSE(listing.complete);
    EXPECT_EQ(listing.failure, "OpenCode command failed with status 5");
}

TEST_F(OpenCodeAdapterTest, NothingFoundThrowsTheFirstFailureAndNoSessionsAnywhereIsNoError) {
    fake.setProjects({{{"id", "a"}, {"worktree", alpha.string()}}, {{"id", "b"}, {"worktree", beta.string()}}});
    fake.setSessions("alpha", json::array());
    fake.setSessions("beta", json::array());
    const auto empty = list();
    EXPECT_TRUE(empty.sessions.empty());
    // Projects that answer with empty listings are a valid result, not an error. Only the failures
    // set up below turn an empty result into an exception.
    EXPECT_TRUE(empty.complete);

    fake.setMode("LIST", "fail:5", "beta");
    fake.setSessions("alpha", "not json");
    try {
        list();
        ADD_FAILURE() << "listed";
    } catch (const OpenCodeCommandError& error) {
        // Alpha's unreadable output is met before beta's exit status 5, and the first failure is
        // the one thrown.
        EXPECT_EQ(error.kind(), OpenCodeCommandError::Kind::invalidJSON);
    }
}

TEST_F(OpenCodeAdapterTest, WhenTheProjectsAndTheSessionsCannotBeListedTheSessionListingsFailureIsThrown) {
    fake.setMode("SCRAP", "fail:3");
    fake.setMode("LIST", "fail:5");
    try {
        list();
        ADD_FAILURE() << "listed";
    } catch (const OpenCodeCommandError& error) {
        // Status 5 comes from the session listing, and the earlier status 3 gives way to it. When
        // the session listing succeeds, as in the test without projects, status 3 is reported in
        // the failure field instead.
        EXPECT_EQ(error.description(), "OpenCode command failed with status 5");
    }
}

}  // namespace
}  // namespace vellowstrand
