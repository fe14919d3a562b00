#pragma once

#include <QScrollArea>

#include <cstdint>

namespace vellowstrand {

// A request to scroll the strip sideways by `delta`; a command is applied once, when its sequence
// differs from the last one seen.
struct HorizontalScrollCommand {
    std::int64_t sequence = 0;
    double delta = 0;
    bool operator==(const HorizontalScrollCommand&) const = default;
};

// The offset after scrolling by `delta` from `offset`, kept between 0 and the largest offset
// (document width less visible width, or 0 when the document is narrower).
double scrolledHorizontalOffset(double offset, double delta, double documentWidth, double visibleWidth);

// A horizontal strip that never shows scroll bars: its content keeps its natural width, sits at the
// leading edge, is never lower than the strip, and moves sideways with the user's scroll gestures
// when it is wider than the strip. Having nothing to scroll vertically, it turns a vertical wheel
// (with or without Shift) into a sideways move, so that a plain mouse reaches every chip.
class IndicatorlessHorizontalScrollArea : public QScrollArea {
    Q_OBJECT
public:
    // The command current at creation is taken as seen, so it is never applied.
    explicit IndicatorlessHorizontalScrollArea(HorizontalScrollCommand command = {}, QWidget* parent = nullptr);

    // Takes the content (owned from now on). Its size hint is measured anew at every layout.
    void setContent(QWidget* content);
    // Measures the content again, after a change of it.
    void contentChanged();
    // Scrolls by the command's delta when its sequence is new; otherwise nothing happens.
    void apply(const HorizontalScrollCommand& command);

    // Scrolls just enough that `child` (a widget of the content) is wholly in view.
    void scrollToShow(QWidget* child);

    int horizontalOffset() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutContent();
    // Moves the content by `delta` points, kept within its width.
    void scrollBy(double delta);

    std::int64_t lastCommandSequence_;
};

}  // namespace vellowstrand
