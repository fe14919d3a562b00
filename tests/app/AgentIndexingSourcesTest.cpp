/*
 * Builds the indexing sources over temporary folders and a fake OpenCode tool and checks what they
 * detect, watch, import and report. The three file sources come from the fixture and are asked
 * directly, while the OpenCode sources go through whole passes that write to the fixture's
 * archive. A pass tells a status log how it went, so the tests read the last update there and then
 * query the archive for the rows behind it. The last tests hang one command of the tool and
 * destroy the coordinator meanwhile, to show that a stop does not wait for the tool.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <future>
#include <thread>

#include "app/AgentIndexingSources.hpp"
#include "ingest/IndexingCoordinator.hpp"
#include "ingest/IndexingPass.hpp"
#include "ingest/IndexingTestSupport.hpp"
#include "sources/FakeOpenCode.hpp"
#include "support/ProcessGroups.hpp"

namespace vellowstrand {
namespace {

using namespace testing;

// The roots are just paths inside the archive's temporary folder. Nothing here creates them, so a
// test starts with no agent present and makes the folders it needs.
class AgentIndexingSourcesTest : public ::testing::Test {
protected:
    // Builds new sources over the shared writer. The tests pick them by position: 0 is Claude
    // Code, 1 is Codex and 2 is Gemini CLI, so a new source belongs at the end.
    std::vector<std::unique_ptr<IndexingSource>> sources() {
        std::vector<std::unique_ptr<IndexingSource>> all;
        all.push_back(makeClaudeCodeIndexingSource(ClaudeCodeAdapter(claudeRoot), ClaudeCodeImporter(archive.writer)));
        all.push_back(makeCodexIndexingSource(CodexAdapter(codexRoot), CodexImporter(archive.writer)));
        all.push_back(makeGeminiCLIIndexingSource(GeminiCLIAdapter(geminiRoot), GeminiCLIImporter(archive.writer)));
        return all;
    }

    // Asks freshly built sources every time, so an answer reflects the folders as they are now and
    // not something a source remembered from an earlier call.
    std::vector<bool> detections() {
        std::vector<bool> detected;
        for (const auto& source : sources()) {
            detected.push_back(source->isDetected());
        }
        return detected;
    }

    // Must stay the first member: members are initialised in the order of their declaration, and
    // the three roots below are computed from its folder.
    TestArchive archive;
    std::filesystem::path claudeRoot = archive.folder / "claude" / "projects";
    std::filesystem::path codexRoot = archive.folder / "codex";
    std::filesystem::path geminiRoot = archive.folder / "gemini" / "tmp";
};

TEST_F(AgentIndexingSourcesTest, FileSourcesWatchTheirRootsAndAreDetectedByTheirOwnRule) {
    const auto all = sources();
    std::vector<std::optional<std::filesystem::path>> roots;
    for (const auto& source : all) {
        roots.push_back(source->watchedRoot());
    }
    EXPECT_EQ(roots, (std::vector<std::optional<std::filesystem::path>>{claudeRoot, codexRoot, geminiRoot}));
    EXPECT_EQ(all[0]->kind(), SourceKind::claudeCode);
    EXPECT_EQ(all[1]->kind(), SourceKind::codex);
    EXPECT_EQ(all[2]->kind(), SourceKind::geminiCLI);

    // None of the roots exists on disk yet, although every source already names the one it would
    // watch.
    EXPECT_EQ(detections(), (std::vector<bool>{false, false, false}));
    // The path exists after this but is a regular file, so a check for mere existence would
    // wrongly count Claude Code as present.
    writeFile(claudeRoot, "a file is not a root");
    std::filesystem::create_directories(codexRoot);
    std::filesystem::create_directories(geminiRoot);
    // A Codex home without session folders is not Codex being used.
    EXPECT_EQ(detections(), (std::vector<bool>{false, false, true}));

    // The file has to go first, since create_directories fails where a regular file already has
    // the name.
    std::filesystem::remove(claudeRoot);
    std::filesystem::create_directories(claudeRoot);
    // One session folder is enough for Codex, even when it is the one for archived sessions.
    std::filesystem::create_directories(codexRoot / "archived_sessions");
    EXPECT_EQ(detections(), (std::vector<bool>{true, true, true}));
}

TEST_F(AgentIndexingSourcesTest, EveryDiscoveredSessionFileGetsAnImport) {
    writeFile(claudeRoot / "project" / "one.jsonl", "");
    writeFile(claudeRoot / "project" / "two.jsonl", "");
    writeFile(claudeRoot / "project" / "notes.txt", "");
    // The two .jsonl files count although they are empty, and notes.txt beside them does not:
    // three files, two imports.
    EXPECT_EQ(sources()[0]->discoverSessions({}).imports.size(), 2u);
}

TEST_F(AgentIndexingSourcesTest, OpenCodeWithoutItsToolIsNotDetectedAndNeverWatched) {
    // With neither an adapter nor an importer the source still exists and knows its kind, so the
    // application can show OpenCode as absent.
    const auto openCode = makeOpenCodeIndexingSource(std::nullopt, std::nullopt);
    EXPECT_EQ(openCode->kind(), SourceKind::openCode);
    EXPECT_FALSE(openCode->isDetected());
    EXPECT_FALSE(openCode->watchedRoot().has_value());
}

TEST_F(AgentIndexingSourcesTest, OpenCodeListingThatFailedInPartMarksNoUnlistedSessionGone) {
    FakeOpenCode fake;
    const auto alpha = fake.makeProject("alpha");
    const auto beta = fake.makeProject("beta");
    fake.setProjects({{{"id", "p1"}, {"worktree", alpha.string()}}, {{"id", "p2"}, {"worktree", beta.string()}}});
    fake.setSessions("alpha", {{{"id", "ses_a"}, {"title", "A"}, {"updated", 1700000000000}}});
    fake.setSessions("beta", nlohmann::json::array());
    // Listing now fails in beta alone. Alpha still answers with ses_a, which makes the pass's view
    // of the sessions incomplete rather than empty.
    fake.setMode("LIST", "fail:3", "beta");
    std::string listingFailure;
    try {
        // Runs the failing listing once by hand to learn the error's text, which the pass must
        // report word for word. If nothing were thrown the text would stay empty, and the
        // assertion after the pass would end the test.
        fake.client().listSessions(beta);
    } catch (const std::exception& error) {
        listingFailure = error.what();
    }
    archive.insertSession("a", "opencode", "", true);
    // Ties row a to the session that alpha lists. Row b gets no such tie, so it stands for a
    // session the listing does not mention.
    archive.execute("UPDATE sessions SET source_session_id = 'ses_a' WHERE id = 'a'");
    archive.insertSession("b", "opencode", "");
    std::vector<std::unique_ptr<IndexingSource>> openCode;
    const OpenCodeAdapter adapter(fake.client());
    openCode.push_back(makeOpenCodeIndexingSource(adapter, OpenCodeImporter(archive.writer, adapter)));
    StatusLog status;
    // Reads the log anew on each call, so the same name gives the result of the first pass and
    // later that of the second.
    const auto outcome = [&] { return status.updates().back(); };

    IndexingPass(*archive.writer, status.handler()).run(openCode);
    ASSERT_FALSE(listingFailure.empty());
    EXPECT_EQ(outcome(), (SourceStatusUpdate{SourceKind::openCode, SourceIndexState::degraded, listingFailure}));
    // Row a was listed. Row b was not, but beta's failure leaves open whether it still exists, so
    // it must keep its 0 as well.
    EXPECT_EQ(archive.goneFlag("a"), "0");
    EXPECT_EQ(archive.goneFlag("b"), "0");

    // Whole again: the unlisted session is gone, and the listed one has no export to import.
    fake.setMode("LIST", "");
    IndexingPass(*archive.writer, status.handler()).run(openCode);
    // The listing is complete now, so the state is degraded for another reason: the one export
    // that failed is that of ses_a.
    EXPECT_EQ(outcome(), (SourceStatusUpdate{SourceKind::openCode, SourceIndexState::degraded, "1 exports failed"}));
    EXPECT_EQ(archive.goneFlag("a"), "0");
    EXPECT_EQ(archive.goneFlag("b"), "1");
}

// An export of one user message holding `text`.
std::string exportWithText(const std::string& text) {
    // The braces decide the JSON's shape: a list of pairs becomes an object, and one more pair of
    // braces around it makes an array. So "parts" is an array holding one text part, as "messages"
    // below is an array holding this message.
    const nlohmann::json message = {
        {"info", {{"id", "m1"}, {"role", "user"}, {"time", {{"created", 1700000001000}}}}},
        {"parts", {{{"type", "text"}, {"text", text}}}}};
    return nlohmann::json{{"info", {{"title", "Big"}, {"time", {{"created", 1700000000000}, {"updated", 1700000000000}}}}},
                          {"messages", {message}}}
        .dump();
}

TEST_F(AgentIndexingSourcesTest, AFullArchiveIsOpenCodesStateNotItsExports) {
    FakeOpenCode fake;
    // Without projects the sessions come from the listing named "default", so the tests need no
    // project folders.
    fake.setProjects(nlohmann::json::array());
    fake.setSessions("default", {{{"id", "ses_a"}, {"title", "A"}, {"updated", 1700000000000}},
                                 {{"id", "ses_b"}, {"title", "B"}, {"updated", 1600000000000}}});
    // At 6000 bytes a text is longer than a page of SQLite's default size, 4096 bytes, so storing
    // it takes additional pages and runs into the limit set below.
    fake.setExport("ses_a", exportWithText(std::string(6000, 'a')));
    fake.setExport("ses_b", exportWithText(std::string(6000, 'b')));
    std::vector<std::unique_ptr<IndexingSource>> openCode;
    const OpenCodeAdapter adapter(fake.client());
    openCode.push_back(makeOpenCodeIndexingSource(adapter, OpenCodeImporter(archive.writer, adapter)));
    StatusLog status;
    // No page beyond those the archive has: the exports' long texts cannot be written.
    archive.execute("PRAGMA max_page_count = 1");

    IndexingPass(*archive.writer, status.handler()).run(openCode);
    const auto outcome = status.updates().back();
    EXPECT_EQ(outcome.state, SourceIndexState::degraded);
    // The detail is SQLite's own message for a full database. A count of failed exports would
    // blame the tool for what the archive could not take.
    EXPECT_THAT(outcome.detail.value_or(""), ::testing::HasSubstr("database or disk is full"));
    // The same text must also reach the sources table while the page limit is still in force.
    EXPECT_EQ(archive.column("SELECT last_error FROM sources WHERE id='opencode'"),
              std::vector<std::string>{outcome.detail.value_or("")});
    // Two listed sessions, two export runs: a write that failed does not make the pass fetch an
    // export again.
    EXPECT_EQ(fake.exportRuns().size(), 2u);

    // With room again the next pass brings both in.
    archive.execute("PRAGMA max_page_count = 1073741823");
    IndexingPass(*archive.writer, status.handler()).run(openCode);
    EXPECT_EQ(status.updates().back(), (SourceStatusUpdate{SourceKind::openCode, SourceIndexState::ready, std::nullopt}));
    EXPECT_EQ(archive.column("SELECT COUNT(*) FROM sessions"), std::vector<std::string>{"2"});
}

struct StopPhase {
    const char* command;    // the fake tool's command that never ends
    const char* arguments;  // how its run begins in the fake's log
    // GoogleTest finds this through the argument's type and uses it to print the parameter.
    // Without it a failure would show the struct's raw bytes.
    friend void PrintTo(const StopPhase& phase, std::ostream* stream) { *stream << phase.command; }
};

// Adds just the parameter interface, because the fixture already derives from ::testing::Test.
// TestWithParam would bring in that base a second time.
class StopDuringOpenCodeWork : public AgentIndexingSourcesTest, public ::testing::WithParamInterface<StopPhase> {};

// Quitting waits for the pass; a tool run that never ends must not keep it, in any phase.
TEST_P(StopDuringOpenCodeWork, EndsTheToolAndThePassAtOnce) {
    using namespace std::chrono_literals;
    FakeOpenCode fake;
    const auto alpha = fake.makeProject("alpha");
    const auto beta = fake.makeProject("beta");
    fake.setProjects({{{"id", "p1"}, {"worktree", alpha.string()}}, {{"id", "p2"}, {"worktree", beta.string()}}});
    fake.setSessions("default", {{{"id", "ses_a"}, {"title", "A"}, {"updated", 1700000000000}}});
    fake.setExport("ses_a", "{}");
    // Hangs the one command under test. The others still answer, so the pass gets through its
    // earlier steps and stops in this phase.
    fake.setMode(GetParam().command, "hang");
    // Only the stop can end the run: its time-outs lie far beyond the test's patience.
    auto patientLimits = FakeOpenCode::limits();
    patientLimits.listingTimeout = patientLimits.exportTimeout = 1h;
    const OpenCodeAdapter adapter(fake.client(patientLimits));
    std::vector<std::unique_ptr<IndexingSource>> openCode;
    openCode.push_back(makeOpenCodeIndexingSource(adapter, OpenCodeImporter(archive.writer, adapter)));
    StatusLog status;
    // Held by pointer so that the test can choose when, and on which thread, the coordinator is
    // destroyed.
    auto coordinator = std::make_unique<IndexingCoordinator>(archive.writer, std::move(openCode), status.handler());
    coordinator->start();

    // Polls every 20 ms for up to 30 s until the latest run is the hanging command, and returns
    // its process id, or 0 if that run never shows up. The counts of runs and pids must agree
    // first: a run logged before its pid would otherwise be paired with the pid of the run before
    // it.
    const auto hangingRun = [&] {
        for (auto waited = 0ms; waited < 30s; waited += 20ms) {
            const auto runs = fake.runs();
            if (!runs.empty() && runs.back().find(GetParam().arguments) != std::string::npos &&
                fake.pids().size() == runs.size()) {
                return fake.pids().back();
            }
            std::this_thread::sleep_for(20ms);
        }
        return pid_t{0};
    };
    const pid_t tool = hangingRun();
    ASSERT_NE(tool, 0) << "the hanging command never ran";
    // Counted while the tool hangs and before the stop begins, so any later run shows up as a
    // higher number.
    const auto runsAtStop = fake.runs().size();

    // Destroying the coordinator is the stop. It happens on another thread so that this one can
    // limit the wait, and the future is collected below before the captured coordinator goes out
    // of scope.
    auto stopping = std::async(std::launch::async, [&] { coordinator.reset(); });
    const bool stopped = stopping.wait_for(30s) == std::future_status::ready;
    // A negative id makes kill signal the whole process group, including children of the tool.
    // Without this, get() below would wait as long as the tool hangs, and the failure would never
    // be reported.
    if (!stopped) {
        ::kill(-tool, SIGKILL);  // lets the test end
    }
    stopping.get();
    EXPECT_TRUE(stopped) << "the stop waited for the tool";
    // A prompt return is not enough: the tool's process group must be gone too, or quitting would
    // leave processes behind.
    EXPECT_TRUE(testing::processGroupEnds(tool));
    EXPECT_EQ(fake.runs().size(), runsAtStop) << "the tool ran again after the stop";
    // Cut short by the stop, the pass says nothing about the source.
    EXPECT_EQ(status.updates().back(), (SourceStatusUpdate{SourceKind::openCode, SourceIndexState::indexing, std::nullopt}));
}

// The last argument names the tests after the command, as in
// Phases/StopDuringOpenCodeWork.EndsTheToolAndThePassAtOnce/SCRAP. GoogleTest needs these names to
// be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Phases, StopDuringOpenCodeWork,
                         ::testing::Values(StopPhase{"SCRAP", "\tdebug scrap"}, StopPhase{"LIST", "\tsession list"},
                                           StopPhase{"EXPORT", "\texport ses_a"}),
                         [](const auto& instance) { return std::string(instance.param.command); });

}  // namespace
}  // namespace vellowstrand
