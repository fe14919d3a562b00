/*
 * Runs single indexing passes to completion over scripted fake sources and then compares what each
 * pass left behind. A test adds its sources, gives them a detected flag or a discover function,
 * and stores sessions up front where the case needs them. The pass walks the sources in the order
 * they were added. Its results are read back from the status updates it reported, the rows it
 * wrote to the archive and the log of imports that ran. Everything is checked after run() returns,
 * so no test here has to wait.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "ingest/IndexingPass.hpp"
#include "ingest/IndexingTestSupport.hpp"

namespace vellowstrand {
namespace {

using namespace testing;
using State = SourceIndexState;

// GoogleTest builds a new fixture for each test, so no rows, updates or sources carry over from
// one to the next.
class IndexingPassTest : public ::testing::Test {
protected:
    // The returned reference stays valid while further sources are added: when the vector grows it
    // moves the unique_ptrs, not the FakeSource objects they own.
    FakeSource& addSource(SourceKind kind) {
        sources.push_back(std::make_unique<FakeSource>(kind));
        return static_cast<FakeSource&>(*sources.back());
    }

    // An import that logs its name and then fails with `failure`, when one is given.
    std::function<void()> import(const std::string& name, std::optional<std::string> failure = std::nullopt) {
        // Name and failure are captured by value because the closure runs during the pass, long
        // after this call's arguments are gone. The name is logged before the throw, so a failed
        // import still shows up in `imported`.
        return [this, name, failure] {
            imported.push_back(name);
            if (failure) {
                throw std::runtime_error(*failure);
            }
        };
    }

    // Makes a new pass for every call and discards it afterwards. Tests that need a stop token or
    // changedArchive() build their own IndexingPass.
    void runPass() { IndexingPass(*archive.writer, status.handler()).run(sources); }

    // One string per row, such as `codex|codex|1|ready|NULL`. Without COALESCE a null last_error
    // would turn the whole concatenation into NULL. Sorting by id makes the result independent of
    // the order in which rows were written.
    std::vector<std::string> sourceRows() {
        return archive.column(
            "SELECT id || '|' || kind || '|' || detected || '|' || status || '|' || COALESCE(last_error, 'NULL') "
            "FROM sources ORDER BY id");
    }

    // Declared first and so destroyed last, after the sources whose closures may refer to it.
    TestArchive archive;
    StatusLog status;
    std::vector<std::unique_ptr<IndexingSource>> sources;
    std::vector<std::string> imported;
};

// One source for each way a pass can go: not detected, all imports fine, discovery throwing, and
// some imports failing. An undetected source gets a single update with no indexing state before
// it, and a discovery that throws does not keep the next source from running.
TEST_F(IndexingPassTest, EachSourceIsRecordedAndReportedInPassOrder) {
    addSource(SourceKind::claudeCode).detected = false;
    addSource(SourceKind::codex).discover = [this] {
        return SessionDiscovery{{import("codex-1"), import("codex-2")}, {}, {}};
    };
    addSource(SourceKind::geminiCLI).discover = []() -> SessionDiscovery {
        throw std::runtime_error("The folder “tmp” couldn’t be read.");
    };
    // b and d fail out of four, so the outcome is a count of 2 rather than either message. The
    // reported update and the stored row word that count differently.
    addSource(SourceKind::openCode).discover = [this] {
        return SessionDiscovery{{import("a"), import("b", "export timed out"), import("c"), import("d", "bad JSON")},
                                {"a", "b", "c", "d"},
                                {}};
    };

    runPass();

    EXPECT_EQ(status.updates(), (std::vector<SourceStatusUpdate>{
                                    {SourceKind::claudeCode, State::notDetected, std::nullopt},
                                    {SourceKind::codex, State::indexing, std::nullopt},
                                    {SourceKind::codex, State::ready, std::nullopt},
                                    {SourceKind::geminiCLI, State::indexing, std::nullopt},
                                    {SourceKind::geminiCLI, State::degraded, "The folder “tmp” couldn’t be read."},
                                    {SourceKind::openCode, State::indexing, std::nullopt},
                                    {SourceKind::openCode, State::degraded, "2 exports failed"},
                                }));
    EXPECT_EQ(sourceRows(), (std::vector<std::string>{
                                "claude-code|claude-code|0|not_detected|NULL",
                                "codex|codex|1|ready|NULL",
                                "gemini-cli|gemini-cli|1|degraded|The folder “tmp” couldn’t be read.",
                                "opencode|opencode|1|degraded|2 OpenCode exports failed",
                            }));
    EXPECT_EQ(imported, (std::vector<std::string>{"codex-1", "codex-2", "a", "b", "c", "d"}));
}

// Outside OpenCode the message kept is that of the first failed import: 3 and 4 both fail, and
// "first failure" is what gets reported and stored.
TEST_F(IndexingPassTest, FailingSessionFileDoesNotKeepLaterFilesOut) {
    // No file is ever created at this path, so the pass has a missing file to flag even though two
    // of its imports fail.
    archive.insertSession("vanished", "claude-code", (archive.folder / "vanished.jsonl").string());
    addSource(SourceKind::claudeCode).discover = [this] {
        return SessionDiscovery{
            {import("1"), import("2"), import("3", "first failure"), import("4", "second failure"), import("5")}, {}, {}};
    };

    runPass();

    EXPECT_EQ(imported, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(status.updates(), (std::vector<SourceStatusUpdate>{
                                    {SourceKind::claudeCode, State::indexing, std::nullopt},
                                    {SourceKind::claudeCode, State::degraded, "first failure"},
                                }));
    EXPECT_EQ(sourceRows(), std::vector<std::string>{"claude-code|claude-code|1|degraded|first failure"});
    // Whether a file still exists does not depend on another file's import.
    EXPECT_EQ(archive.goneFlag("vanished"), "1");
}

TEST_F(IndexingPassTest, APassSaysWhetherItsImportsOrReconciliationChangedTheArchive) {
    const auto gone = (archive.folder / "gone.jsonl").string();
    bool importWrites = false;
    addSource(SourceKind::claudeCode).discover = [&] {
        // Reads importWrites by reference when it runs, so the same source imports nothing in the
        // first three passes and writes a session in the fourth.
        return SessionDiscovery{{[&] {
                                    if (importWrites) {
                                        archive.insertSession("new", "claude-code", gone + ".new");
                                    }
                                }},
                                {},
                                {}};
    };
    addSource(SourceKind::openCode).discover = [] { return SessionDiscovery{{}, {}, {}}; };
    // The answer is read from the same pass object that ran, and a new object per call keeps one
    // run's result out of the next.
    const auto passChanged = [&] {
        IndexingPass pass(*archive.writer, status.handler());
        pass.run(sources);
        return pass.changedArchive();
    };

    // Status rows alone are no change.
    EXPECT_FALSE(passChanged());
    // A stored file that has gone gets its flag once.
    archive.insertSession("stored", "claude-code", gone);
    EXPECT_TRUE(passChanged());
    EXPECT_FALSE(passChanged());
    importWrites = true;
    EXPECT_TRUE(passChanged());
}

// A path counts as present if anything exists there, even a folder. The codex file is missing too,
// but its source is not detected, so its session keeps flag 0.
TEST_F(IndexingPassTest, UndetectedSourceKeepsItsSessionsAndDetectedOneMarksMissingFiles) {
    const auto present = archive.folder / "present.jsonl";
    writeFile(present, "{}\n");
    archive.insertSession("claude-present", "claude-code", present.string());
    archive.insertSession("claude-missing", "claude-code", (archive.folder / "missing.jsonl").string());
    archive.insertSession("claude-folder", "claude-code", archive.folder.path().string());
    archive.insertSession("codex-missing", "codex", (archive.folder / "rollout.jsonl").string());
    addSource(SourceKind::claudeCode);
    addSource(SourceKind::codex).detected = false;

    runPass();

    EXPECT_EQ(archive.goneFlag("claude-present"), "0");
    EXPECT_EQ(archive.goneFlag("claude-missing"), "1");
    EXPECT_EQ(archive.goneFlag("claude-folder"), "0");
    EXPECT_EQ(archive.goneFlag("codex-missing"), "0");
    EXPECT_EQ(status.updates().back(), (SourceStatusUpdate{SourceKind::codex, State::notDetected, std::nullopt}));
}

// With the table dropped, no status row can be written. The undetected source still reports its
// plain state, while the detected one degrades with the SQLite message before discovery or an
// indexing update.
TEST_F(IndexingPassTest, FailingStatusRowsStillReportEveryState) {
    archive.execute("DROP TABLE sources");
    addSource(SourceKind::claudeCode).detected = false;
    auto& codex = addSource(SourceKind::codex);

    runPass();

    EXPECT_EQ(status.updates(), (std::vector<SourceStatusUpdate>{
                                    {SourceKind::claudeCode, State::notDetected, std::nullopt},
                                    {SourceKind::codex, State::degraded,
                                     "SQLite statement preparation failed: no such table: sources"},
                                }));
    EXPECT_EQ(codex.discoveries(), 0);
}

// The stop is requested from inside the first import, which still finishes. The second import
// never starts, claudeCode gets no final state after indexing, and codex is not reported at all.
TEST_F(IndexingPassTest, StopEndsThePassBeforeTheNextSession) {
    std::stop_source stop;
    addSource(SourceKind::claudeCode).discover = [&] {
        return SessionDiscovery{{[&] {
                                     imported.push_back("1");
                                     stop.request_stop();
                                 },
                                 import("2")},
                                {},
                                {}};
    };
    addSource(SourceKind::codex);

    IndexingPass(*archive.writer, status.handler(), stop.get_token()).run(sources);

    EXPECT_EQ(imported, std::vector<std::string>{"1"});
    EXPECT_EQ(status.updates(), (std::vector<SourceStatusUpdate>{{SourceKind::claudeCode, State::indexing, std::nullopt}}));
}

struct OpenCodeListingCase {
    std::string name;
    // Ids the source says exist; they may include one the archive has no session for.
    std::set<std::string> listed;
    // Set when the listing is incomplete, in which case an absent id proves nothing.
    std::optional<std::string> listingFailure;
    std::vector<std::string> expectedFlags;  // sessions a, b, c
    SourceStatusUpdate expectedOutcome;

    // GoogleTest finds this by argument-dependent lookup and prints the case name instead of the
    // struct's raw bytes.
    friend void PrintTo(const OpenCodeListingCase& scenario, std::ostream* stream) { *stream << scenario.name; }
};

// WithParamInterface adds the parameter to a fixture that already derives from Test; TestWithParam
// would bring in a second Test base.
class OpenCodeReconciliationCases : public IndexingPassTest,
                                    public ::testing::WithParamInterface<OpenCodeListingCase> {};

TEST_P(OpenCodeReconciliationCases, ListingDecidesWhichSessionsAreGone) {
    const auto& scenario = GetParam();
    // The OpenCode sessions have empty paths, so the listing alone decides their flags. c starts
    // out marked as gone, to show that being listed again clears the mark.
    archive.insertSession("a", "opencode", "");
    archive.insertSession("b", "opencode", "");
    archive.insertSession("c", "opencode", "", true);
    // Its file does not exist, but claudeCode is not among this pass's sources, so the flag must
    // stay 0.
    archive.insertSession("claude", "claude-code", "/nowhere/claude.jsonl");
    addSource(SourceKind::openCode).discover = [&] { return SessionDiscovery{{}, scenario.listed, scenario.listingFailure}; };

    runPass();

    EXPECT_EQ(archive.column("SELECT is_deleted_at_source FROM sessions WHERE source='opencode' ORDER BY id"),
              scenario.expectedFlags);
    EXPECT_EQ(archive.goneFlag("claude"), "0");
    EXPECT_EQ(status.updates().back(), scenario.expectedOutcome);
}

// In CompleteListing b is absent and goes to 1, c is listed and returns to 0, and "unstored" adds
// no row. An empty listing without a failure is taken at its word, so all three become 1. The
// closing lambda turns each case name into a test name suffix, so names must be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Listings, OpenCodeReconciliationCases,
    ::testing::Values(
        OpenCodeListingCase{"CompleteListing", {"a", "c", "unstored"}, std::nullopt, {"0", "1", "0"},
                            {SourceKind::openCode, State::ready, std::nullopt}},
        OpenCodeListingCase{"EmptyListing", {}, std::nullopt, {"1", "1", "1"},
                            {SourceKind::openCode, State::ready, std::nullopt}},
        // Sessions of the project whose listing failed may well exist: none is marked gone.
        OpenCodeListingCase{"PartlyFailedListing", {"a", "c"}, "The operation timed out.", {"0", "0", "0"},
                            {SourceKind::openCode, State::degraded, "The operation timed out."}}),
    [](const auto& testInfo) { return testInfo.param.name; });

}  // namespace
}  // namespace vellowstrand
