#pragma once

#include <QString>
#include <QWidget>

namespace vellowstrand {

class LayoutFrameCollector;
class ToneLabel;

// One row of a settings page: a title over a wrapping detail on the left, the control at the
// trailing edge of a 160-wide box on the right, a hairline over the top edge. At least 74 high,
// taller when the detail needs more lines. Reports "row.<key>" and "control.<key>".
class SettingsRow : public QWidget {
public:
    static constexpr int controlBoxWidth = 160;
    static constexpr int minimumHeight = 74;

    SettingsRow(const QString& key, const QString& title, const QString& detail, QWidget* control,
                LayoutFrameCollector& frames, QWidget* parent = nullptr);

    void setDetail(const QString& detail);
    QString detail() const;
    QWidget* controlBox() const { return controlBox_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ToneLabel* detail_;
    QWidget* controlBox_;
};

// A box `width` wide holding `control` at its trailing edge, the control no wider than the box.
QWidget* trailingBox(QWidget* control, int width, QWidget* parent = nullptr);

}  // namespace vellowstrand
