#pragma once

#include <QAbstractButton>

namespace vellowstrand {

// An on/off switch: a rounded track with a round knob, filled with the accent while on. Its text is
// not drawn; it names the switch for accessibility.
class ToggleSwitch : public QAbstractButton {
public:
    explicit ToggleSwitch(const QString& accessibleName, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {36, 20}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vellowstrand
