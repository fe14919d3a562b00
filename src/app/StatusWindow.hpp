#pragma once

#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace vellowstrand {

class AppModel;

// A plain window over the application model: the start-up status, the statistics, and a search
// field whose results are listed as text.
class StatusWindow : public QWidget {
    Q_OBJECT
public:
    explicit StatusWindow(AppModel& model, QWidget* parent = nullptr);

    QAction* quitAction() const { return quitAction_; }

private:
    void showStatus();
    void showStatistics();
    void attachWorkspace();
    void showResults();

    AppModel& model_;
    QLabel* status_;
    QLabel* statistics_;
    QLineEdit* searchField_;
    QPlainTextEdit* results_;
    QAction* quitAction_;
};

}  // namespace vellowstrand
