#pragma once

#include "store/DomainTypes.hpp"
#include "ui/PaintedView.hpp"

namespace vellowstrand {

// A source's icon in the primary text colour, on the surface colour inside a square with a
// hairline rounded border; announced by the source's display name.
struct AgentMark {
    static constexpr bool fillsWidth = false;

    SourceKind source = SourceKind::claudeCode;
    double size = 28;

    QSizeF sizeHint(const QLocale&) const { return {size, size}; }
    QString accessibleName() const;
    void paint(QPainter& painter, const QRectF& frame, const PaintContext& context) const;
};

}  // namespace vellowstrand
