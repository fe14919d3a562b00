#pragma once

#include "store/SharedRecords.hpp"
#include "ui/PaintedView.hpp"

namespace vellowstrand {

// One source in a list of sources: its mark, its name, its indexing state with the state's symbol
// and colour, and its session count in compact form. The detail text is not shown.
struct SourceStatusRow {
    static constexpr bool fillsWidth = true;
    static constexpr double markSize = 28;
    static constexpr double spacing = 10;
    static constexpr double minimumGap = 8;
    static constexpr double stateWidth = 105;
    static constexpr double countWidth = 30;
    static constexpr double minimumHeight = 38;

    SourceOverview overview{SourceKind::claudeCode, SourceIndexState::checking, 0, std::nullopt};

    static QFont nameFont();
    static QFont stateFont();
    static QFont countFont();

    QSizeF sizeHint(const QLocale& locale) const;
    QString accessibleName() const;
    void paint(QPainter& painter, const QRectF& frame, const PaintContext& context) const;
};

// A state's symbol followed by its label, in the state's colour, left-aligned in `frame`.
void paintStateLabel(QPainter& painter, SourceIndexState state, const QRectF& frame, const QPalette& palette);

}  // namespace vellowstrand
