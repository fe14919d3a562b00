/*
 * Drives the menu bar panel as a real widget: a state goes in through setState, and the tests read
 * back labels, visibility and width, or click the rows and catch the emitted signal. Labels are
 * found by object name, so those names are part of what the tests depend on. The view gets its
 * time from a function that returns a constant, which makes the update text repeatable.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>

#include "app/MenuBarView.hpp"
#include "ui/DesignTokens.hpp"

namespace vellowstrand {
namespace {

constexpr Timestamp now = 1'700'000'000;

// The name must belong to a label inside the view, because the result of the lookup is
// dereferenced directly.
QString labelText(const MenuBarView& view, const char* name) {
    return view.findChild<QLabel*>(QString::fromLatin1(name))->text();
}

// The base state has no index time; a test that wants the update text sets one itself.
MenuBarState readyState() {
    MenuBarState state;
    state.isReady = true;
    for (SourceKind source : {SourceKind::claudeCode, SourceKind::codex, SourceKind::geminiCLI, SourceKind::openCode}) {
        state.overviews.push_back({source, SourceIndexState::ready, 3, std::nullopt});
    }
    state.statistics.sessionCount = 12;
    state.statistics.messageCount = 345;
    return state;
}

TEST(MenuBarViewTest, TheHeaderShowsTheStateAndTheUpdateTimeOnlyOnceThereIsOne) {
    MenuBarView view([] { return now; });
    // Qt reports a child as visible only while its window is shown, so the view must be shown
    // before the visibility checks below mean anything.
    view.show();
    EXPECT_EQ(labelText(view, "title"), QStringLiteral("Preparing local index"));
    EXPECT_EQ(labelText(view, "readyCount"), QStringLiteral("0/0"));
    EXPECT_FALSE(view.findChild<QLabel*>(QStringLiteral("updated"))->isVisible());
    EXPECT_FALSE(view.findChild<QLabel*>(QStringLiteral("separator"))->isVisible());

    MenuBarState state = readyState();
    // Index 1 is the codex source. Degrading it leaves three ready sources, hence 3/4.
    state.overviews[1].state = SourceIndexState::degraded;
    state.statistics.lastIndexedAt = now - 3 * 3600;
    view.setState(state);
    EXPECT_EQ(labelText(view, "title"), QStringLiteral("Some sources need attention"));
    EXPECT_EQ(labelText(view, "readyCount"), QStringLiteral("3/4"));
    EXPECT_TRUE(view.findChild<QLabel*>(QStringLiteral("updated"))->isVisible());
    EXPECT_EQ(labelText(view, "updated"), QStringLiteral("Updated 3 hours ago"));
    // The width must stay fixed even with the longer title and the update text in place.
    EXPECT_EQ(view.width(), MenuBarView::panelWidth);
}

TEST(MenuBarViewTest, EachActionRowAsksForItsCommand) {
    MenuBarView view([] { return now; });
    view.setState(readyState());
    view.show();
    QSignalSpy chosen(&view, &MenuBarView::actionChosen);
    const QList<QAbstractButton*> rows = view.findChildren<QAbstractButton*>();
    // A fatal check, since the loop and the last expectation rely on exactly these three rows in
    // this order.
    ASSERT_EQ(rows.size(), 3);
    std::vector<MenuBarAction::Kind> kinds;
    for (QAbstractButton* row : rows) {
        row->click();
        // Taking the signal out of the spy leaves it empty for the next click, so each kind
        // belongs to the row just clicked.
        kinds.push_back(chosen.takeFirst().at(0).value<MenuBarAction::Kind>());
    }
    EXPECT_EQ(kinds, (std::vector<MenuBarAction::Kind>{MenuBarAction::Kind::sendFeedback, MenuBarAction::Kind::settings,
                                                       MenuBarAction::Kind::quit}));
    EXPECT_EQ(rows[0]->text(), QStringLiteral("Send Feedback\u2026"));
}

TEST(MenuBarViewTest, TheDotTakesTheColourOfTheOverallState) {
    const QPalette palette;
    // Ready and degraded have fixed colours, while preparing is derived from the palette and so
    // has to be compared using the same one.
    EXPECT_EQ(menuBarStatusColor(MenuBarStatus::degraded, palette), QColor::fromRgbF(0.72f, 0.43f, 0.18f));
    EXPECT_EQ(menuBarStatusColor(MenuBarStatus::indexing, palette), DesignTokens::accent());
    EXPECT_EQ(menuBarStatusColor(MenuBarStatus::ready, palette), QColor::fromRgbF(0.31f, 0.5f, 0.35f));
    EXPECT_EQ(menuBarStatusColor(MenuBarStatus::preparing, palette), DesignTokens::secondaryLabel(palette));
}

}  // namespace
}  // namespace vellowstrand
