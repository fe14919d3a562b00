#pragma once

#include <QString>

#include <cstdint>

#include "ui/PaintedView.hpp"

namespace vellowstrand {

// A large number in compact form over a small caption, centred in the width it is given;
// announced as the plain number and the title.
struct QuietStatistic {
    static constexpr bool fillsWidth = true;
    static constexpr double spacing = 2;

    QString title;
    std::int64_t value = 0;

    static QFont valueFont();
    static QFont titleFont();

    QSizeF sizeHint(const QLocale& locale) const;
    QString accessibleName() const;
    void paint(QPainter& painter, const QRectF& frame, const PaintContext& context) const;
};

}  // namespace vellowstrand
