/*
 * Checks the settings window at two levels. The first test drives the controller alone with a fake
 * model and reads its layout log to see how often it was built, shown and resized. The second goes
 * through the application model, which creates the controller on demand, keeps it, and opens the
 * feedback form one event loop turn after the window. Waiting for events between steps is
 * therefore part of the second test's sequence.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cstdlib>
#include <filesystem>

#include "app/AppModel.hpp"
#include "app/SettingsWindowController.hpp"
#include "support/FeedbackFormView.hpp"
#include "support/FixtureHome.hpp"
#include "support/QtWait.hpp"
#include "support/SettingsFakes.hpp"
#include "support/SettingsView.hpp"
#include "ui/Preferences.hpp"

namespace vellowstrand {
namespace {

using testing::FakeSettingsModel;
using testing::LogLines;
using testing::processEventsUntil;

// The distance is the horizontal plus the vertical offset, so 8 is the budget for both together.
bool isCentred(const QWidget& window) {
    const QPoint centre = window.frameGeometry().center();
    const QPoint screen = window.screen()->availableGeometry().center();
    // The frame's margins are known only once the window is on screen; they may shift it slightly.
    return (centre - screen).manhattanLength() <= 8;
}

TEST(SettingsWindowControllerTest, TheWindowIsBuiltOnceAndCentredOnEveryShow) {
    // Must exist before the controller is built, since the init line is logged while the window is
    // being set up.
    const LogLines log("WindowLayout");
    FakeSettingsModel model;
    Preferences preferences(testing::temporaryPreferencesFile("settings-window.ini"));
    SettingsWindowController controller(model, preferences, nullptr, {});
    QWidget& window = controller.window();
    EXPECT_EQ(window.windowTitle(), "Vellowstrand Settings");
    EXPECT_EQ(window.size(), QSize(760, 540));
    EXPECT_EQ(window.minimumSize(), QSize(680, 500));
    // Comparing the whole list proves both the text and that it was logged once; the window has
    // not been shown, so its position is still 0,0.
    EXPECT_EQ(log.startingWith("settings_init frame="), (std::vector<std::string>{
        "settings_init frame=0,0 760x540 content=0,0 760x540"}));

    controller.show();
    ASSERT_TRUE(processEventsUntil([&] { return window.isVisible(); }));
    EXPECT_TRUE(isCentred(window));
    // This moves the window 100 pixels by the measure used in isCentred, far beyond its tolerance,
    // so the next check passes only if showing centres it again.
    window.move(window.pos() + QPoint(-60, -40));
    window.hide();
    controller.show();
    EXPECT_TRUE(isCentred(window)) << "a moved window comes back centred";
    EXPECT_EQ(log.startingWith("settings_show frame=").size(), 2u);
    // Two shows but a single init line: hiding and showing does not rebuild the window.
    EXPECT_EQ(log.startingWith("settings_init").size(), 1u);

    // Both dimensions are below the minimum of 680x500, so each must be clamped.
    window.resize(400, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.size(), QSize(680, 500)) << "never below the minimum";
    const auto resized = log.startingWith("settings_did_resize");
    ASSERT_FALSE(resized.empty());
    // The last entry is read because earlier size changes may have logged lines too. A resize made
    // from code is not a live drag, hence false.
    EXPECT_TRUE(resized.back().ends_with(" live=false")) << resized.back();
    EXPECT_NE(resized.back().find("680x500"), std::string::npos) << resized.back();
}

TEST(SettingsWindowControllerTest, TheModelShowsOneSettingsWindowAndOpensTheFormOnTheNextTurn) {
    // Declared before the model so that the fixture home is in place when the model starts and
    // outlives it.
    const testing::FixtureHome home;
    AppModel model(AppModel::Options{.databasePath = {}, .launch = false});
    EXPECT_EQ(model.settingsWindow(), nullptr);
    model.showFeedback(FeedbackCategory::bug);
    SettingsWindowController* controller = model.settingsWindow();
    // Fatal, because everything below goes through this pointer.
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->window().isVisible());
    EXPECT_EQ(controller->view().feedbackSheet(), nullptr) << "the request comes on the next turn";
    ASSERT_TRUE(processEventsUntil([&] { return controller->view().feedbackSheet() != nullptr; }));
    EXPECT_EQ(controller->view().feedbackSheet()->model().category(), FeedbackCategory::bug);
    // Asking for feedback also switches the window to its support page, which the reopening check
    // at the end relies on.
    EXPECT_EQ(controller->view().viewModel().selection(), SettingsPage::support);

    // The form is dismissed before the window is closed, so reopening starts from a plain settings
    // window.
    controller->view().feedbackSheet()->reject();
    controller->window().close();
    model.showSettings();
    EXPECT_EQ(model.settingsWindow(), controller) << "one window for the life of the process";
    EXPECT_TRUE(controller->window().isVisible());
    EXPECT_EQ(controller->view().viewModel().selection(), SettingsPage::support) << "it reopens on its last page";
}

}  // namespace
}  // namespace vellowstrand
