#pragma once

#include <QPushButton>

namespace vellowstrand {

// A button drawn as a link: its text in the accent colour, no bezel, a pointing hand over it.
class LinkButton : public QPushButton {
public:
    LinkButton(const QString& text, const QFont& font, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vellowstrand
