/*
 * Runs the real SettingsView against a fake model and a temporary preferences file, and checks
 * that changes travel both ways between them. Widgets are found by object name, so renaming one
 * breaks the lookup here. Most tests share a fixture that has already shown the view; the last
 * layout log test builds its own, because it must be listening before the first layout. Effects
 * that arrive through the event loop are awaited with settle() or processEventsUntil(), while
 * direct calls are checked at once.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <cstdlib>
#include <filesystem>

#include "support/FeedbackEditor.hpp"
#include "support/FeedbackFormView.hpp"
#include "support/QtWait.hpp"
#include "support/SettingsFakes.hpp"
#include "support/SettingsGeneralPage.hpp"
#include "support/SettingsRow.hpp"
#include "support/SettingsSourcesPage.hpp"
#include "support/SettingsView.hpp"
#include "support/ToggleSwitch.hpp"
#include "ui/AppNotifications.hpp"
#include "ui/Preferences.hpp"

namespace vellowstrand {
namespace {

using testing::FakeSettingsModel;
using testing::LogLines;
using testing::processEventsUntil;

// A settings view at the window's creation size, laid out and shown.
class SettingsViewTest : public ::testing::Test {
protected:
    // The addresses are a parameter so that a derived fixture can build the same view without
    // them.
    explicit SettingsViewTest(SettingsViewModel::Addresses addresses = {"help@example.org",
                                                                        std::string("https://example.org/privacy")})
        : preferences(testing::temporaryPreferencesFile("settings-view.ini")), view(model, preferences, nullptr, std::move(addresses)) {
        // Sized before it is shown, so that the first layout already happens at this size.
        view.resize(760, 540);
        view.show();
        settle();
    }

    static void settle() {
        // Handling one round of events can post more, such as a layout request, so a single round
        // may not be enough. This does not wait for timers that are still to fire.
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::processEvents();
        }
    }

    template <typename T = QWidget>
    T* find(const QString& name) {
        // Searches all descendants and gives null when none has both this name and type T; some
        // tests use that to show that a widget is absent.
        return view.findChild<T*>(name);
    }
    SettingsRow* rowOf(QWidget* control) {
        // Starts at the control itself and climbs until a parent is a SettingsRow; null when no
        // row encloses it.
        for (QWidget* parent = control; parent; parent = parent->parentWidget()) {
            if (auto* row = dynamic_cast<SettingsRow*>(parent)) {
                return row;
            }
        }
        return nullptr;
    }
    void select(SettingsPage page) {
        view.viewModel().setSelection(page);
        settle();
    }

    // The view is built from the model and the preferences, so it is declared last: it is
    // constructed after them and destroyed before them.
    FakeSettingsModel model;
    Preferences preferences;
    SettingsView view;
};

TEST_F(SettingsViewTest, TheGeneralPageWritesTheMenuBarPreferenceAndFollowsIt) {
    auto* toggle = find<ToggleSwitch>("menuBar");
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isChecked()) << "shown while nothing is stored";
    toggle->click();
    EXPECT_FALSE(preferences.showMenuBarExtra());
    // The opposite direction: the preference changes elsewhere and the switch has to follow.
    preferences.setShowMenuBarExtra(true);
    EXPECT_TRUE(toggle->isChecked());
}

TEST_F(SettingsViewTest, ThePickersOfferTheModelsChoicesAndTheTerminalRowNamesTheChosenOne) {
    auto* shortcut = find<QComboBox>("Global shortcut");
    ASSERT_EQ(shortcut->count(), 2);
    EXPECT_EQ(shortcut->itemText(0), "Super+Shift+K");
    EXPECT_EQ(shortcut->itemText(1), "Super+Shift+Space");
    EXPECT_EQ(shortcut->currentIndex(), 0);
    // Qt emits activated only for a user's pick. Emitting it by hand leaves the box at index 0, so
    // finding it at 1 afterwards proves that it followed the model's change.
    emit shortcut->activated(1);
    EXPECT_EQ(model.currentShortcut, "commandShiftSpace");
    EXPECT_EQ(shortcut->currentIndex(), 1);

    auto* terminal = find<QComboBox>("Preferred terminal");
    ASSERT_EQ(terminal->count(), 1) << "installed terminals only";
    EXPECT_EQ(rowOf(terminal)->detail(), "Resume in a new Terminal window using your login shell.");

    model.installed.push_back({"ghostty", "Ghostty"});
    model.notify();
    ASSERT_EQ(terminal->count(), 2) << "asked afresh at each rebuild";
    // A real pick moves the index before the signal, and this does the same. The saved list below
    // holds one entry, so neither the rebuild nor this call saved anything by itself.
    terminal->setCurrentIndex(1);
    emit terminal->activated(1);
    EXPECT_EQ(rowOf(terminal)->detail(), "Resume in a new Ghostty window using your login shell.");
    EXPECT_EQ(model.savedTerminals, std::vector<std::string>{"ghostty"});

    // The chosen terminal is removed: no option is selected, the row still names it.
    model.installed = {{"terminal", "Terminal"}};
    // The model's terminal field still holds the removed choice. With no matching item the box has
    // to show index -1, not fall back to the first entry.
    model.notify();
    EXPECT_EQ(terminal->count(), 1);
    EXPECT_EQ(terminal->currentIndex(), -1);
    EXPECT_EQ(rowOf(terminal)->detail(), "Resume in a new Ghostty window using your login shell.");
}

TEST_F(SettingsViewTest, TheSourcesPageFollowsTheModel) {
    select(SettingsPage::sources);
    // The cast gives null if another page is showing, so this also checks that the selection took
    // effect.
    auto* page = dynamic_cast<SettingsSourcesPage*>(view.page());
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->rows().size(), 4u);
    EXPECT_EQ(page->rows()[3]->accessibleName(), "OpenCode, Needs attention, 1500 sessions");
    // Changes the second source in place. The same page object is read again after notify(), so it
    // has to update its rows without being replaced.
    model.overviews[1].state = SourceIndexState::ready;
    model.overviews[1].sessionCount = 40;
    model.notify();
    EXPECT_EQ(page->rows()[1]->accessibleName(), "Codex, Ready, 40 sessions");
    EXPECT_EQ(find<QLabel>("pageTitle")->text(), "Sources");
    EXPECT_EQ(find<QLabel>("eyebrow")->text(), "SOURCES");
}

TEST_F(SettingsViewTest, ARequestOpensTheFormOnTheSupportPageAndClosingItForgetsTheForm) {
    AppNotifications::shared().postShowFeedbackForm(FeedbackCategory::bug);
    // The posted request may arrive only through the event loop, so the sheet is awaited. The
    // direct call to the view model further down is checked without waiting.
    ASSERT_TRUE(processEventsUntil([&] { return view.feedbackSheet() != nullptr; }));
    EXPECT_EQ(view.viewModel().selection(), SettingsPage::support);
    FeedbackFormView* first = view.feedbackSheet();
    EXPECT_EQ(first->model().category(), FeedbackCategory::bug);
    // Leaves a mark in this form, so that the empty message later proves that a new one was made.
    first->model().fields().message = "typed";

    view.viewModel().handleShowFeedbackForm(FeedbackCategory::bug);
    EXPECT_EQ(view.feedbackSheet(), first) << "the same category leaves the open form";

    // After this the view no longer holds the form, so the pointer is not used again.
    first->reject();
    EXPECT_EQ(view.feedbackSheet(), nullptr);
    EXPECT_EQ(view.viewModel().feedbackCategory(), std::nullopt);

    find<QPushButton>("support.Report a Bug")->click();
    ASSERT_NE(view.feedbackSheet(), nullptr);
    EXPECT_EQ(view.feedbackSheet()->model().category(), FeedbackCategory::bug);
    EXPECT_EQ(view.feedbackSheet()->model().fields().message, "") << "a new, empty form";

    find<QPushButton>("support.Request Feature")->click();
    EXPECT_EQ(view.feedbackSheet()->model().category(), FeedbackCategory::feature) << "another category replaces it";
}

TEST_F(SettingsViewTest, AskingAgainForTheOpenCategoryKeepsWhatIsTyped) {
    AppNotifications::shared().postShowFeedbackForm(FeedbackCategory::feedback);
    ASSERT_TRUE(processEventsUntil([&] { return view.feedbackSheet() != nullptr; }));
    FeedbackFormView* sheet = view.feedbackSheet();
    const QString typed = QStringLiteral("The search field loses its text when I switch filters");
    // Types into the editor widget and not into the model's fields, so the last check also proves
    // that the text reaches the model.
    sheet->findChild<FeedbackEditor*>(QStringLiteral("message"))->editor()->setPlainText(typed);
    settle();

    AppNotifications::shared().postShowFeedbackForm(FeedbackCategory::feedback);
    // Nothing visible should change, so there is no condition to wait for; a few rounds of events
    // let the second request arrive.
    settle();
    ASSERT_EQ(view.feedbackSheet(), sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->findChild<FeedbackEditor*>(QStringLiteral("message"))->editor()->toPlainText(), typed);
    EXPECT_EQ(sheet->model().fields().message, typed.toStdString());
}

TEST_F(SettingsViewTest, TheContactCardCopiesTheAddressAndKeepsTheNotice) {
    select(SettingsPage::support);
    // The label exists from the start but is hidden. isVisibleTo() asks about the label relative
    // to the view, whatever the state of the window itself.
    EXPECT_FALSE(find("supportNotice")->isVisibleTo(&view));
    find<QPushButton>("copyContactEmail")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "help@example.org");
    EXPECT_EQ(find<QLabel>("supportNotice")->text(), "Email address copied.");
    // Widgets are looked up again after the page changes, so the test does not depend on the old
    // page surviving.
    select(SettingsPage::general);
    select(SettingsPage::support);
    EXPECT_TRUE(find("supportNotice")->isVisibleTo(&view));
    EXPECT_TRUE(find<QPushButton>("support.View Policy")->isEnabled());
    // Cuts off the two different prefixes and compares the rest: "Vellowstrand 1.2.0 (7)" and
    // "VERSION 1.2.0 (7)" both leave "1.2.0 (7)". No version has to be written into the test.
    EXPECT_EQ(find<QLabel>("contactVersion")->text().mid(QStringLiteral("Vellowstrand ").size()),
              find<QLabel>("sidebarFooter")->text().mid(QStringLiteral("VERSION ").size()))
        << "card and sidebar show the same version";
}

class UnconfiguredSettingsViewTest : public SettingsViewTest {
protected:
    UnconfiguredSettingsViewTest() : SettingsViewTest({"", std::nullopt}) {}
};

TEST_F(UnconfiguredSettingsViewTest, WithoutAddressesThereIsNothingToCopyOrOpen) {
    select(SettingsPage::support);
    // The address and its copy button are not created at all, whereas the policy button stays and
    // is only disabled.
    EXPECT_EQ(find("supportEmail"), nullptr);
    EXPECT_EQ(find("copyContactEmail"), nullptr);
    EXPECT_NE(find("contactVersion"), nullptr);
    EXPECT_FALSE(find<QPushButton>("support.View Policy")->isEnabled());
}

TEST_F(SettingsViewTest, TheLayoutLogFollowsPagesResizesAndScrolling) {
    const LogLines log("WindowLayout");
    // The fixture laid the view out before this log began. One extra pixel of width changes the
    // root's text and so forces a new line.
    view.resize(761, 540);
    ASSERT_TRUE(processEventsUntil([&] { return !log.lines().empty(); }));
    const std::string general = log.lines().back();
    EXPECT_TRUE(general.starts_with("settings_layout control.menu_bar=")) << general;
    // Ids are written in sorted order, so control.menu_bar comes first and the others follow a
    // space. Searching with that space matches the beginning of an id, not its middle.
    for (const char* id : {" intrinsic.shortcut=", " intrinsic.terminal=", " root=0,0 761x540 right=761",
                           " row.menu_bar=", " row.shortcut=", " row.terminal=", " visible.menu_bar=",
                           " visible.shortcut=", " visible.terminal="}) {
        EXPECT_NE(general.find(id), std::string::npos) << id;
    }

    select(SettingsPage::sources);
    ASSERT_TRUE(processEventsUntil([&] { return log.lines().back() != general; }));
    EXPECT_EQ(log.lines().back(), "settings_layout root=0,0 761x540 right=761") << "the sources page reports nothing";

    const std::size_t before = log.lines().size();
    // The size is the one the view already has, so no line may be added.
    view.resize(761, 540);
    settle();
    EXPECT_EQ(log.lines().size(), before) << "nothing changed, nothing written";

    select(SettingsPage::support);
    view.resize(761, 500);
    settle();
    // Takes the number after the first comma behind the row's id: from "row.support.Send
    // Feedback=35,150 455x74" it reads 150, as stoi stops at the space and accepts a minus sign.
    // The newest line must describe the support page, or there is no such row to read.
    const auto firstRowY = [&] {
        const std::string line = log.lines().back();
        const std::size_t comma = line.find(',', line.find("row.support.Send Feedback="));
        return std::stoi(line.substr(comma + 1));
    };
    const int top = firstRowY();
    QScrollBar* bar = view.contentColumn()->verticalScrollBar();
    // With nothing to scroll, the check below would hold without any movement.
    ASSERT_GT(bar->maximum(), 0) << "the support page overflows at the minimum height";
    // The row has to move up by the whole scroll distance: from 150 with a maximum of 60 it must
    // end at 90. This counts on the bar having stood at 0 when top was read.
    bar->setValue(bar->maximum());
    // Rows are measured in the root's space, so scrolling moves them and writes a line.
    EXPECT_TRUE(processEventsUntil([&] { return firstRowY() == top - bar->maximum(); }, std::chrono::seconds(2)))
        << log.lines().back();
}

// Runs the UI thread for a while, so that every layout and collection that is coming has come.
void settleFully() {
    // The condition never holds, so the full 200 milliseconds pass; the false result is expected
    // and ignored.
    processEventsUntil([] { return false; }, std::chrono::milliseconds(200));
}

TEST(SettingsLayoutLogTest, EveryLineWrittenIsARealLayoutAndOnlyChangesAreWritten) {
    // Created before the view, so that the line of the very first layout is caught too.
    const LogLines log("WindowLayout");
    FakeSettingsModel model;
    Preferences preferences(testing::temporaryPreferencesFile("settings-layout.ini"));
    SettingsView view(model, preferences, nullptr, {"help@example.org", std::string("https://example.org/privacy")});
    view.resize(760, 540);
    view.show();
    settleFully();
    std::vector<std::string> expected;
    // Selects a page and compares the whole log with the expected lines, which grow by one only
    // when a line is due. The size is asserted before the new line is taken. A failed ASSERT
    // leaves just this lambda, so the test itself goes on.
    const auto selectAndExpect = [&](SettingsPage page, bool writes) {
        view.viewModel().setSelection(page);
        settleFully();
        if (writes) {
            ASSERT_EQ(log.lines().size(), expected.size() + 1) << rawValue(page);
            expected.push_back(log.lines().back());
        }
        EXPECT_EQ(log.lines(), expected) << rawValue(page);
    };
    ASSERT_EQ(log.lines().size(), 1u) << "one line when the window first lays out";
    expected = log.lines();
    const std::string general = expected[0];
    // Each page is selected twice, and the second time must write nothing. The expected lines end
    // up as general, support, general, sources.
    selectAndExpect(SettingsPage::support, true);
    selectAndExpect(SettingsPage::support, false);
    selectAndExpect(SettingsPage::general, true);
    selectAndExpect(SettingsPage::general, false);
    selectAndExpect(SettingsPage::sources, true);
    selectAndExpect(SettingsPage::sources, false);
    // Guards the fixed indexes below, since a failure inside the lambda does not end the test.
    ASSERT_EQ(expected.size(), 4u);

    const std::string root = " root=0,0 760x540 right=760";
    EXPECT_EQ(expected[2], general) << "the same layout gives the same line";
    EXPECT_EQ(expected[3], "settings_layout" + root);
    for (const char* id : {"control.menu_bar=", "intrinsic.shortcut=", "intrinsic.terminal=", "row.menu_bar=",
                           "row.shortcut=", "row.terminal=", "visible.menu_bar=", "visible.shortcut=",
                           "visible.terminal="}) {
        EXPECT_NE(general.find(id), std::string::npos) << id;
    }
    const std::string support = expected[1];
    for (const char* id : {"control.support.Report a Bug=", "control.support.Request Feature=",
                           "control.support.Send Feedback=", "control.support.View Policy=",
                           "row.support.Report a Bug=", "row.support.Request Feature=", "row.support.Send Feedback=",
                           "row.support.View Policy="}) {
        EXPECT_NE(support.find(id), std::string::npos) << id;
    }
    EXPECT_NE(general.find(root), std::string::npos);
    EXPECT_NE(support.find(root), std::string::npos);
}

TEST_F(SettingsViewTest, TheViewCannotBeSmallerThanTheWindowsMinimum) {
    // The scrolling test depends on this height of 500 to make the support page overflow.
    EXPECT_EQ(view.minimumSize(), QSize(680, 500));
    EXPECT_EQ(find("sidebar")->width(), 190);
}

}  // namespace
}  // namespace vellowstrand
