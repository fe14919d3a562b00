/*
 * Declares a fixed-size widget whose timer drives the turning arc while the widget is shown.
 */
#pragma once

#include <QWidget>

class QTimer;

namespace vellowstrand {

// An indeterminate progress indicator: a turning arc.
class BusyIndicator : public QWidget {
public:
    explicit BusyIndicator(int size, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int size_;
    // Degrees turned, from 0 to 330 in steps of 30.
    int angle_ = 0;
    // Child of this widget, which deletes it.
    QTimer* timer_;
};

}  // namespace vellowstrand
