// The shared source views, the design tokens and the slim scroller, as galleries.

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <functional>
#include <utility>

#include "store/DomainTypes.hpp"
#include "tools/screenshots/Scene.hpp"
#include "tools/screenshots/SceneWidgets.hpp"
#include "ui/AgentIcon.hpp"
#include "ui/AgentMark.hpp"
#include "ui/DesignFonts.hpp"
#include "ui/DesignTokens.hpp"
#include "ui/QuietStatistic.hpp"
#include "ui/SourceBadge.hpp"
#include "ui/SourceStatusRow.hpp"
#include "ui/SubtleVerticalScroller.hpp"

namespace vellowstrand::screenshots {

namespace {

// Turns a paintable value into a widget that keeps its own copy, so temporaries can be passed. The
// widget has no parent until the layout it is added to is installed on one.
template <typename View>
QWidget* view(View value) {
    return new PaintedView<View>(std::move(value));
}

// Every source in every size of icon, mark and badge.
QWidget* sourceTable() {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(6);
    // Headings and cells are matched by position alone: the seven names here must stay in the
    // order of the seven entries in `cells`.
    const QStringList headings{"Badge", "Badge, icon only", "Icon 16", "Icon 24, accent", "Mark 20", "Mark 28", "Mark 40"};
    for (int column = 0; column < headings.size(); ++column) {
        grid->addWidget(caption(headings[column]), 0, column, Qt::AlignLeft | Qt::AlignBottom);
    }
    // Row 0 holds the headings.
    int row = 1;
    for (const SourceKind source : allSourceKinds) {
        // Built anew for each source, because a widget can sit in only one cell. The alignments
        // keep each item at its own size instead of stretching it over the cell. The accent colour
        // is resolved here from the application's palette, so that palette must be set before the
        // scene is built; a later change would not reach these icons.
        const std::pair<QWidget*, Qt::Alignment> cells[] = {
            {view(SourceBadge{source, true}), Qt::AlignLeft | Qt::AlignVCenter},
            {view(SourceBadge{source, false}), Qt::AlignLeft | Qt::AlignVCenter},
            {view(AgentIcon{source, 16, std::nullopt}), Qt::AlignLeft | Qt::AlignVCenter},
            {view(AgentIcon{source, 24, DesignTokens::accentForeground(QApplication::palette())}),
             Qt::AlignLeft | Qt::AlignVCenter},
            {view(AgentMark{source, 20}), Qt::AlignLeft | Qt::AlignVCenter},
            {view(AgentMark{source, 28}), Qt::AlignLeft | Qt::AlignVCenter},
            {view(AgentMark{source, 40}), Qt::AlignLeft | Qt::AlignVCenter},
        };
        for (int column = 0; column < static_cast<int>(std::size(cells)); ++column) {
            grid->addWidget(cells[column].first, row, column, cells[column].second);
        }
        ++row;
    }
    auto* holder = new QWidget;
    // A layout installed on a widget otherwise takes the style's margins, which would indent the
    // table against its caption.
    grid->setContentsMargins(0, 0, 0, 0);
    holder->setLayout(grid);
    return holder;
}

// The status rows of a source list, one per state, separated as the menu-bar panel separates them.
QWidget* statusCard() {
    // The counts run from one digit to seven, with 999 just under a thousand, so the picture shows
    // how numbers of different lengths fit the row. The degraded row alone carries a text in its
    // last field.
    const SourceOverview overviews[] = {
        {SourceKind::claudeCode, SourceIndexState::checking, 0, std::nullopt},
        {SourceKind::codex, SourceIndexState::indexing, 999, std::nullopt},
        {SourceKind::geminiCLI, SourceIndexState::ready, 1500, std::nullopt},
        {SourceKind::openCode, SourceIndexState::degraded, 12345, std::string("not shown")},
        {SourceKind::cursorAgent, SourceIndexState::notDetected, 1000000, std::nullopt},
    };
    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(0, 6, 0, 6);
    rows->setSpacing(0);
    for (const SourceOverview& overview : overviews) {
        // Puts a divider before each row but the first, four for the five rows. The address
        // comparison works only because the loop takes the elements by reference; a copy would
        // never match.
        if (&overview != std::begin(overviews)) {
            rows->addWidget(divider(Qt::Horizontal, 52));
        }
        // The side padding belongs to each row's own layout and not to `rows`, so the dividers are
        // not narrowed by it.
        auto* padded = new QHBoxLayout;
        padded->setContentsMargins(14, 0, 14, 0);
        padded->addWidget(view(SourceStatusRow{overview}));
        rows->addLayout(padded);
    }
    return new Card(rows);
}

// Three cells with numbers of four, seven and one digits, to show uneven widths side by side. The
// dividers are centred so that the layout does not stretch them to the full height of the row.
QWidget* statisticsCard() {
    auto* counters = new QHBoxLayout;
    counters->setContentsMargins(0, 13, 0, 13);
    counters->setSpacing(0);
    counters->addWidget(view(QuietStatistic{QStringLiteral("Sessions"), 1234}));
    counters->addWidget(divider(Qt::Vertical, 0, 34), 0, Qt::AlignVCenter);
    counters->addWidget(view(QuietStatistic{QStringLiteral("Messages"), 1234567}));
    counters->addWidget(divider(Qt::Vertical, 0, 34), 0, Qt::AlignVCenter);
    counters->addWidget(view(QuietStatistic{QStringLiteral("Sources"), 4}));
    return new Card(counters);
}

// A list long enough to scroll, with the slim scroller, scrolled part way down.
QWidget* scrollingList() {
    auto* content = new QWidget;
    auto* lines = new QVBoxLayout(content);
    lines->setContentsMargins(12, 8, 12, 8);
    // The list has to be taller than the area ever gets in the gallery; otherwise the scroll range
    // is empty and nothing is scrolled.
    for (int line = 1; line <= 30; ++line) {
        auto* label = new QLabel(QStringLiteral("Row %1 of a long list").arg(line));
        label->setTextFormat(Qt::PlainText);
        lines->addWidget(label);
    }
    auto* area = new QScrollArea;
    // The card's surface shows through.
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    // The content already has its layout and rows at this point, as QScrollArea needs in order to
    // size it. The area takes ownership.
    area->setWidget(content);
    // The content follows the viewport's width. With the horizontal bar off, a row wider than that
    // would be cut short with no way to reach the rest.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    installSubtleScrollIndicator(*area);
    area->setMinimumHeight(120);
    area->setMinimumWidth(200);
    // Part way down, once the area has its size.
    QObject::connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, area, [area](int, int maximum) {
        // Multiplied before dividing, since 2 / 5 alone is 0 in integers: a maximum of 400 gives
        // 160, and 333 gives 133. Setting the value leaves the range alone, so this does not
        // trigger itself, and it runs again whenever a resize changes the range.
        area->verticalScrollBar()->setValue(maximum * 2 / 5);
    });
    auto* frame = new QVBoxLayout;
    frame->setContentsMargins(1, 4, 1, 4);
    frame->addWidget(area);
    return new Card(frame);
}

// The colour tokens as swatches with their names.
QWidget* tokenSwatches() {
    using Resolve = std::function<QColor(const QPalette&)>;
    // `std::function` gives the entries one type: the tokens that read the palette are named
    // directly, while `accent` takes no argument and needs the wrapper.
    const std::pair<const char*, Resolve> tokens[] = {
        {"accent", [](const QPalette&) { return DesignTokens::accent(); }},
        {"accentForeground", DesignTokens::accentForeground},
        {"bubbleTint", DesignTokens::bubbleTint},
        {"label", DesignTokens::label},
        {"viewerBackground", DesignTokens::viewerBackground},
        {"windowBackground", DesignTokens::windowBackground},
        {"surface", DesignTokens::surface},
        {"sidebarBackground", DesignTokens::sidebarBackground},
        {"hairline", DesignTokens::hairline},
        {"secondaryLabel", DesignTokens::secondaryLabel},
        {"tertiaryLabel", DesignTokens::tertiaryLabel},
        {"orange", DesignTokens::orange},
        {"red", DesignTokens::red},
    };
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    int index = 0;
    for (const auto& [name, resolve] : tokens) {
        // An init-capture: clang before 16 cannot capture a structured binding.
        auto* swatch = new PaintedBox(QSize(30, 18), [resolve = resolve](QPainter& painter, const QRectF& frame,
                                                                          const QWidget& host) {
            // Resolved at each paint from the swatch's own palette, so the colours follow a
            // palette change, unlike the accent icons in the source table.
            painter.setBrush(resolve(host.palette()));
            painter.setPen(QPen(DesignTokens::tertiaryLabel(host.palette()), 1));
            // A pen one unit wide is centred on its path. The half-unit inset moves a 30 wide
            // frame's edges to 0.5 and 29.5, so the outline fills whole pixels and is not clipped.
            painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        });
        auto* label = new QLabel(QString::fromLatin1(name));
        label->setTextFormat(Qt::PlainText);
        label->setFont(DesignFonts::caption());
        // Seven tokens go down each pair of columns, swatch then name. Index 9, `secondaryLabel`,
        // lands in row 2 with its swatch in column 2 and its name in column 3.
        const int row = index % 7;
        const int column = (index / 7) * 2;
        grid->addWidget(swatch, row, column);
        grid->addWidget(label, row, column + 1);
        ++index;
    }
    // Column 4 is empty and takes the spare width, which keeps names next to their swatches. A
    // fifteenth token would start a third pair there, and the stretch would have to move on.
    grid->setColumnStretch(4, 1);
    auto* holder = new QWidget;
    holder->setLayout(grid);
    return holder;
}

std::unique_ptr<QWidget> sourceViewsGallery(SceneContext&) {
    auto* left = new QVBoxLayout;
    left->setSpacing(8);
    left->addWidget(caption(QStringLiteral("SOURCES: BADGES, ICONS AND MARKS")));
    left->addWidget(sourceTable());
    left->addSpacing(10);
    left->addWidget(caption(QStringLiteral("COLOUR TOKENS")));
    left->addWidget(tokenSwatches());
    // Spare height collects below the swatches instead of spreading the sections apart.
    left->addStretch(1);

    auto* right = new QVBoxLayout;
    right->setSpacing(8);
    right->addWidget(caption(QStringLiteral("STATUS ROWS, ONE PER STATE")));
    right->addWidget(statusCard());
    right->addSpacing(10);
    right->addWidget(caption(QStringLiteral("QUIET STATISTICS")));
    right->addWidget(statisticsCard());
    right->addSpacing(10);
    right->addWidget(caption(QStringLiteral("SLIM SCROLLER")));
    // The stretch factor gives the scroller the spare height of the right column, so no closing
    // stretch is needed there.
    right->addWidget(scrollingList(), 1);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(28);
    // The left column keeps its natural width and the right one takes what is left over.
    columns->addLayout(left, 0);
    columns->addLayout(right, 1);
    return std::unique_ptr<QWidget>(galleryPage(columns));
}

// The source rows alone, as wide as the menu-bar panel that will show them.
std::unique_ptr<QWidget> statusRowsPanel(SceneContext&) {
    auto* page = new QVBoxLayout;
    // Each call builds new widgets, so the same cards can appear here and in the gallery without
    // sharing anything.
    page->addWidget(statusCard());
    page->addWidget(statisticsCard());
    page->addStretch(1);
    return std::unique_ptr<QWidget>(galleryPage(page));
}

const SceneRegistration statusRows{{QStringLiteral("source-status-rows"), QSize(360 + 40, 0), statusRowsPanel}};
const SceneRegistration sourceViews{{QStringLiteral("source-views"), QSize(980, 700), sourceViewsGallery}};

}  // namespace

}  // namespace vellowstrand::screenshots
