#pragma once

#include <QRect>
#include <QRectF>
#include <QScrollBar>

#include <optional>

class QAbstractScrollArea;

namespace vellowstrand {

// The quiet vertical scroll indicator of long lists: no track and no arrows, a thin rounded knob
// in the text colour at 16% opacity, laid over the content's right edge instead of beside it.
// It scrolls like any scroll bar (drag the knob, click above or below it, the wheel).
class SubtleVerticalScroller : public QScrollBar {
    Q_OBJECT
public:
    // Width of the bar, which is also the width of the knob part the knob is drawn in.
    static constexpr int extent = 11;
    static constexpr int minimumKnobPartLength = 20;

    explicit SubtleVerticalScroller(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Where the knob part lies in a bar that is all track: as long as the shown share of the content
// (at least the minimum length), placed by the value. Empty when there is nothing to scroll.
QRect subtleKnobPart(const QRect& bar, int minimum, int maximum, int pageStep, int value);

// The knob drawn inside the knob part K: between 3 and 5 wide (K's width less 6), K's height less
// 4 (at least 4), centred across K and starting 2 from its top. None for an empty K.
std::optional<QRectF> subtleKnobRect(const QRectF& knobPart);

// Gives the area the slim scroller in place of its vertical scroll bar. Nothing happens when the
// area never shows a vertical bar or already has the slim one; returns whether it changed the area.
bool installSubtleScrollIndicator(QAbstractScrollArea& area);

}  // namespace vellowstrand
