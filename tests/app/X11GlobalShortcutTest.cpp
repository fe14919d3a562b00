/*
 * Tests the global shortcut against a real X server: the key grab itself, a connection that dies,
 * Wayland sessions and a missing server. The fixture starts a server for each of its tests, points
 * DISPLAY at it and hides the variables of the surrounding desktop session, so a backend made in
 * the test body connects to that server. Key presses come from a separate xdotool process and
 * return through the Qt event loop, which is why the tests process events until a condition holds.
 * The last test does without the fixture and removes DISPLAY.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QWidget>

#include <time.h>

#include <chrono>

#include "app/AppModel.hpp"
#include "app/AppSettingsModel.hpp"
#include "app/GlobalShortcutManager.hpp"
#include "app/MainWindowController.hpp"
#include "app/MainWindowTestSupport.hpp"
#include "app/ShortcutPreset.hpp"
#include "app/X11HotKeyBackend.hpp"
#include "support/QtWait.hpp"
#include "support/TestSupport.hpp"
#include "ui/Preferences.hpp"

namespace vellowstrand {
namespace {

using namespace std::chrono_literals;
using testing::processEventsUntil;

// CPU time this thread has used, the UI thread's in these tests.
std::chrono::nanoseconds threadCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Both parts are joined in nanoseconds: 1 s and 500000000 ns give 1500000000 ns.
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// A model over a new archive in `folder`, with the X server's key grab, not launched.
AppModel::Options startedOptions(const testing::TemporaryDirectory& folder, Preferences& preferences) {
    // Only the address of the preferences is passed on, so the caller declares them before the
    // model and keeps them as long.
    return AppModel::Options{.databasePath = folder.path() / "history.sqlite",
                             .launch = false,
                             .preferences = &preferences,
                             .dialogs = std::make_shared<testing::AnsweringDialogs>(),
                             .sessionResumer = {},
                             .hotKeyBackend = {}};
}

// A private X server for the test (Xvfb, which scripts/setup installs), with DISPLAY pointing at
// it while the fixture lives; keys are sent to it with xdotool through the XTEST extension.
class X11GlobalShortcutTest : public ::testing::Test {
protected:
    // The order matters: the programs are looked up, the server starts, its display number is
    // read, and only then is DISPLAY set. A fatal failure here skips the test body.
    void SetUp() override {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        ASSERT_FALSE(xvfb.isEmpty()) << "Xvfb is missing: scripts/setup installs it";
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            << "xdotool is missing: scripts/setup installs it";
        // The server picks a free display and writes its number to standard output.
        server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("1280x800x24")});
        ASSERT_TRUE(server.waitForStarted());
        // Waits for a whole line, since a number read too early could be cut short. The line "7"
        // with its newline becomes ":7" below.
        ASSERT_TRUE(processEventsUntil([&] { return server.canReadLine(); }));
        display = QStringLiteral(":") + QString::fromLatin1(server.readLine()).trimmed();
        displayVariable = std::make_unique<testing::ScopedEnvironment>("DISPLAY", display.toLocal8Bit().constData());
    }

    // An X11 session, whatever session runs the tests.
    testing::ScopedEnvironment noWaylandDisplay{"WAYLAND_DISPLAY", nullptr};
    // As members these two take effect when the fixture is constructed, before SetUp, and last
    // until it is destroyed.
    testing::ScopedEnvironment noSessionType{"XDG_SESSION_TYPE", nullptr};

    // Runs even when SetUp failed half way, so the variable may still be null, which the reset
    // allows. DISPLAY is put back before the server stops, so that it does not name a dead one.
    void TearDown() override {
        displayVariable.reset();
        server.terminate();
        server.waitForFinished(60000);
    }

    // xdotool finds the server through the DISPLAY it inherits. A failed check leaves only this
    // helper; the test body goes on and its next wait reports the missing press.
    void sendKeys(const char* keys) {
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(keys)});
        ASSERT_TRUE(xdotool.waitForFinished(60000));
        ASSERT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
    }

    QProcess server;
    QString display;
    // A pointer, because the value is known only once the server has named its display.
    std::unique_ptr<testing::ScopedEnvironment> displayVariable;
    testing::LogCapture logs;
};

TEST_F(X11GlobalShortcutTest, TheGrabSeesPressesWithNumLockAndATakenKeyFailsToRegister) {
    // The first preset is the one that "super+shift+k" below presses, so the keys sent must change
    // if the order of the presets does.
    const ShortcutPreset preset = ShortcutPreset::allCases()[0];
    X11HotKeyBackend backend;
    int presses = 0;
    // The connection and the callbacks are set up before the first grab; zero means success.
    ASSERT_EQ(backend.install({.pressed = [&] { ++presses; }, .lost = {}}), 0);
    const auto registration = backend.grab(preset.keysym, preset.modifiers);
    EXPECT_EQ(registration.status, 0);
    ASSERT_TRUE(registration.registered);

    sendKeys("super+shift+k");
    ASSERT_TRUE(processEventsUntil([&] { return presses == 1; }));
    // X reports NumLock as one more modifier in the key event, and a grab matches modifiers
    // exactly. A grab for the plain combination alone would miss the next press.
    sendKeys("Num_Lock");
    sendKeys("super+shift+k");
    ASSERT_TRUE(processEventsUntil([&] { return presses == 2; })) << "NumLock on: still the same shortcut";
    // Turned off again, so the lock does not affect the rest of the test.
    sendKeys("Num_Lock");

    // Another client that wants the same combination is refused by the server.
    X11HotKeyBackend other;
    // Empty callbacks are accepted; this backend only has to be a second client.
    ASSERT_EQ(other.install({}), 0);
    const auto taken = other.grab(preset.keysym, preset.modifiers);
    EXPECT_EQ(taken.status, 10) << "BadAccess";
    EXPECT_FALSE(taken.registered);

    // Besides the X error number the result carries a reason, which is what the rest of the
    // program compares.
    EXPECT_EQ(taken.problem, HotKeyProblem::taken);

    // Once released it is free for the other one.
    backend.ungrab();
    // The refused attempt must leave the second backend usable, as it is the same object that
    // tries again.
    EXPECT_TRUE(other.grab(preset.keysym, preset.modifiers).registered);
}

// The X server goes away under a registered shortcut (the session ends, the server crashes).
TEST_F(X11GlobalShortcutTest, ABrokenConnectionIsLoggedCountedUnregisteredAndLeavesTheThreadIdle) {
    const ShortcutPreset preset = ShortcutPreset::allCases()[0];
    int problemReports = 0;
    GlobalShortcutManager manager(std::make_shared<X11HotKeyBackend>(), [&] { ++problemReports; });
    ASSERT_TRUE(manager.registerPreset(preset, [] {}));
    ASSERT_TRUE(manager.isRegistered());

    // Killed and not asked to end, so the server cannot say goodbye to its clients; the manager
    // has to notice the broken connection by itself.
    server.kill();
    ASSERT_TRUE(server.waitForFinished(60000));
    ASSERT_TRUE(processEventsUntil([&] { return problemReports > 0; }, 60s)) << "the loss was never noticed";
    EXPECT_FALSE(manager.isRegistered());
    EXPECT_EQ(manager.problem(), HotKeyProblem::connectionLost);
    EXPECT_EQ(logs.lines("GlobalShortcut", "connection_lost").size(), 1u);

    // A dead connection's socket stays readable: a thread still listening to it would never rest.
    const auto before = threadCpuTime();
    const auto start = std::chrono::steady_clock::now();
    // The condition never holds, so this simply runs the event loop for 500 ms.
    processEventsUntil([] { return false; }, 500ms);
    const auto wall = std::chrono::steady_clock::now() - start;
    // Over 500 ms of wall time the thread may use less than 125 ms of CPU time; a loop that keeps
    // waking for the socket would use close to all of it.
    EXPECT_LT(threadCpuTime() - before, wall / 4) << "the UI thread keeps spinning";
    // Still one after another half second of events, so the loss is reported once and not on each
    // turn.
    EXPECT_EQ(problemReports, 1);

    // Registering again finds the connection gone.
    EXPECT_FALSE(manager.registerPreset(preset, [] {}));
    EXPECT_EQ(manager.problem(), HotKeyProblem::connectionLost);
}

// XWayland sets DISPLAY, and its grabs would succeed while the key does nothing in Wayland windows.
TEST_F(X11GlobalShortcutTest, AWaylandSessionIsAFailedRegistrationShownInTheSettings) {
    struct Case {
        const char* variable;
        const char* value;
    };
    // Either variable alone must be enough, since the fixture has removed both. DISPLAY still
    // names a working server, so the failure comes from the session and not from a missing
    // connection.
    for (const Case& c : {Case{"WAYLAND_DISPLAY", "wayland-0"}, Case{"XDG_SESSION_TYPE", "wayland"}}) {
        SCOPED_TRACE(c.variable);
        testing::ScopedEnvironment wayland(c.variable, c.value);
        // A capture for each case, so that the lines of the first do not count in the second.
        testing::LogCapture caseLogs;
        testing::TemporaryDirectory folder;
        Preferences preferences(QString::fromStdString((folder.path() / "settings.conf").string()));
        AppModel model(startedOptions(folder, preferences));
        AppSettingsModel settings(model, preferences);
        model.registerShortcut();
        // Asking for "register" also returns the register_failed line, so this checks both lines
        // and their order.
        EXPECT_EQ(caseLogs.lines("GlobalShortcut", "register"),
                  (std::vector<std::string>{"register preset=commandShiftK status=1 ref=false",
                                            "register_failed preset=commandShiftK"}));
        EXPECT_EQ(model.shortcutProblem(), HotKeyProblem::waylandSession);
        EXPECT_EQ(settings.shortcutProblem(),
                  "Unavailable in a Wayland session: the desktop lets no application take a key for itself.");
    }
}

TEST_F(X11GlobalShortcutTest, TheHotKeyShowsTheMainWindowOfTheApplication) {
    testing::TemporaryDirectory folder;
    Preferences preferences(QString::fromStdString((folder.path() / "settings.conf").string()));
    // Another preset than the one new preferences give, which shows that the stored choice is the
    // one registered.
    preferences.setGlobalShortcutPreset(QStringLiteral("commandShiftSpace"));
    AppModel model(startedOptions(folder, preferences));
    QSignalSpy finished(&model, &AppModel::startupFinished);
    model.start();
    ASSERT_TRUE(processEventsUntil([&] { return finished.count() > 0; }));
    // Registration is part of start-up, so its line is there by the time the finished signal
    // arrives.
    EXPECT_EQ(logs.lines("GlobalShortcut", "register"),
              std::vector<std::string>{"register preset=commandShiftSpace status=0 ref=true"});
    // Start-up opens no window here, so the one that appears below is the work of the key.
    ASSERT_EQ(model.mainWindow(), nullptr);

    sendKeys("super+shift+space");
    ASSERT_TRUE(processEventsUntil([&] { return model.mainWindow() != nullptr; }));
    EXPECT_TRUE(model.mainWindow()->window()->isVisible());
    EXPECT_EQ(logs.lines("GlobalShortcut", "pressed").size(), 1u);
}

TEST(X11GlobalShortcutWithoutServerTest, NoXServerIsAFailedRegistrationAndStartUpGoesOn) {
    // Without DISPLAY there is no server to connect to, so the failure comes already when the
    // event handler is installed.
    testing::ScopedEnvironment noDisplay("DISPLAY", nullptr);
    testing::ScopedEnvironment noWaylandDisplay("WAYLAND_DISPLAY", nullptr);
    testing::ScopedEnvironment noSessionType("XDG_SESSION_TYPE", nullptr);
    testing::LogCapture logs;
    testing::TemporaryDirectory folder;
    Preferences preferences(QString::fromStdString((folder.path() / "settings.conf").string()));
    AppModel model(startedOptions(folder, preferences));
    QSignalSpy finished(&model, &AppModel::startupFinished);
    model.start();
    ASSERT_TRUE(processEventsUntil([&] { return finished.count() > 0; }));
    EXPECT_EQ(logs.lines("GlobalShortcut", "event_handler_install"), std::vector<std::string>{"event_handler_install status=1"});
    EXPECT_EQ(logs.lines("GlobalShortcut", "register_failed"), std::vector<std::string>{"register_failed preset=commandShiftK"});
    EXPECT_NE(model.searchWorkspace(), nullptr) << "start-up went on";
    // A shortcut that cannot be registered has its own report and is not counted as a start-up
    // error.
    EXPECT_EQ(model.startupError(), std::nullopt);
}

}  // namespace
}  // namespace vellowstrand
