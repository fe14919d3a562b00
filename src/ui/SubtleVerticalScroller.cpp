/*
 * Replaces a scroll area's vertical bar by one that draws just a thin knob. A shared proxy style
 * works out the geometry, and the bar's paint event asks that style for the knob part before
 * shrinking it to the visible knob, so what is drawn and what the mouse hits come from one
 * calculation. Range, page step and slider position come from the ordinary scroll bar.
 */
#include "ui/SubtleVerticalScroller.hpp"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>

#include "ui/DesignTokens.hpp"

namespace vellowstrand {

namespace {

// Lays the bar out as one track without arrow buttons, so that clicks and drags hit the knob where
// it is drawn, and marks it transient, which makes the scroll area lay it over its viewport.
class SubtleScrollerStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_ScrollBar_Transient) {
            return 1;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        switch (metric) {
        case PM_ScrollBarExtent:
            return SubtleVerticalScroller::extent;
        case PM_ScrollBarSliderMin:
            return SubtleVerticalScroller::minimumKnobPartLength;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override {
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || slider == nullptr) {
            return QProxyStyle::subControlRect(control, option, part, widget);
        }
        const QRect bar = slider->rect;
        // Uses the slider position, not the value: the two differ during a drag when tracking is
        // off.
        const QRect knob =
            subtleKnobPart(bar, slider->minimum, slider->maximum, slider->pageStep, slider->sliderPosition);
        switch (part) {
        case SC_ScrollBarSlider:
            return knob;
        case SC_ScrollBarGroove:
            return bar;
        case SC_ScrollBarSubPage:
            return knob.isEmpty() ? QRect() : QRect(bar.left(), bar.top(), bar.width(), knob.top() - bar.top());
        case SC_ScrollBarAddPage:
            // QRect::bottom() is top + height - 1, hence the + 1. In a bar 200 high with the knob
            // on rows 75 to 124, this part starts at 125 and is 199 - 124 = 75 high.
            return knob.isEmpty() ? QRect() : QRect(bar.left(), knob.bottom() + 1, bar.width(), bar.bottom() - knob.bottom());
        default:
            return QRect();
        }
    }
};

// One style for every slim scroller, owned by the application.
QStyle* subtleScrollerStyle() {
    // setStyle doesn't take ownership, so the application is made the parent. The guarded pointer
    // turns null when the application deletes the style, and a later call then makes a new one.
    static QPointer<QStyle> style;
    if (style.isNull()) {
        style = new SubtleScrollerStyle;
        style->setParent(qApp);
    }
    return style;
}

}  // namespace

SubtleVerticalScroller::SubtleVerticalScroller(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
    setStyle(subtleScrollerStyle());
}

void SubtleVerticalScroller::paintEvent(QPaintEvent*) {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect part = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    const std::optional<QRectF> knob = subtleKnobRect(QRectF(part));
    if (!knob) {
        return;
    }
    QColor colour = DesignTokens::label(palette());
    colour.setAlphaF(0.16f);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const double radius = knob->width() / 2;
    painter.drawRoundedRect(*knob, radius, radius);
}

QRect subtleKnobPart(const QRect& bar, int minimum, int maximum, int pageStep, int value) {
    if (maximum <= minimum || bar.isEmpty()) {
        return {};
    }
    // Converted before subtracting, so a range wider than int can't overflow.
    const double range = static_cast<double>(maximum) - minimum;
    const double shown = std::max(pageStep, 0);
    // Bar 200 high, range 0 to 300, page 100: 200 * 100 / 400 = 50. With a maximum of 9900 it
    // would be 2 and is raised to 20. The lower bound is capped at the bar's height because
    // std::clamp needs its bounds in order, which matters in a bar only 12 high.
    const int length = std::clamp(static_cast<int>(std::lround(bar.height() * shown / (range + shown))),
                                  std::min(SubtleVerticalScroller::minimumKnobPartLength, bar.height()), bar.height());
    // The knob travels over what its length leaves free: value 150 of 300 with 150 free puts it 75
    // down.
    const int offset = QStyle::sliderPositionFromValue(minimum, maximum, value, bar.height() - length);
    return QRect(bar.left(), bar.top() + offset, bar.width(), length);
}

std::optional<QRectF> subtleKnobRect(const QRectF& knobPart) {
    if (knobPart.width() <= 0 || knobPart.height() <= 0) {
        return std::nullopt;
    }
    const double width = std::min(std::max(knobPart.width() - 6, 3.0), 5.0);
    const double height = std::max(knobPart.height() - 4, 4.0);
    return QRectF(knobPart.center().x() - width / 2, knobPart.top() + 2, width, height);
}

bool installSubtleScrollIndicator(QAbstractScrollArea& area) {
    if (area.verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff ||
        qobject_cast<SubtleVerticalScroller*>(area.verticalScrollBar()) != nullptr) {
        return false;
    }
    // The area takes ownership, carries over the old bar's slider settings and deletes the old
    // bar, so pointers to it must be fetched anew.
    area.setVerticalScrollBar(new SubtleVerticalScroller);
    return true;
}

}  // namespace vellowstrand
