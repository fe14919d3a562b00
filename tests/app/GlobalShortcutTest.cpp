/*
 * Drives the global shortcut from stored preference to grabbed key, with the X server side
 * replaced by a fake that records each request and answers with a status the test chose. A test
 * sets the next status and problem, acts through the model, the settings or the manager, then
 * compares the recorded calls and the captured log lines. Key presses and a lost connection are
 * simulated by calling the handlers that the code under test handed over at installation, so they
 * can be fired only after that. Building the model installs the handlers; a key is grabbed only by
 * a later start, registration or change of preset.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWidget>

#include "app/AppModel.hpp"
#include "app/AppSettingsModel.hpp"
#include "app/GlobalShortcutManager.hpp"
#include "app/MainWindowController.hpp"
#include "app/MainWindowTestSupport.hpp"
#include "support/QtWait.hpp"
#include "support/TestSupport.hpp"
#include "ui/Preferences.hpp"

namespace vellowstrand {
namespace {

// Records what is asked of the hot-key facility; the test decides each grab's status.
class FakeHotKeys : public HotKeyBackend {
public:
    // Keeps both handlers so that a test can fire them itself. The returned 0 is what the start-up
    // test finds in the log as "event_handler_install status=0".
    int install(Handlers handlers) override {
        pressed = std::move(handlers.pressed);
        lost = std::move(handlers.lost);
        calls.push_back("install");
        return 0;
    }
    // The second field is true only for status 0, so a chosen status of 10 answers {10, false,
    // problem}. Status and problem stay in force for later grabs until the test changes them.
    Registration grab(std::uint32_t keysym, std::uint32_t modifiers) override {
        calls.push_back("grab " + std::to_string(keysym) + " " + std::to_string(modifiers));
        return {nextStatus, nextStatus == 0, nextProblem};
    }
    void ungrab() override { calls.push_back("ungrab"); }

    int nextStatus = 0;
    HotKeyProblem nextProblem = HotKeyProblem::none;
    // Empty until install() has run; calling it before then would throw std::bad_function_call.
    std::function<void()> pressed;
    std::function<void(int)> lost;
    // Requests in the order they arrived, so a test can prove that a release came before a grab.
    // Tests clear it to look at the next step alone.
    std::vector<std::string> calls;
};

class GlobalShortcutTest : public ::testing::Test {
protected:
    GlobalShortcutTest() : preferences(QString::fromStdString((folder.path() / "settings.conf").string())) {}

    // With launch off, the test itself decides when start-up or registration happens. The model
    // gets a raw pointer to the fixture's preferences and shares the fake, so it must not outlive
    // the fixture; as a local of the test body it is destroyed first.
    std::unique_ptr<AppModel> makeModel() {
        return std::make_unique<AppModel>(AppModel::Options{.databasePath = folder.path() / "history.sqlite",
                                                            .launch = false,
                                                            .preferences = &preferences,
                                                            .dialogs = std::make_shared<testing::AnsweringDialogs>(),
                                                            .sessionResumer = {},
                                                            .hotKeyBackend = hotKeys});
    }

    // Must stay declared before the preferences: members are initialised in this order, and the
    // constructor builds the settings path from this folder.
    testing::TemporaryDirectory folder;
    Preferences preferences;
    std::shared_ptr<FakeHotKeys> hotKeys = std::make_shared<FakeHotKeys>();
    testing::LogCapture logs;
};

TEST_F(GlobalShortcutTest, TheStoredPresetIsReadWithSuperShiftKForAnythingElse) {
    struct Case {
        // Tells a preference that was never written (nullopt) from one stored as an empty string;
        // both must read as commandShiftK.
        std::optional<const char*> stored;
        std::string preset;
    };
    const Case cases[] = {{std::nullopt, "commandShiftK"},
                          {"commandShiftSpace", "commandShiftSpace"},
                          {"commandShiftK", "commandShiftK"},
                          {"", "commandShiftK"},
                          {"ctrlAltDelete", "commandShiftK"}};
    for (const auto& c : cases) {
        // A new settings file for each case, so that no value stored by an earlier case is read by
        // a later one.
        testing::TemporaryDirectory settings;
        Preferences stored(QString::fromStdString((settings.path() / "settings.conf").string()));
        if (c.stored) {
            stored.setGlobalShortcutPreset(QString::fromUtf8(*c.stored));
        }
        EXPECT_EQ(ShortcutPreset::current(stored).rawValue, c.preset) << c.stored.value_or("none");
    }
    const ShortcutPreset k = *ShortcutPreset::fromRawValue("commandShiftK");
    // This code is not what the backend is asked for: the same preset is grabbed with keysym 107,
    // whereas the modifiers 0x300 arrive unchanged as 768.
    EXPECT_EQ(k.keyCode, 40u);
    EXPECT_EQ(k.modifiers, 0x300u);
    EXPECT_EQ(k.displayName, "Super+Shift+K");
    const ShortcutPreset space = *ShortcutPreset::fromRawValue("commandShiftSpace");
    EXPECT_EQ(space.keyCode, 49u);
    EXPECT_EQ(space.displayName, "Super+Shift+Space");
    EXPECT_EQ(ShortcutPreset::fromRawValue("other"), std::nullopt);
    ShortcutPreset renamed = k;
    renamed.displayName = "something else";
    renamed.keyCode = 1;
    EXPECT_EQ(renamed, k) << "equal by raw value alone";
}

TEST_F(GlobalShortcutTest, StartUpRegistersAndAPressShowsTheMainWindow) {
    auto model = makeModel();
    EXPECT_EQ(hotKeys->calls, std::vector<std::string>{"install"}) << "installed before start, nothing grabbed";
    EXPECT_EQ(logs.lines("GlobalShortcut", "event_handler_install"), std::vector<std::string>{"event_handler_install status=0"});
    // The spy is connected before start(), so the signal cannot be missed however early it comes.
    QSignalSpy finished(model.get(), &AppModel::startupFinished);
    model->start();
    ASSERT_TRUE(testing::processEventsUntil([&] { return finished.count() > 0; }));
    // 107 is the X keysym of a lower-case k, and 768 is 0x300.
    EXPECT_EQ(hotKeys->calls, (std::vector<std::string>{"install", "grab 107 768"}));
    EXPECT_EQ(logs.lines("GlobalShortcut", "register"),
              std::vector<std::string>{"register preset=commandShiftK status=0 ref=true"});

    // Start-up has made no window here, so the one found after the press comes from the handler.
    // No events are processed in between: the window must exist and be visible when the handler
    // returns.
    EXPECT_EQ(model->mainWindow(), nullptr);
    hotKeys->pressed();
    ASSERT_NE(model->mainWindow(), nullptr);
    EXPECT_TRUE(model->mainWindow()->window()->isVisible());
}

TEST_F(GlobalShortcutTest, APressWhoseTargetIsGoneOnlyLogs) {
    GlobalShortcutManager manager(hotKeys);
    int shown = 0;
    auto target = std::make_unique<QObject>();
    // QPointer turns null when its object is destroyed, so the second press still reaches the
    // callback but counts nothing: two "pressed" lines, one shown.
    manager.registerPreset(ShortcutPreset::allCases()[0], [weak = QPointer<QObject>(target.get()), &shown] {
        if (weak) {
            ++shown;
        }
    });
    hotKeys->pressed();
    target.reset();
    hotKeys->pressed();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(logs.lines("GlobalShortcut", "pressed").size(), 2u);
}

TEST_F(GlobalShortcutTest, ChangingThePresetReleasesTheOldKeyFirstAndAFailureIsLoggedOnly) {
    auto model = makeModel();
    // Takes the default key first, so that the change of preset has something to release.
    model->registerShortcut();
    hotKeys->calls.clear();
    QSignalSpy changed(model.get(), &AppModel::shortcutChanged);

    hotKeys->nextStatus = 10;  // another client holds the combination
    const ShortcutPreset space = *ShortcutPreset::fromRawValue("commandShiftSpace");
    model->setShortcut(space);
    EXPECT_EQ(hotKeys->calls, (std::vector<std::string>{"ungrab", "grab 32 768"}));
    EXPECT_EQ(model->shortcut(), space) << "the choice stays published";
    EXPECT_EQ(preferences.globalShortcutPreset(), "commandShiftSpace") << "and stored";
    // Announced once even though the grab failed, since the choice itself did change.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(logs.lines("GlobalShortcut", "register_failed"),
              std::vector<std::string>{"register_failed preset=commandShiftSpace"});
    EXPECT_EQ(logs.lines("GlobalShortcut", "register preset=commandShiftSpace"),
              std::vector<std::string>{"register preset=commandShiftSpace status=10 ref=false"});

    // After a failure nothing is held: the next registration releases nothing.
    hotKeys->calls.clear();
    hotKeys->nextStatus = 0;
    model->setShortcut(space);
    EXPECT_EQ(hotKeys->calls, (std::vector<std::string>{"grab 32 768"}));
    hotKeys->calls.clear();
    // Now the key is held, so choosing the same preset is not skipped as unchanged: it is released
    // and grabbed anew.
    model->setShortcut(space);
    EXPECT_EQ(hotKeys->calls, (std::vector<std::string>{"ungrab", "grab 32 768"})) << "the same preset again";
}

TEST_F(GlobalShortcutTest, TheSettingsPickerChangesTheModelsShortcut) {
    auto model = makeModel();
    AppSettingsModel settings(*model, preferences);
    const auto choices = settings.shortcutChoices();
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(choices[0], (SettingsChoice{"commandShiftK", "Super+Shift+K"}));
    EXPECT_EQ(choices[1], (SettingsChoice{"commandShiftSpace", "Super+Shift+Space"}));
    EXPECT_EQ(settings.shortcut(), "commandShiftK");
    hotKeys->calls.clear();
    settings.setShortcut("commandShiftSpace");
    EXPECT_EQ(model->shortcut().rawValue, "commandShiftSpace");
    EXPECT_EQ(settings.shortcut(), "commandShiftSpace");
    EXPECT_EQ(preferences.globalShortcutPreset(), "commandShiftSpace");
    // No "ungrab" comes first, because this model had registered nothing before the choice.
    EXPECT_EQ(hotKeys->calls, std::vector<std::string>{"grab 32 768"});
    // Unlike an unknown value read from the preferences, which falls back to commandShiftK, an
    // unknown choice here keeps the current preset.
    settings.setShortcut("ctrlAltDelete");
    EXPECT_EQ(model->shortcut().rawValue, "commandShiftSpace") << "an unknown preset changes nothing";
}

// What the settings page says under the shortcut, for each way the key can fail to work.
TEST_F(GlobalShortcutTest, TheSettingsTellWhyTheShortcutDoesNothing) {
    auto model = makeModel();
    AppSettingsModel settings(*model, preferences);
    QSignalSpy changed(&settings, &SettingsModel::changed);
    model->registerShortcut();
    EXPECT_EQ(settings.shortcutProblem(), "");

    struct Case {
        int status;
        HotKeyProblem problem;
        std::string text;
    };
    // Two cases share status 1 yet expect different texts: the problem selects the wording, and a
    // failure without a known problem gets the general sentence.
    const Case cases[] = {
        {10, HotKeyProblem::taken,
         "Super+Shift+K is already used by another application. Choose the other shortcut, or free it there."},
        {1, HotKeyProblem::waylandSession,
         "Unavailable in a Wayland session: the desktop lets no application take a key for itself."},
        {1, HotKeyProblem::noXServer, "Unavailable: global shortcuts need an X11 desktop."},
        {2, HotKeyProblem::none, "Super+Shift+K could not be registered."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        hotKeys->nextStatus = c.status;
        hotKeys->nextProblem = c.problem;
        const auto before = changed.count();
        model->registerShortcut();
        EXPECT_GT(changed.count(), before);
        EXPECT_EQ(settings.shortcutProblem(), c.text);
    }

    // A registration that worked and is then lost counts as none.
    hotKeys->nextStatus = 0;
    // Reset along with the status, because the fake passes the problem on even when the grab
    // succeeds.
    hotKeys->nextProblem = HotKeyProblem::none;
    model->registerShortcut();
    EXPECT_EQ(settings.shortcutProblem(), "");
    const auto before = changed.count();
    // The loss arrives through the handler and not as the result of a grab; "registered=true" in
    // the log shows that a key was held at that moment.
    hotKeys->lost(1);
    EXPECT_GT(changed.count(), before);
    EXPECT_EQ(model->shortcutProblem(), HotKeyProblem::connectionLost);
    EXPECT_EQ(settings.shortcutProblem(), "Super+Shift+K stopped working: the connection to the X server was lost.");
    EXPECT_EQ(logs.lines("GlobalShortcut", "connection_lost"),
              std::vector<std::string>{"connection_lost status=1 registered=true"});
    hotKeys->calls.clear();
    model->registerShortcut();
    EXPECT_EQ(hotKeys->calls, std::vector<std::string>{"grab 107 768"}) << "nothing held to release";
}

}  // namespace
}  // namespace vellowstrand
