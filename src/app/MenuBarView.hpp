#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <vector>

#include "app/MenuBarState.hpp"
#include "ui/PaintedView.hpp"
#include "ui/QuietStatistic.hpp"

class QLabel;
class QTimer;
class QVBoxLayout;

namespace vellowstrand {

// The colour of the header's dot for an overall state, drawn with `palette`.
QColor menuBarStatusColor(MenuBarStatus status, const QPalette& palette);

// The tray icon's panel, 360 wide: a header with the overall state, the session, message and
// source counts, one status row per source, and the feedback, settings and quit rows. It shows the
// state it is given and holds none of its own; the rows only ask, through actionChosen. While
// shown it keeps "Updated … ago" current. UI thread only.
class MenuBarView : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 360;

    // `now` gives the time "Updated … ago" counts from.
    explicit MenuBarView(std::function<Timestamp()> now = &currentTimestamp, QWidget* parent = nullptr);

    void setState(MenuBarState state);
    const MenuBarState& state() const { return state_; }

signals:
    void actionChosen(MenuBarAction::Kind kind);
    // The panel came on screen.
    void shown();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeCounters();
    QWidget* makeActions();
    void showHeader();
    void showCounters();
    void showSources();

    // Set in the constructor, then constant.
    const std::function<Timestamp()> now_;
    // UI thread only.
    MenuBarState state_;
    QWidget* dot_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* separator_ = nullptr;
    QLabel* updated_ = nullptr;
    QLabel* readyCount_ = nullptr;
    std::vector<PaintedView<QuietStatistic>*> statistics_;
    QVBoxLayout* sourceRows_ = nullptr;
    QTimer* clock_ = nullptr;
};

}  // namespace vellowstrand
