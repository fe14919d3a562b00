#pragma once

#include <QWidget>

namespace vellowstrand {

// A divider one pixel thick in the hairline colour, across its place (horizontal) or along it
// (vertical). The colour is taken when it paints, so it follows a switch between light and dark.
class Hairline : public QWidget {
public:
    explicit Hairline(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vellowstrand
