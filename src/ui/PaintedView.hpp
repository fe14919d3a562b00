#pragma once

#include <QEvent>
#include <QLocale>
#include <QPainter>
#include <QPalette>
#include <QWidget>

#include <cmath>
#include <utility>

namespace vellowstrand {

// What a view reads while it draws: the colours and the number locale of its host, taken at paint
// time so a changed palette or locale shows at the next repaint.
struct PaintContext {
    const QPalette& palette;
    const QLocale& locale;
};

// A thin widget over a plain view value (AgentIcon, SourceBadge, ...): the value sizes, draws and
// names itself; the widget only hosts it. Each view is one element for accessibility, named by the
// value. A value type offers:
//   QSizeF sizeHint(const QLocale&) const; QString accessibleName() const;
//   void paint(QPainter&, const QRectF& frame, const PaintContext&) const;
//   static constexpr bool fillsWidth;  (true: stretched to the width it is given)
template <typename View>
class PaintedView : public QWidget {
public:
    explicit PaintedView(View view, QWidget* parent = nullptr) : QWidget(parent), view_(std::move(view)) {
        setSizePolicy(View::fillsWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAccessibleName(view_.accessibleName());
    }

    const View& view() const { return view_; }

    void setView(View view) {
        view_ = std::move(view);
        setAccessibleName(view_.accessibleName());
        updateGeometry();
        update();
    }

    QSize sizeHint() const override {
        const QSizeF size = view_.sizeHint(locale());
        return QSize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
    }

    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette colours = palette();
        const QLocale numbers = locale();
        view_.paint(painter, QRectF(rect()), PaintContext{colours, numbers});
    }

    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::LocaleChange) {
            updateGeometry();
            update();
        }
        QWidget::changeEvent(event);
    }

private:
    View view_;
};

}  // namespace vellowstrand
