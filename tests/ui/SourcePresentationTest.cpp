/*
 * Holds the expected names, badges, symbols and colours for sources and their indexing states,
 * written out as tables. The icon and symbol names are also looked up in Artwork, so a name that
 * matches its table but has no artwork fails too. The later tests cover the size of an agent's
 * icon and the sentences read out for a status row and a statistic, which are built from the same
 * names and labels.
 */
#include <gtest/gtest.h>

#include "ui/Artwork.hpp"
#include "ui/DesignTokens.hpp"
#include "ui/SourcePresentation.hpp"

namespace vellowstrand {
namespace {

TEST(SourcePresentationTest, EachSourcesNameBadgeAndIcon) {
    const struct {
        SourceKind source;
        const char* name;
        const char* badge;
        const char* icon;
    } cases[] = {
        // The web sources share the images of their agents; two have no image and use a symbol.
        {SourceKind::chatgptWeb, "ChatGPT", "CHATGPT", "AgentCodex"},
        {SourceKind::claudeWeb, "Claude", "CLAUDE", "AgentClaudeCode"},
        {SourceKind::geminiWeb, "Gemini", "GEMINI", "AgentGemini"},
        {SourceKind::grokWeb, "Grok", "GROK", "bolt"},
        {SourceKind::claudeCode, "Claude Code", "CLAUDE CODE", "AgentClaudeCode"},
        {SourceKind::codex, "Codex", "CODEX", "AgentCodex"},
        {SourceKind::geminiCLI, "Gemini CLI", "GEMINI CLI", "AgentGemini"},
        {SourceKind::openCode, "OpenCode", "OPENCODE", "AgentOpenCode"},
        {SourceKind::cursorAgent, "Cursor Agent", "CURSOR AGENT", "cursorarrow.rays"},
    };
    // The loop sees only the rows above, so a source kind added without a row has to be caught by
    // this count.
    ASSERT_EQ(std::size(cases), allSourceKinds.size());
    for (const auto& test : cases) {
        EXPECT_EQ(SourcePresentation::name(test.source), test.name);
        EXPECT_EQ(SourcePresentation::badgeText(test.source), test.badge);
        EXPECT_EQ(SourcePresentation::iconName(test.source), test.icon);
        EXPECT_TRUE(Artwork::contains(SourcePresentation::iconName(test.source))) << test.name;
    }
}

TEST(SourcePresentationTest, EachIndexingStatesLabelSymbolAndColour) {
    // Fixed text and window colours keep the expected secondary colour independent of the
    // desktop's theme. stateColor() must be given this same palette, because the checking and
    // notDetected rows take their colour from it.
    QPalette palette;
    palette.setColor(QPalette::WindowText, QColor(20, 20, 20));
    palette.setColor(QPalette::Window, QColor(236, 236, 236));
    const QColor secondary = DesignTokens::secondaryLabel(palette);
    const struct {
        SourceIndexState state;
        const char* label;
        const char* symbol;
        QColor colour;
    } cases[] = {
        {SourceIndexState::checking, "Checking", "clock", secondary},
        {SourceIndexState::indexing, "Indexing", "arrow.triangle.2.circlepath", DesignTokens::accent()},
        {SourceIndexState::ready, "Ready", "checkmark", QColor::fromRgbF(0.31f, 0.5f, 0.35f)},
        {SourceIndexState::degraded, "Needs attention", "exclamationmark", QColor::fromRgbF(0.72f, 0.43f, 0.18f)},
        {SourceIndexState::notDetected, "Not detected", "minus", secondary},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(SourcePresentation::stateLabel(test.state), test.label);
        EXPECT_EQ(SourcePresentation::stateSymbol(test.state), test.symbol);
        // QColor keeps more than eight bits a channel, so the expected colours are built from
        // fractions too. Rounding 0.31 to a byte first would give a colour that compares unequal.
        EXPECT_EQ(SourcePresentation::stateColor(test.state, palette), test.colour) << test.label;
        EXPECT_TRUE(Artwork::contains(SourcePresentation::stateSymbol(test.state))) << test.label;
    }
}

// The size is the larger of 13 and half the mark. The two meet at 26; from there halves are kept,
// so 27 gives 13.5 and not 13 or 14. A mark of 0 still gets 13.
TEST(SourcePresentationTest, AMarksIconIsHalfItsSizeButNeverBelowThirteen) {
    const struct {
        double mark;
        double icon;
    } cases[] = {{20, 13}, {26, 13}, {27, 13.5}, {28, 14}, {40, 20}, {0, 13}};
    for (const auto& [mark, icon] : cases) {
        EXPECT_EQ(SourcePresentation::agentMarkIconSize(mark), icon) << mark;
    }
}

// A row reads as name, state and count, joined by commas. Counts are plain digits with no grouping
// or shortening, so 1000000 stays "1000000" and not "1M" or "1,000,000".
TEST(SourcePresentationTest, AccessibleNamesSayTheCountsInFull) {
    const struct {
        SourceOverview overview;
        const char* expected;
    } rows[] = {
        {{SourceKind::claudeCode, SourceIndexState::ready, 1234, std::nullopt}, "Claude Code, Ready, 1234 sessions"},
        // The detail text is never announced.
        {{SourceKind::openCode, SourceIndexState::degraded, 1500, std::string("opencode failed")},
         "OpenCode, Needs attention, 1500 sessions"},
        {{SourceKind::geminiCLI, SourceIndexState::notDetected, 0, std::nullopt}, "Gemini CLI, Not detected, 0 sessions"},
        {{SourceKind::codex, SourceIndexState::indexing, 1000000, std::nullopt}, "Codex, Indexing, 1000000 sessions"},
    };
    for (const auto& [overview, expected] : rows) {
        EXPECT_EQ(SourcePresentation::statusRowAccessibleName(overview), expected);
    }
    // A statistic puts the number before its title, unlike a status row, which begins with the
    // name.
    EXPECT_EQ(SourcePresentation::quietStatisticAccessibleName(QStringLiteral("Messages"), 1234567), "1234567 Messages");
    EXPECT_EQ(SourcePresentation::quietStatisticAccessibleName(QStringLiteral("Sources"), 4), "4 Sources");
}

}  // namespace
}  // namespace vellowstrand
