#pragma once

#include <QString>

#include "ui/DesignTokens.hpp"
#include "ui/PaintedView.hpp"

namespace vellowstrand {

// One of the shared symbols (see Artwork), fitted into a square of `size` centred in its frame and
// tinted with a colour of the palette it is drawn with, so it follows a switch to dark and back.
// Decorative: the label beside it says what it means.
struct SymbolImage {
    static constexpr bool fillsWidth = false;

    QString name;
    double size = 13;
    DesignTokens::PaletteColor tint = DesignTokens::secondaryLabel;

    QSizeF sizeHint(const QLocale&) const { return {size, size}; }
    QString accessibleName() const { return {}; }
    void paint(QPainter& painter, const QRectF& frame, const PaintContext& context) const;
};

}  // namespace vellowstrand
