#pragma once

#include "store/DomainTypes.hpp"
#include "ui/PaintedView.hpp"

namespace vellowstrand {

// A small source icon and, when `showName`, the source's name upper-cased, in small spaced
// monospaced type of the secondary colour. Announced by the name as written, also without it.
struct SourceBadge {
    static constexpr bool fillsWidth = false;
    static constexpr double iconSize = 12;
    static constexpr double spacing = 7;

    SourceKind source = SourceKind::claudeCode;
    bool showName = true;

    static QFont font();
    // The text the badge shows: empty without the name.
    QString text() const;

    QSizeF sizeHint(const QLocale&) const;
    QString accessibleName() const;
    void paint(QPainter& painter, const QRectF& frame, const PaintContext& context) const;
};

}  // namespace vellowstrand
