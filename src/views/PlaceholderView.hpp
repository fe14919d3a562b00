#pragma once

#include <QWidget>

class QLabel;

namespace vellowstrand {

// A centred symbol, bold title and secondary description, for a pane with nothing to show.
class PlaceholderView : public QWidget {
public:
    explicit PlaceholderView(QWidget* parent = nullptr);
    void show(const QString& symbol, const QString& title, const QString& description);

    QString title() const;
    QString description() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    QLabel* title_;
    QLabel* description_;
};

}  // namespace vellowstrand
