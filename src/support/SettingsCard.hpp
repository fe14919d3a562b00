#pragma once

#include <QWidget>

class QVBoxLayout;

namespace vellowstrand {

// A card under the rows of a settings page: a leading-aligned column of lines on the surface
// colour, inset 16 on every side, with the card border over it.
class SettingsCard : public QWidget {
public:
    explicit SettingsCard(int spacing, QWidget* parent = nullptr);

    QVBoxLayout* lines() const { return lines_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* lines_;
};

}  // namespace vellowstrand
