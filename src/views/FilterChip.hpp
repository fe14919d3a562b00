#pragma once

#include <QAbstractButton>

namespace vellowstrand {

// One source filter of the chip strip: its title, semibold and underlined in the accent colour
// while it is the chosen filter. Checked means chosen; the owner sets it from the view model.
class FilterChip : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int verticalInset = 6;
    static constexpr int underline = 2;

    explicit FilterChip(const QString& title, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void checkStateSet() override;

private:
    QFont chipFont() const;
};

}  // namespace vellowstrand
