/*
 * Maps a source or an indexing state to what the views show for it. States go through one table,
 * from which label, symbol and tint are read by way of a shared lookup; the tint becomes a real
 * colour when a palette is given. Sources go through a switch for their icon and through
 * displayName for their name, and the spoken row text is put together from these same functions.
 */
#include "ui/SourcePresentation.hpp"

#include <algorithm>

#include "ui/DesignTokens.hpp"

namespace vellowstrand::SourcePresentation {

namespace {

// Where a state's colour comes from: the palette's secondary text, the accent, or a fixed hue.
enum class StateTint { secondary, accent, ready, degraded };

struct StateStyle {
    SourceIndexState state;
    const char* label;
    const char* symbol;
    StateTint tint;
};

// One row per state. The lookup dereferences what it finds without checking, so a state added to
// the enum needs a row here too.
constexpr StateStyle stateStyles[] = {
    {SourceIndexState::checking, "Checking", "clock", StateTint::secondary},
    {SourceIndexState::indexing, "Indexing", "arrow.triangle.2.circlepath", StateTint::accent},
    {SourceIndexState::ready, "Ready", "checkmark", StateTint::ready},
    {SourceIndexState::degraded, "Needs attention", "exclamationmark", StateTint::degraded},
    {SourceIndexState::notDetected, "Not detected", "minus", StateTint::secondary},
};

const StateStyle& styleOf(SourceIndexState state) {
    return *std::find_if(std::begin(stateStyles), std::end(stateStyles),
                         [state](const StateStyle& style) { return style.state == state; });
}

}  // namespace

QString iconName(SourceKind source) {
    switch (source) {
    case SourceKind::chatgptWeb:
    case SourceKind::codex:
        return QStringLiteral("AgentCodex");
    case SourceKind::claudeWeb:
    case SourceKind::claudeCode:
        return QStringLiteral("AgentClaudeCode");
    case SourceKind::geminiWeb:
    case SourceKind::geminiCLI:
        return QStringLiteral("AgentGemini");
    case SourceKind::openCode:
        return QStringLiteral("AgentOpenCode");
    case SourceKind::grokWeb:
        return QStringLiteral("bolt");
    case SourceKind::cursorAgent:
        return QStringLiteral("cursorarrow.rays");
    }
    // Reached by a value that none of the cases lists.
    return QStringLiteral("bolt");
}

// Read as Latin-1, so the table's labels must stay within that set.
QString stateLabel(SourceIndexState state) { return QString::fromLatin1(styleOf(state).label); }

QString stateSymbol(SourceIndexState state) { return QString::fromLatin1(styleOf(state).symbol); }

QColor stateColor(SourceIndexState state, const QPalette& palette) {
    switch (styleOf(state).tint) {
    case StateTint::secondary:
        return DesignTokens::secondaryLabel(palette);
    case StateTint::accent:
        return DesignTokens::accentForeground(palette);
    case StateTint::ready:
        return QColor::fromRgbF(0.31f, 0.5f, 0.35f);
    case StateTint::degraded:
        return QColor::fromRgbF(0.72f, 0.43f, 0.18f);
    }
    return DesignTokens::secondaryLabel(palette);
}

QString name(SourceKind source) { return QString::fromUtf8(displayName(source)); }

QString badgeText(SourceKind source) { return name(source).toUpper(); }

// A mark of 28 gives an icon of 14; one of 20 would give 10 and is raised to 13.
double agentMarkIconSize(double markSize) { return std::max(markSize * 0.5, 13.0); }

QString statusRowAccessibleName(const SourceOverview& overview) {
    // A ready source with 1200 sessions ends in "Ready, 1200 sessions": the count is written in
    // full, without digit grouping.
    return name(overview.source) + QStringLiteral(", ") + stateLabel(overview.state) + QStringLiteral(", ") +
           QString::number(overview.sessionCount) + QStringLiteral(" sessions");
}

QString quietStatisticAccessibleName(const QString& title, std::int64_t value) {
    return QString::number(value) + QLatin1Char(' ') + title;
}

}  // namespace vellowstrand::SourcePresentation
