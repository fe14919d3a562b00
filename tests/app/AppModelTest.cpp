/*
 * Drives the application model on temporary homes and archives, from start-up to the first
 * indexing pass and the passes after it. Start-up and passes finish in the background, so the
 * tests run the event loop until a signal was counted or a state was reached, and read the model
 * after that. Some tests index a home with four agents and look at the search list, others prepare
 * a broken or busy archive and check where start-up stops. A few skip the real passes and call the
 * model's handlers directly to see which updates reload the statistics.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <optional>
#include <string>

#include "app/AppModel.hpp"
#include "app/SearchWorkspace.hpp"
#include "store/DatabaseManager.hpp"
#include "store/DatabaseMigrations.hpp"
#include "store/SQLiteConnection.hpp"
#include "store/StoreTestRows.hpp"
#include "support/FixtureHome.hpp"
#include "support/QtWait.hpp"
#include "ui/Preferences.hpp"
#include "ui/ResumeTestSupport.hpp"

namespace vellowstrand {
namespace {

using testing::FixtureHome;
using testing::processEventsUntil;

// The sources whose first pass the tests wait for. One that is left out here would not be waited
// for.
constexpr SourceKind agents[] = {SourceKind::claudeCode, SourceKind::codex, SourceKind::geminiCLI,
                                 SourceKind::openCode};

// Without a path the model uses the archive of the current home, which is why tests with a
// FixtureHome pass none. Tests about a particular archive pass its path.
AppModel::Options unlaunched(std::filesystem::path databasePath = {}) {
    return AppModel::Options{.databasePath = std::move(databasePath), .launch = false};
}

// Every agent source has reported a final state of its first pass.
bool firstPassDone(const AppModel& model) {
    // A source without an entry has not reported yet and counts as unfinished, like one that is
    // still indexing. Ready, degraded and not detected all count as finished, so a failed source
    // does not keep a test waiting.
    for (const SourceKind source : agents) {
        const auto state = model.sourceStates().find(source);
        if (state == model.sourceStates().end() || state->second.state == SourceIndexState::indexing) {
            return false;
        }
    }
    return true;
}

// A migrated archive whose statistics cannot be read: the sessions table is gone.
void writeArchiveWithoutSessions(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    SQLiteConnection connection(path, SQLiteConnection::OpenMode::readWrite);
    // Migrates first and renames afterwards, so that start-up gets past its own migration and
    // fails at the statistics. The connection closes when the function returns, before a model
    // opens the file.
    migrateDatabase(connection);
    connection.execute("ALTER TABLE sessions RENAME TO sessions_elsewhere");
}

TEST(AppModelTest, StartUpOnAHomeWithAllFourAgentsIndexesAndListsTheRecentSessions) {
    FixtureHome home;
    // A tool output beyond 64 KiB is kept as its two 24 KiB edges.
    const std::string longOutput(70000, 'x');
    // Added before the model exists, so that the first pass already meets the long output. The
    // line belongs to a session the home already has, which keeps the number of sessions at four.
    testing::appendFile(home.path() / ".claude/projects/-work-atlas/0f8e2a57-1c3d-4b6e-9a21-5d7c8e9f0a1b.jsonl",
                        R"({"type":"user","uuid":"c9","sessionId":"0f8e2a57-1c3d-4b6e-9a21-5d7c8e9f0a1b",)"
                        R"("timestamp":"2026-03-07T14:06:00Z","message":{"role":"user","content":[)"
                        R"({"type":"tool_result","tool_use_id":"toolu_1","content":")" +
                            longOutput + "\"}]}}\n");
    AppModel model(unlaunched());
    // The text is there before start() is called, so a window shown early has something to say.
    EXPECT_EQ(model.statusMessage(), "Preparing local index\u2026");
    EXPECT_FALSE(model.isReady());
    // Has to exist before start(), because a spy counts just the signals sent after it was made.
    QSignalSpy finished(&model, &AppModel::startupFinished);

    model.start();
    // Starting twice must do the work once. The count of finished signals further down shows it.
    model.start();
    ASSERT_TRUE(processEventsUntil([&] { return finished.count() > 0; }));
    EXPECT_EQ(model.statusMessage(), "Indexed");
    EXPECT_EQ(model.startupError(), std::nullopt);
    EXPECT_TRUE(model.isReady());
    EXPECT_TRUE(model.hasOpenCode());
    ASSERT_NE(model.searchWorkspace(), nullptr);
    EXPECT_FALSE(model.searchWorkspace()->resumeService().isLaunching());

    // Start-up ends before the first pass does, so the message above can say "Indexed" while
    // sources are still at work. This waits for the sources themselves.
    ASSERT_TRUE(processEventsUntil([&] { return firstPassDone(model); }));
    // The statistics are reloaded separately from the status updates and may arrive later, so the
    // count needs a wait of its own.
    ASSERT_TRUE(processEventsUntil([&] { return model.statistics().sessionCount == 4; }));
    for (const SourceOverview& overview : model.sourceOverviews()) {
        EXPECT_EQ(overview.state, SourceIndexState::ready) << rawValue(overview.source);
        EXPECT_EQ(overview.sessionCount, 1) << rawValue(overview.source);
    }
    EXPECT_EQ(finished.count(), 1) << "the second start returned at once";

    SearchViewModel& search = model.searchWorkspace()->viewModel();
    // A delay of zero starts the search without the pause that typing would get.
    search.scheduleSearch(std::chrono::nanoseconds::zero());
    ASSERT_TRUE(processEventsUntil([&] { return search.results().size() == 4; }));
    EXPECT_EQ(search.results().front().title,
              "The login page times out on slow networks. Can you find where the request timeout is set?")
        << "newest first";
    EXPECT_EQ(search.results().back().title, "Explain what the cache layer in the settings service does.");
    // Nobody has chosen a session yet, so the selection falls on the first one in the list.
    EXPECT_EQ(search.selectedSessionID(), search.results().front().sessionID);

    // A second, read-only connection looks at the stored rows while the model still has the
    // archive open.
    SQLiteConnection archive(home.databasePath(), SQLiteConnection::OpenMode::readOnly);
    const auto lengths = testing::textColumn(archive, "SELECT length(content) FROM blocks WHERE truncated=1");
    ASSERT_EQ(lengths.size(), 1u);
    // The two edges take 2 * 24576 = 49152 characters. The allowance of less than 100 more leaves
    // room for a short text between them, while the full output of 70000 would fail.
    EXPECT_GE(std::stoi(lengths[0]), 2 * 24576);
    EXPECT_LT(std::stoi(lengths[0]), 2 * 24576 + 100);
}

// The list is first searched before anything is imported; it fills as the first pass imports,
// and follows later passes, without anyone typing and keeping the query and the selection.
TEST(AppModelTest, TheListFollowsEveryPassThatChangesTheArchive) {
    FixtureHome home;
    AppModel model(unlaunched());
    model.start();
    // The workspace appears in the course of start-up, so it is null right after start().
    ASSERT_TRUE(processEventsUntil([&] { return model.searchWorkspace() != nullptr; }));
    SearchViewModel& search = model.searchWorkspace()->viewModel();
    // Chosen once no search is in flight: the answer of one scheduled before would restore the
    // selection it was scheduled with (a busy machine leaves the first pass's refresh running).
    ASSERT_TRUE(processEventsUntil([&] { return search.results().size() == 4 && !search.isSearching(); },
                                   std::chrono::seconds(30)))
        << search.results().size() << " listed";

    // Takes the third of four sessions. The first one would prove nothing, since a refresh that
    // lost the choice could select it again by itself.
    const std::string chosen = search.results()[2].sessionID;
    search.setSelectedSessionID(chosen);
    // A new message in the newest session moves its last activity.
    const std::string session = "0f8e2a57-1c3d-4b6e-9a21-5d7c8e9f0a1b";
    // Appending to the file is all the test does. No search or pass is requested, so the list can
    // change only if the model notices the file and refreshes by itself.
    testing::appendFile(home.path() / ".claude/projects/-work-atlas" / (session + ".jsonl"),
                        R"({"type":"user","uuid":"c10","sessionId":")" + session +
                            R"(","timestamp":"2027-01-02T09:00:00Z","message":{"role":"user","content":)"
                            R"("The deploy finished; close the ticket."}})"
                            "\n");
    // 2027-01-02T09:00:00Z in seconds since 1970, the time of the message just appended.
    constexpr Timestamp newMessageTime = 1798880400;
    // The session was first in the list before, so its position cannot show that a refresh took
    // place. Its new time can.
    ASSERT_TRUE(processEventsUntil(
        [&] { return !search.results().empty() && search.results().front().updatedAt == newMessageTime; },
        std::chrono::seconds(30)));
    EXPECT_EQ(search.query(), "");
    EXPECT_EQ(search.selectedSessionID(), chosen);
}

TEST(AppModelTest, WithoutTheOpenCodeToolTheOtherSourcesIndex) {
    FixtureHome home;
    // These overrides come after the FixtureHome, so they win over what it may have set for the
    // same names, and they end before it does. Together they close the ways to a tool: the
    // explicit path, the login shell and folders on the PATH beyond the system's own.
    testing::ScopedEnvironment noTool("VELLOWSTRAND_OPENCODE_PATH", nullptr);
    testing::ScopedEnvironment shell("SHELL", "/bin/sh");
    testing::ScopedEnvironment path("PATH", "/usr/bin:/bin");
    AppModel model(unlaunched());
    QSignalSpy finished(&model, &AppModel::startupFinished);
    model.start();
    // Waits for both, because the end of start-up says nothing yet about the states of the
    // sources.
    ASSERT_TRUE(processEventsUntil([&] { return finished.count() > 0 && firstPassDone(model); }));
    EXPECT_FALSE(model.hasOpenCode());
    // A missing tool is a final state of its own and not an error, and Codex gets ready
    // regardless.
    EXPECT_EQ(model.sourceStates().at(SourceKind::openCode).state, SourceIndexState::notDetected);
    EXPECT_EQ(model.sourceStates().at(SourceKind::codex).state, SourceIndexState::ready);
}

TEST(AppModelTest, EachStartUpFailureLeavesItsTextsAndStopsWhereItShould) {
    // One way for start-up to fail, and what must be left behind. The function prepares the given
    // folder and returns the path of the archive to open. The message has to begin with textStart
    // and contain the description, and workspace tells whether the search workspace exists despite
    // the failure.
    struct Case {
        const char* name;
        std::function<std::filesystem::path(const std::filesystem::path& folder)> prepare;
        std::string textStart;
        std::string description;
        bool workspace;
        // Another process (a desktop session, an ssh login) has the archive open for writing.
        bool heldByAnotherProcess = false;
    };
    // The first three cases fail at successive steps: opening, migrating and loading the
    // statistics. The last one fails at opening again, because the archive is held elsewhere.
    const Case cases[] = {
        {"unopenable database",
         [](const std::filesystem::path& folder) {
             // A regular file stands where the path needs a folder, so nothing can be created or
             // opened below it.
             testing::writeFile(folder / "not-a-folder", "");
             return folder / "not-a-folder" / "history.sqlite";
         },
         "Database unavailable: ", "", false},
        {"failed migration",
         [](const std::filesystem::path& folder) {
             // Opening succeeds because SQLite does not look at the content until the file is
             // first used. The 4096 bytes carry no SQLite header, so the failure comes one step
             // later, in the migration.
             testing::writeFile(folder / "history.sqlite", std::string(4096, 'z'));
             return folder / "history.sqlite";
         },
         "Index unavailable: ", "file is not a database", false},
        {"failed statistics load",
         [](const std::filesystem::path& folder) {
             // The archive opens and migrates here, so the workspace has been created by the time
             // the statistics fail. This is the one case that expects it.
             writeArchiveWithoutSessions(folder / "history.sqlite");
             return folder / "history.sqlite";
         },
         "Index unavailable: ", "no such table: sessions", true},
        {"archive in use",
         [](const std::filesystem::path& folder) { return folder / "history.sqlite"; },
         "Database unavailable: ",
         "another Vellowstrand process is using it (perhaps in another login session); quit that one to open it here",
         false, true},
    };
    for (const auto& c : cases) {
        testing::TemporaryDirectory folder;
        const auto databasePath = c.prepare(folder.path());
        // Stands in for the other process by holding the archive open from within this one.
        // Declared before the model, it outlives it and keeps its hold through the whole start-up.
        std::optional<DatabaseManager> otherProcess;
        if (c.heldByAnotherProcess) {
            otherProcess.emplace(databasePath);
        }
        AppModel model(unlaunched(databasePath));
        QSignalSpy finished(&model, &AppModel::startupFinished);
        model.start();
        ASSERT_TRUE(processEventsUntil([&] { return finished.count() > 0; })) << c.name;
        // Asserted rather than expected, because the lines below dereference the error.
        ASSERT_TRUE(model.startupError()) << c.name;
        EXPECT_TRUE(model.startupError()->starts_with(c.textStart)) << c.name << ": " << *model.startupError();
        EXPECT_NE(model.startupError()->find(c.description), std::string::npos) << c.name << ": " << *model.startupError();
        // The user reads the same text that the model keeps as its error, so the two must not
        // drift apart.
        EXPECT_EQ(model.statusMessage(), *model.startupError()) << c.name;
        EXPECT_EQ(model.searchWorkspace() != nullptr, c.workspace) << c.name;
        EXPECT_FALSE(model.isReady()) << c.name;
        // A failed start-up leaves no coordinator, even where the workspace exists, so nothing is
        // indexed into such an archive.
        EXPECT_FALSE(model.hasIndexingCoordinator()) << c.name;
        // Final for the process: another start tries nothing again.
        model.start();
        EXPECT_EQ(finished.count(), 1) << c.name;
    }
}

// The first pass waits for a slow OpenCode tool. The sessions of the file sources are listed
// before it answers, under the query typed meanwhile and with the selection kept; before, the list
// stayed empty until the whole pass ended.
TEST(AppModelTest, TheListFillsWhileASlowToolHoldsTheFirstPassBack) {
    FixtureHome home;
    // An empty folder to begin with. The file "answer" is created in it later and lets the slow
    // tool go on.
    testing::TemporaryDirectory gate;
    // Hands the home's own fake tool to the slow one, while the path set below makes the model run
    // the slow one in its place.
    const testing::ScopedEnvironment slowTool("SLOW_OPENCODE_TOOL", (home.path() / ".local/bin/opencode").c_str());
    const testing::ScopedEnvironment answer("SLOW_OPENCODE_GATE", (gate / "answer").c_str());
    const testing::ScopedEnvironment tool("VELLOWSTRAND_OPENCODE_PATH",
                                          VELLOWSTRAND_FIXTURES_DIR "/fake-tools/slow-opencode");
    AppModel model(unlaunched());
    model.start();
    ASSERT_TRUE(processEventsUntil([&] { return model.searchWorkspace() != nullptr; }));
    SearchViewModel& search = model.searchWorkspace()->viewModel();
    // Every session says "the"; the first one listed is the user's choice.
    search.setQuery("the");
    // Chosen once no search is in flight, as a user's click lands between two refreshes.
    ASSERT_TRUE(processEventsUntil([&] { return !search.results().empty() && !search.isSearching(); },
                                   std::chrono::seconds(60)));
    // Whatever is first at this moment, from whichever file source came in first. More sessions
    // will be listed around it, and the choice has to survive that.
    const std::string chosen = search.results().front().sessionID;
    search.setSelectedSessionID(chosen);

    // Before its first update OpenCode has no entry, which is read as checking, the same state
    // that the overviews show for a source without updates.
    const auto openCodeState = [&] {
        const auto state = model.sourceStates().find(SourceKind::openCode);
        return state == model.sourceStates().end() ? SourceIndexState::checking : state->second.state;
    };
    // Three of the four sessions come from files and must be listed while the tool still keeps its
    // answer back. The long limit is for slow machines and costs nothing when the list fills
    // sooner.
    ASSERT_TRUE(processEventsUntil([&] { return search.results().size() == 3; }, std::chrono::seconds(60)))
        << search.results().size() << " listed";
    // Checking or indexing: a busy machine can list the files before the tool's part reports.
    EXPECT_NE(openCodeState(), SourceIndexState::ready) << "listed before the pass ended";
    EXPECT_EQ(search.query(), "the");
    EXPECT_EQ(search.selectedSessionID(), chosen);

    // Creating the file is the signal for the tool to answer. Everything checked above therefore
    // happened before the fourth session could arrive.
    testing::writeFile(gate / "answer", "");
    ASSERT_TRUE(processEventsUntil([&] { return search.results().size() == 4; }, std::chrono::seconds(60)));
    EXPECT_EQ(openCodeState(), SourceIndexState::ready);
    EXPECT_EQ(search.query(), "the");
    EXPECT_EQ(search.selectedSessionID(), chosen);
}

TEST(AppModelTest, SourceOverviewsFollowTheLatestUpdateOfEachSource) {
    testing::TemporaryDirectory folder;
    // The model is never started here. The updates below are handed to it directly, so no real
    // pass can mix its own in.
    AppModel model(unlaunched(folder / "history.sqlite"));
    const auto states = [&] {
        std::vector<std::pair<SourceKind, SourceIndexState>> seen;
        for (const auto& overview : model.sourceOverviews()) {
            seen.emplace_back(overview.source, overview.state);
        }
        return seen;
    };
    // Without any update every source is listed as checking, in a fixed order. The checks below
    // rely on it: index 1 is Codex and index 0 is Claude Code.
    EXPECT_EQ(states(), (std::vector<std::pair<SourceKind, SourceIndexState>>{
                            {SourceKind::claudeCode, SourceIndexState::checking},
                            {SourceKind::codex, SourceIndexState::checking},
                            {SourceKind::geminiCLI, SourceIndexState::checking},
                            {SourceKind::openCode, SourceIndexState::checking}}));

    QSignalSpy finished(&model, &AppModel::startupFinished);
    QSignalSpy statistics(&model, &AppModel::statisticsChanged);
    // Sets a detail first, so that the update after it has something to clear.
    model.handleSourceStatus({SourceKind::codex, SourceIndexState::degraded, "disk full"});
    EXPECT_EQ(model.sourceOverviews()[1].detail, "disk full");
    model.handleSourceStatus({SourceKind::codex, SourceIndexState::ready, std::nullopt});
    EXPECT_EQ(model.sourceOverviews()[1].state, SourceIndexState::ready);
    EXPECT_EQ(model.sourceOverviews()[1].detail, std::nullopt) << "an update without detail clears it";
    // An update for Codex must leave the other sources as they were.
    EXPECT_EQ(model.sourceOverviews()[0].state, SourceIndexState::checking);
    // Updates leave the statistics alone; the end of the pass reloads them once. The archive is
    // not migrated, so the load fails and republishes the unchanged value.
    model.handlePassEnded(false);
    ASSERT_TRUE(processEventsUntil([&] { return statistics.count() == 1; }));
    // Loads after the two updates would have come first, and later than this.
    QTest::qWait(200);
    EXPECT_EQ(statistics.count(), 1);
    // The failed load sends the signal but keeps the old value, which is the default one because
    // nothing was ever loaded.
    EXPECT_EQ(model.statistics(), DatabaseStatistics{});
}

TEST(AppModelTest, OnlyAPassThatChangedTheArchiveReloadsStatisticsOnceTheyAreLoaded) {
    testing::TemporaryDirectory folder;
    {
        // The inner block closes this connection before the model opens the same file. The archive
        // is migrated but empty, so start-up succeeds and has statistics to load.
        SQLiteConnection connection(folder / "history.sqlite", SQLiteConnection::OpenMode::readWrite);
        migrateDatabase(connection);
    }
    AppModel model(unlaunched(folder / "history.sqlite"));
    QSignalSpy finished(&model, &AppModel::startupFinished);
    model.start();
    ASSERT_TRUE(processEventsUntil([&] { return finished.count() > 0; }));
    ASSERT_TRUE(model.isReady());
    // Made after start-up so that the loads belonging to it are not counted.
    QSignalSpy statistics(&model, &AppModel::statisticsChanged);

    // Start-up loaded them: a pass that changed nothing leaves them be.
    model.handlePassEnded(false);
    // Something that must not happen gives nothing to wait for, so a reload gets 200 ms to show
    // itself before the count is read.
    QTest::qWait(200);
    EXPECT_EQ(statistics.count(), 0);
    // The same call with true must reload once, which also shows that the silence before came from
    // the flag and not from a model that does not react.
    model.handlePassEnded(true);
    ASSERT_TRUE(processEventsUntil([&] { return statistics.count() == 1; }));
}

TEST(AppModelTest, RefreshAfterAChangeWithoutACoordinatorReloadsTheStatistics) {
    testing::TemporaryDirectory folder;
    // Makes start-up fail at the statistics, which is the way to a model that has a workspace but
    // no coordinator.
    writeArchiveWithoutSessions(folder / "history.sqlite");
    AppModel model(unlaunched(folder / "history.sqlite"));
    QSignalSpy finished(&model, &AppModel::startupFinished);
    model.start();
    ASSERT_TRUE(processEventsUntil([&] { return finished.count() > 0; }));
    QSignalSpy statistics(&model, &AppModel::statisticsChanged);
    // With no coordinator there is no pass whose end could reload the statistics, so the call has
    // to do it itself. The load fails again for lack of the table, but the signal is still sent.
    model.refreshAfterChange();
    ASSERT_TRUE(processEventsUntil([&] { return statistics.count() == 1; }));
    EXPECT_FALSE(model.hasIndexingCoordinator());
}

TEST(AppModelTest, ThePreferredTerminalIsTheCurrentOneAtConstructionAndPublishedOnEveryChange) {
    testing::TemporaryDirectory folder;
    // The fake terminal and the stored preference both have to be in place before the model is
    // built, because it settles on a terminal in its constructor.
    testing::FakeTerminalPath terminals{"ghostty"};
    Preferences::shared().setResumeTerminal(QStringLiteral("iTerm2"));
    AppModel model(unlaunched(folder / "history.sqlite"));
    // The stored iTerm2 falls back to the installed terminal; the stored value stays.
    EXPECT_EQ(model.resumeTerminal(), ResumeTerminal(ResumeTerminal::Case::ghostty));
    // The fallback applies to this model alone. Writing it back would lose the user's choice for
    // the time when iTerm2 is available again.
    EXPECT_EQ(Preferences::shared().resumeTerminal(), QStringLiteral("iTerm2"));

    QSignalSpy changed(&model, &AppModel::resumeTerminalChanged);
    // Sets the same terminal twice on purpose. The model does not compare with the current value,
    // so both calls send the signal and the count below is 2.
    model.setResumeTerminal(ResumeTerminal(ResumeTerminal::Case::terminal));
    model.setResumeTerminal(ResumeTerminal(ResumeTerminal::Case::terminal));
    EXPECT_EQ(model.resumeTerminal(), ResumeTerminal(ResumeTerminal::Case::terminal));
    EXPECT_EQ(changed.count(), 2);
}

}  // namespace
}  // namespace vellowstrand
