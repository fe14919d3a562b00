/*
 * Answers each question (the height for a width, the lines shown, the paint) from an
 * ElidedTextLayout built on the spot. No layout is kept, so a new text, font or width needs no
 * invalidation here.
 */
#include "views/ElidedTextView.hpp"

#include <QPainter>

#include <cmath>

#include "views/ElidedTextLayout.hpp"

namespace vellowstrand {

namespace {

// Before the first layout the view has no width of its own; this one stands in for the hint.
constexpr int hintWidth = 320;

}  // namespace

ElidedTextView::ElidedTextView(const QFont& font, DesignTokens::PaletteColor colour, int maxLines, QWidget* parent)
    : QWidget(parent), colour_(colour), maxLines_(maxLines) {
    setFont(font);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ElidedTextView::setText(const QString& text) {
    text_ = text;
    setAccessibleName(text);
    // Another text may wrap to another number of lines, so the parent layout has to ask for the
    // height again.
    updateGeometry();
    update();
}

QStringList ElidedTextView::shownLines() const { return ElidedTextLayout(text_, font(), {}, width(), maxLines_).lines(); }

int ElidedTextView::heightForWidth(int width) const {
    // Rounded up so the last line keeps its bottom edge: 40.2 gives 41.
    return static_cast<int>(std::ceil(ElidedTextLayout(text_, font(), {}, width, maxLines_).height()));
}

QSize ElidedTextView::sizeHint() const { return QSize(hintWidth, heightForWidth(hintWidth)); }

// The width may shrink to 0, but the height stays the one measured at hintWidth.
QSize ElidedTextView::minimumSizeHint() const { return QSize(0, heightForWidth(hintWidth)); }

void ElidedTextView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(colour_(palette()));
    ElidedTextLayout(text_, font(), {}, width(), maxLines_).draw(&painter, QPointF(0, 0));
}

}  // namespace vellowstrand
