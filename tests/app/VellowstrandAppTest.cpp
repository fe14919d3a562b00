/*
 * Builds the application object in the test process over a temporary home and preferences file,
 * drives it through its commands, keys and palette, and reads the result from its windows, its
 * tray icon and signal spies. The fixture's options keep the model from launching by itself,
 * replace the question whether a tray exists, and record addresses instead of opening them. The
 * fixture tests build their own application as a local, so it is gone before the preferences and
 * the recorder it points to. Several checks follow a call with no event processing between, which
 * makes the immediate effect part of what is tested.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

#include "app/AboutDialog.hpp"
#include "app/MenuBarExtra.hpp"
#include "app/MainWindowController.hpp"
#include "app/MenuBarView.hpp"
#include "app/SessionWindowController.hpp"
#include "app/SettingsWindowController.hpp"
#include "app/VellowstrandApp.hpp"
#include "platform/AppInfo.hpp"
#include "support/FixtureHome.hpp"
#include "support/SettingsView.hpp"
#include "support/QtWait.hpp"
#include "support/TestSupport.hpp"
#include "ui/AppNotifications.hpp"
#include "ui/Preferences.hpp"

namespace vellowstrand {
namespace {

using testing::FixtureHome;

TEST(VellowstrandAppTest, AReopenBringsTheMainWindowBackWithoutEverCreatingOne) {
    QSignalSpy focus(&AppNotifications::shared(), &AppNotifications::focusMainSearch);
    // With no such window the answer is false and no focus request goes out; the call must not
    // build a window to satisfy the request.
    EXPECT_FALSE(VellowstrandApp::reopenMainWindow());
    EXPECT_EQ(focus.count(), 0);

    QWidget other;
    other.show();
    QWidget window;
    // The window is recognised by its object name, so a bare widget with that name is enough here.
    window.setObjectName(QString::fromLatin1(MainWindowController::windowIdentifier));
    // The cases run in this order on the same window, so the second and third start from the
    // visible window that the reopen before them left.
    const struct {
        const char* name;
        std::function<void()> prepare;
    } cases[] = {
        {"closed", [&] { window.close(); }},
        {"minimised", [&] { window.showMinimized(); }},
        {"behind another window", [&] {
             window.show();
             other.raise();
         }},
    };
    for (const auto& c : cases) {
        c.prepare();
        // Cleared after the preparation, so that the count below belongs to this reopen alone.
        focus.clear();
        EXPECT_TRUE(VellowstrandApp::reopenMainWindow()) << c.name;
        EXPECT_TRUE(window.isVisible()) << c.name;
        // Qt reports a minimised window as visible too, so visibility alone would not prove that
        // it was restored.
        EXPECT_FALSE(window.isMinimized()) << c.name;
        // At once, not on a later turn: the window is forward already.
        EXPECT_EQ(focus.count(), 1) << c.name;
    }
}

// The parts are joined as they come: zeros are shown like other numbers and do not count as a
// missing version.
TEST(VellowstrandAppTest, TheAboutPanelShowsTheNameAndTheVersionWithItsBuild) {
    EXPECT_EQ(aboutVersionText("1.4.2", "57"), "1.4.2 (57)");
    EXPECT_EQ(aboutVersionText("0.0.0", "0"), "0.0.0 (0)");
}

// The application over a fixture home, without the launch, so nothing starts on its own.
class VellowstrandAppFixture : public ::testing::Test {
protected:
    // The application keeps a pointer to the fixture's preferences and a callback into the
    // fixture, so it must not outlive the test body. Tests that need another setting change the
    // returned value before they pass it on.
    VellowstrandApp::Options options(bool trayAvailable) {
        VellowstrandApp::Options options;
        options.model.launch = false;
        options.preferences = &preferences_;
        // Captured by value, because the callable is still asked after this function's parameter
        // is gone.
        options.systemTrayAvailable = [trayAvailable] { return trayAvailable; };
        options.openUrl = [this](const QUrl& address) { opened_.push_back(address); };
        return options;
    }

    FixtureHome home_;
    // Declared before the preferences, whose initialiser takes its path from here; in reverse, the
    // preferences are destroyed before their folder.
    testing::TemporaryDirectory settings_;
    Preferences preferences_{QString::fromStdString((settings_ / "Vellowstrand.conf").string())};
    std::vector<QUrl> opened_;
};

TEST_F(VellowstrandAppFixture, TheMainWindowCarriesTheApplicationAndHelpMenus) {
    VellowstrandApp application(options(false));
    application.model().showMainWindow();
    auto* menuBar = application.mainWindow()->findChild<QMenuBar*>();
    ASSERT_NE(menuBar, nullptr);
    // The menus are flattened into one list so that a single comparison covers titles, order,
    // separators and shortcuts. A menu gives its title and a colon, an item its text, a space and
    // its shortcut; an item without a shortcut therefore ends in a space, as in "About
    // Vellowstrand ".
    QStringList items;
    for (QAction* menu : menuBar->actions()) {
        items << menu->text() + QStringLiteral(":");
        for (QAction* item : menu->menu()->actions()) {
            items << (item->isSeparator() ? QStringLiteral("-") : item->text() + QLatin1Char(' ') + item->shortcut().toString());
        }
    }
    EXPECT_EQ(items, (QStringList{
                         QStringLiteral("Vellowstrand:"),
                         QStringLiteral("About Vellowstrand "),
                         QStringLiteral("-"),
                         QStringLiteral("Settings\u2026 Ctrl+,"),
                         QStringLiteral("-"),
                         QStringLiteral("Close Window Ctrl+W"),
                         QStringLiteral("Quit Ctrl+Q"),
                         QStringLiteral("Help:"),
                         QStringLiteral("Send Feedback\u2026 "),
                         QStringLiteral("Vellowstrand Privacy Policy "),
                     }));
}

TEST_F(VellowstrandAppFixture, TheShortcutsReachTheirCommandsFromTheMainWindow) {
    VellowstrandApp application(options(false));
    application.model().showMainWindow();
    QWidget* window = application.mainWindow();
    // Qt delivers shortcuts only in the active window, so the keys below would be lost without the
    // wait for activation.
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // The spies sit on the actions that the commands object owns, which shows that the key reached
    // that very action and not a copy with the same shortcut.
    QSignalSpy settings(application.commands().settings(), &QAction::triggered);
    QSignalSpy quit(application.commands().quit(), &QAction::triggered);
    QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(settings.count(), 1);
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quit.count(), 1);
}

// A session window and the about panel answer the application's shortcuts as the main window does,
// and Ctrl+W closes the window it is pressed in.
TEST_F(VellowstrandAppFixture, EveryWindowAnswersTheApplicationsShortcuts) {
    VellowstrandApp application(options(false));
    // Connected before the start, so that the signal cannot slip by; the wait looks at the count
    // and ends at once if it has already come.
    QSignalSpy finished(&application.model(), &AppModel::startupFinished);
    application.model().start();
    ASSERT_TRUE(testing::processEventsUntil([&] { return finished.count() > 0; }));
    application.model().showMainWindow();
    application.model().mainWindow()->openSessionWindow("019a4e8b-session");
    // The reference is used again after the window was closed, so closing must hide the session
    // window and leave the object alive.
    QWidget& session = application.model().mainWindow()->sessionWindow()->window();
    application.commands().about()->trigger();
    QWidget* about = application.aboutDialog();
    ASSERT_NE(about, nullptr);

    // Returns false when the window does not become active in time, and the callers then stop,
    // since keys sent to an inactive window prove nothing.
    const auto activate = [](QWidget& window) {
        window.show();
        window.raise();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    };
    for (QWidget* window : {&session, about}) {
        SCOPED_TRACE(window->windowTitle().toStdString());
        // New spies for each window, so that a count of one means one press in this window.
        QSignalSpy quit(application.commands().quit(), &QAction::triggered);
        QSignalSpy settings(application.commands().settings(), &QAction::triggered);
        ASSERT_TRUE(activate(*window));
        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_EQ(quit.count(), 1);
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        EXPECT_FALSE(window->isVisible()) << "Ctrl+W closes it";
        EXPECT_TRUE(application.mainWindow()->isVisible()) << "and only it";
        // Ctrl+W has just hidden the window, so it is shown and activated again before the next
        // key.
        ASSERT_TRUE(activate(*window));
        QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
        // A fatal check, because the next line uses the settings window that this action opens.
        ASSERT_EQ(settings.count(), 1);
        // Closed so that the settings window does not stay in front when the next window is
        // activated.
        application.model().settingsWindow()->window().close();
    }
}

// At login the panel that hosts the tray often starts after the application.
TEST_F(VellowstrandAppFixture, ATrayThatAppearsLaterGetsTheIconAndItsTintFollowsThePalette) {
    // Both locals are captured by reference in the callback and stand before the application, so
    // they outlive it.
    bool trayAvailable = false;
    int checks = 0;
    auto appOptions = options(false);
    appOptions.systemTrayAvailable = [&] {
        ++checks;
        return trayAvailable;
    };
    // A short interval lets the repeated checks happen within the test's waits.
    appOptions.trayCheckInterval = std::chrono::milliseconds(10);
    VellowstrandApp application(std::move(appOptions));
    EXPECT_EQ(application.menuBarExtra(), nullptr);
    // More than two means at least a third question, so the check repeats and is not a single
    // second try.
    ASSERT_TRUE(testing::processEventsUntil([&] { return checks > 2; })) << "asked again while there is none";
    trayAvailable = true;
    ASSERT_TRUE(testing::processEventsUntil([&] { return application.menuBarExtra() != nullptr; }));
    QSystemTrayIcon& icon = application.menuBarExtra()->trayIcon();
    EXPECT_TRUE(icon.isVisible());
    const int checksWithTray = checks;
    // 50 ms covers about five intervals of 10 ms, so a timer that still ran would raise the count.
    QTest::qWait(50);
    EXPECT_EQ(checks, checksWithTray) << "no more asking once it is there";

    // The palette belongs to the whole process; it is put back at the end so that later tests do
    // not inherit the last colour.
    const QPalette original = QApplication::palette();
    // The colour of the picture's most opaque pixel.
    const auto tint = [&] {
        const QImage image = icon.icon().pixmap(22, 22).toImage();
        // Starts fully transparent, so the first pixel with some opacity replaces it. Of equally
        // opaque pixels the first wins: alphas 0, 90, 255, 255 give the third. The faint edge
        // pixels of a smoothed shape are passed over this way, as their colour is less exact.
        QColor strongest(0, 0, 0, 0);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixelColor(x, y).alpha() > strongest.alpha()) {
                    strongest = image.pixelColor(x, y);
                }
            }
        }
        // The value has its alpha set to opaque, so the comparison below is about colour only.
        return strongest.rgb();
    };
    // Two opposite colours in a row show that the icon follows a second change as well as the
    // first.
    for (const QColor text : {QColor(Qt::white), QColor(Qt::black)}) {
        QPalette palette = original;
        palette.setColor(QPalette::WindowText, text);
        QApplication::setPalette(palette);
        // Read straight after the palette was set, with no event loop turn between.
        EXPECT_EQ(tint(), text.rgb()) << text.name().toStdString();
    }
    QApplication::setPalette(original);
}

TEST_F(VellowstrandAppFixture, AboutShowsOnePanelWithTheApplicationsVersion) {
    VellowstrandApp application(options(false));
    // The panel is made by the first command, so until then callers get null.
    EXPECT_EQ(application.aboutDialog(), nullptr);
    application.commands().about()->trigger();
    AboutDialog* about = application.aboutDialog();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_FALSE(about->isModal());
    // The labels are found by object name; another name in the dialog makes this lookup return
    // null.
    EXPECT_EQ(about->findChild<QLabel*>(QStringLiteral("name"))->text(), QStringLiteral("Vellowstrand"));
    EXPECT_EQ(about->findChild<QLabel*>(QStringLiteral("version"))->text().toStdString(),
              aboutVersionText(AppInfo::version(), AppInfo::build()));
    about->close();
    application.commands().about()->trigger();
    // The closed dialog is kept and shown again, so the pointer taken before the close is still
    // the one returned.
    EXPECT_EQ(application.aboutDialog(), about);
    EXPECT_TRUE(about->isVisible());
}

TEST_F(VellowstrandAppFixture, AtItsMinimumSizeTheSettingsContentStaysInsideTheWindow) {
    VellowstrandApp application(options(false));
    application.commands().settings()->trigger();
    QWidget& window = application.model().settingsWindow()->window();
    SettingsView& view = application.model().settingsWindow()->view();
    ASSERT_TRUE(testing::processEventsUntil([&] { return window.isVisible(); }));
    // An impossible size, which Qt raises to the window's minimum; this reaches the minimum
    // without naming it.
    window.resize(1, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.size(), QSize(SettingsView::minimumWidth, SettingsView::minimumHeight));
    // The right size alone is not enough: a view of full minimum size could still reach past the
    // edge when something else in the window, such as a menu bar, takes height.
    EXPECT_TRUE(window.rect().contains(view.geometry())) << "content under the window's edge";
}

TEST_F(VellowstrandAppFixture, SettingsAndFeedbackOpenOneSettingsWindowThatCarriesTheSameMenus) {
    VellowstrandApp application(options(false));
    application.commands().settings()->trigger();
    SettingsWindowController* settings = application.model().settingsWindow();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->window().isVisible());
    QList<QMenuBar*> menuBars = settings->window().findChildren<QMenuBar*>();
    ASSERT_EQ(menuBars.size(), 1);
    // The menu holds the same action object as the commands, so its state and shortcut are shared
    // between the windows.
    EXPECT_TRUE(menuBars[0]->actions()[0]->menu()->actions().contains(application.commands().quit()));

    // Closed first, so that the feedback command has to show the window again and not merely find
    // it open.
    settings->window().close();
    QSignalSpy feedback(&AppNotifications::shared(), &AppNotifications::showFeedbackForm);
    application.commands().sendFeedback()->trigger();
    EXPECT_EQ(application.model().settingsWindow(), settings);
    EXPECT_TRUE(settings->window().isVisible());
    // Showing the window a second time must not add a second menu bar.
    EXPECT_EQ(settings->window().findChildren<QMenuBar*>().size(), 1);
    // The wait counts only signals that arrive while it runs, so the request has to come on a
    // later turn of the event loop and not inside the trigger.
    ASSERT_TRUE(feedback.wait(5000));
    EXPECT_EQ(feedback.at(0).at(0).value<FeedbackCategory>(), FeedbackCategory::feedback);
}

TEST_F(VellowstrandAppFixture, WithoutATrayThereIsNoMenuBarExtra) {
    VellowstrandApp application(options(false));
    // No tray gives a null pointer, while a tray with the preference switched off gives an object
    // with a hidden icon, as the next test shows.
    EXPECT_EQ(application.menuBarExtra(), nullptr);
}

TEST_F(VellowstrandAppFixture, TheTrayIconFollowsThePreferenceLive) {
    // Set before the application exists, to cover the initial state apart from the later changes.
    preferences_.setShowMenuBarExtra(false);
    VellowstrandApp application(options(true));
    ASSERT_NE(application.menuBarExtra(), nullptr);
    QSystemTrayIcon& icon = application.menuBarExtra()->trayIcon();
    EXPECT_FALSE(icon.isVisible());
    preferences_.setShowMenuBarExtra(true);
    // No events are processed after the setter, so the change must reach the icon within that
    // call.
    EXPECT_TRUE(icon.isVisible());
    EXPECT_EQ(icon.toolTip(), QStringLiteral("Vellowstrand"));
    preferences_.setShowMenuBarExtra(false);
    EXPECT_FALSE(icon.isVisible());
}

TEST_F(VellowstrandAppFixture, ThePanelAndTheTrayMenuUseTheApplicationsCommands) {
    VellowstrandApp application(options(true));
    MenuBarExtra& extra = *application.menuBarExtra();
    QMenu* menu = extra.trayIcon().contextMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->actions().contains(application.commands().sendFeedback()));
    EXPECT_TRUE(menu->actions().contains(application.commands().settings()));
    EXPECT_TRUE(menu->actions().contains(application.commands().quit()));

    QSignalSpy feedback(application.commands().sendFeedback(), &QAction::triggered);
    QSignalSpy settings(application.commands().settings(), &QAction::triggered);
    extra.togglePanel();
    EXPECT_TRUE(extra.panel().isVisible());
    // The buttons come in child order: the first is feedback and the second settings. The third is
    // counted but not clicked.
    const QList<QAbstractButton*> rows = extra.panel().findChildren<QAbstractButton*>();
    ASSERT_EQ(rows.size(), 3);
    rows[0]->click();
    EXPECT_EQ(feedback.count(), 1);
    // A chosen row closes the panel, as a menu does.
    EXPECT_FALSE(extra.panel().isVisible());
    // The click on the first row closed the panel, so this toggle opens it again.
    extra.togglePanel();
    rows[1]->click();
    EXPECT_EQ(settings.count(), 1);
}

TEST_F(VellowstrandAppFixture, ShowingThePanelStartsTheModelOnce) {
    VellowstrandApp application(options(true));
    QSignalSpy finished(&application.model(), &AppModel::startupFinished);
    // The options switch the launch off, so it is this first showing that starts the model.
    application.menuBarExtra()->togglePanel();
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_TRUE(application.model().isReady());
    // The first toggle hides the panel and the second shows it again.
    application.menuBarExtra()->togglePanel();
    application.menuBarExtra()->togglePanel();
    // Here the timeout is the expected result: within 200 ms no second start-up may finish.
    EXPECT_FALSE(finished.wait(200));
}

TEST_F(VellowstrandAppFixture, ThePrivacyCommandOpensThePolicyPageWhenTheBuildNamesOne) {
    VellowstrandApp application(options(false));
    QAction* privacy = application.commands().privacyPolicy();
    privacy->trigger();
    // Whether the command is enabled depends on the build, so the test accepts both forms: enabled
    // opens exactly one address, disabled opens none.
    if (privacy->isEnabled()) {
        ASSERT_EQ(opened_.size(), 1u);
        EXPECT_TRUE(opened_[0].toString().endsWith(QStringLiteral("/privacy")));
    } else {
        EXPECT_TRUE(opened_.empty());
    }
}

}  // namespace
}  // namespace vellowstrand
