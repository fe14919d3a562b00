#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

#include "store/DomainTypes.hpp"
#include "ui/PaintedView.hpp"

namespace vellowstrand {

// A source's bare icon, fitted into a square of `size` centred in its frame, in `color` or else
// the secondary text colour. Decorative: it announces nothing.
struct AgentIcon {
    static constexpr bool fillsWidth = false;

    SourceKind source = SourceKind::claudeCode;
    double size = 16;
    std::optional<QColor> color;

    QSizeF sizeHint(const QLocale&) const { return {size, size}; }
    QString accessibleName() const { return {}; }
    void paint(QPainter& painter, const QRectF& frame, const PaintContext& context) const;
};

// A square of `size` centred in `frame`.
QRectF centredSquare(const QRectF& frame, double size);

}  // namespace vellowstrand
