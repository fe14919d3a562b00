/*
 * Checks the settings logic without building a settings window: page names, the text form of a
 * layout, the view model's state and the composed texts. The view model is driven by direct calls
 * and watched through its getters, its signals, the clipboard and a recording URL opener. The
 * clipboard needs a running QGuiApplication, which the test program's main has to create.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

#include "support/SettingsFakes.hpp"
#include "support/SettingsLayoutLog.hpp"
#include "support/SettingsPage.hpp"
#include "support/SettingsTexts.hpp"
#include "support/SettingsViewModel.hpp"

namespace vellowstrand {
namespace {

using testing::LogLines;
using testing::RecordingUrlOpener;

TEST(SettingsViewModelTest, PagesAreNamedByTheirRawValues) {
    struct Case {
        SettingsPage page;
        const char* raw;
        const char* eyebrow;
        const char* title;
    };
    const Case cases[] = {{SettingsPage::general, "general", "GENERAL", "General"},
                          {SettingsPage::sources, "sources", "SOURCES", "Sources"},
                          {SettingsPage::support, "support", "SUPPORT", "Support"}};
    // Has to stop the test on a mismatch, because the loop uses one index for both arrays.
    ASSERT_EQ(std::size(allSettingsPages), std::size(cases));
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const Case& c = cases[index];
        EXPECT_EQ(allSettingsPages[index], c.page) << "sidebar order";
        EXPECT_EQ(rawValue(c.page), c.raw);
        EXPECT_EQ(settingsPage(c.raw), c.page);
        EXPECT_EQ(eyebrow(c.page), c.eyebrow);
        EXPECT_EQ(title(c.page), c.title);
    }
    // The lookup is exact: other capitals, an empty string or a trailing space find no page.
    for (const char* other : {"General", "SUPPORT", "", "general "}) {
        EXPECT_EQ(settingsPage(other), std::nullopt) << other;
    }
}

TEST(SettingsViewModelTest, TheSnapshotSortsIdsByCodePointAndRoundsEveryNumber) {
    // The frames are given out of order on purpose. Numbers are rounded to whole ones: -41.6
    // becomes -42, and the halves 120.5 and 20.5 become 120 and 20, where std::round would give
    // 121 and 21. The right edge is x plus width, so 267 + 455.2 = 722.2 is written as 722.
    const LayoutFrames frames{
        {"visible.menu_bar", {600.4, 120.5, 36, 20}},
        {"row.support.View Policy", {0, 0, 1, 1}},
        {"root", {0, 0, 760, 540}},
        {"row.menu_bar", {267, -41.6, 455.2, 74}},
        {"control.menu_bar", {562, 10, 160, 20.5}},
        {"row.support.Report a Bug", {0, 0, 1, 1}},
        {"intrinsic.shortcut", {1, 2, 3, 4}},
    };
    EXPECT_EQ(SettingsLayoutLog::snapshot(frames),
              "control.menu_bar=562,10 160x20 right=722 "
              "intrinsic.shortcut=1,2 3x4 right=4 "
              "root=0,0 760x540 right=760 "
              "row.menu_bar=267,-42 455x74 right=722 "
              "row.support.Report a Bug=0,0 1x1 right=1 "
              "row.support.View Policy=0,0 1x1 right=1 "
              "visible.menu_bar=600,120 36x20 right=636");
    EXPECT_EQ(SettingsLayoutLog::snapshot({{"root", {0, 0, 760, 540}}}), "root=0,0 760x540 right=760");
    EXPECT_EQ(SettingsLayoutLog::snapshot({}), "");
}

TEST(SettingsViewModelTest, TheLayoutIsLoggedOnlyWhenItsRoundedTextChanges) {
    const LogLines log("WindowLayout");
    SettingsLayoutLog layout;
    layout.logIfChanged({{"root", {0, 0, 760, 540}}});
    // 760.2 and 539.8 round to 760 and 540, the same text as before, so this call writes no line.
    // Of the four calls only the first and the last do.
    layout.logIfChanged({{"root", {0, 0, 760.2, 539.8}}});
    layout.logIfChanged({});
    EXPECT_EQ(layout.lastSnapshot(), "root=0,0 760x540 right=760") << "an empty map keeps the last snapshot";
    layout.logIfChanged({{"root", {0, 0, 800, 540}}});
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"settings_layout root=0,0 760x540 right=760",
                                                     "settings_layout root=0,0 800x540 right=800"}));
}

TEST(SettingsViewModelTest, AFeedbackRequestShowsTheSupportPageWithTheForm) {
    SettingsViewModel settings({});
    EXPECT_EQ(settings.selection(), SettingsPage::general);
    EXPECT_EQ(settings.feedbackCategory(), std::nullopt);
    // The spies count just what the request causes: one page change, from general to support, and
    // one form change.
    QSignalSpy pages(&settings, &SettingsViewModel::selectionChanged);
    QSignalSpy forms(&settings, &SettingsViewModel::feedbackCategoryChanged);
    settings.handleShowFeedbackForm(FeedbackCategory::bug);
    EXPECT_EQ(settings.selection(), SettingsPage::support);
    EXPECT_EQ(settings.feedbackCategory(), FeedbackCategory::bug);
    EXPECT_EQ(pages.count(), 1);
    EXPECT_EQ(forms.count(), 1);
}

TEST(SettingsViewModelTest, CopyingTheAddressLeavesANoticeForGood) {
    SettingsViewModel settings({"help@example.org", std::nullopt});
    EXPECT_EQ(settings.supportNotice(), std::nullopt);
    // Other text goes in first, so that a match after the first press proves the copy took place.
    // The second press shows that the notice stays rather than toggling off.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    for (int press = 0; press < 2; ++press) {
        settings.copyContactEmail();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("help@example.org"));
        EXPECT_EQ(settings.supportNotice(), "Email address copied.");
    }
    // Leaving the support page and coming back does not clear the notice.
    settings.setSelection(SettingsPage::general);
    settings.setSelection(SettingsPage::support);
    EXPECT_EQ(settings.supportNotice(), "Email address copied.");
}

TEST(SettingsViewModelTest, ThePrivacyPageOpensOnlyWhenTheBuildNamesIt) {
    // Must exist before the first open call, to catch the address. The single entry at the end
    // also proves that the view model without an address opened nothing.
    RecordingUrlOpener opener;
    SettingsViewModel configured({"", std::string("https://example.org/privacy")});
    configured.openPrivacyPolicy();
    SettingsViewModel unconfigured({});
    unconfigured.openPrivacyPolicy();
    EXPECT_EQ(opener.opened, std::vector<std::string>{"https://example.org/privacy"});
}

TEST(SettingsViewModelTest, ComposedTextsNameTheTerminalAndTheVersion) {
    EXPECT_EQ(SettingsTexts::terminalDescription("Ghostty"), "Resume in a new Ghostty window using your login shell.");
    EXPECT_EQ(SettingsTexts::sidebarFooter("1.2.0", "7"), "VERSION 1.2.0 (7)");
    EXPECT_EQ(SettingsTexts::contactVersionLine("1.2.0", "7"), "Vellowstrand 1.2.0 (7)");
    // The view's tests look up buttons by these keys, such as "support.Report a Bug", and the
    // layout log builds its row ids on them.
    for (const auto& row : SettingsTexts::supportRows) {
        EXPECT_EQ(row.row.key, "support." + std::string(row.button)) << "a support row is keyed by its button";
    }
}

}  // namespace
}  // namespace vellowstrand
