/*
 * Mirrors the application model in plain widgets. Each model signal leads to a method that reads
 * the current state again and rewrites a whole label or the result text, so no copy of it is kept
 * here. The constructor connects first and then runs the same methods once, to pick up state set
 * before the window existed. Typed queries go to the workspace's view model, and its signals bring
 * results or an error back.
 */
#include "app/StatusWindow.hpp"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "app/AppModel.hpp"
#include "app/SearchWorkspace.hpp"

namespace vellowstrand {

namespace {

QString sourceLine(const SourceOverview& overview) {
    return QString::fromStdString(std::string(displayName(overview.source))) + QStringLiteral(": ") +
           QString::fromStdString(std::string(rawValue(overview.state))) + QStringLiteral(", ") +
           QString::number(overview.sessionCount) + QStringLiteral(" sessions");
}

}  // namespace

StatusWindow::StatusWindow(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      status_(new QLabel(this)),
      statistics_(new QLabel(this)),
      searchField_(new QLineEdit(this)),
      results_(new QPlainTextEdit(this)),
      quitAction_(new QAction(QStringLiteral("Quit"), this)) {
    setWindowTitle(QStringLiteral("Vellowstrand"));
    setObjectName(QStringLiteral("Vellowstrand.MainWindow"));
    resize(1280, 800);
    // A label otherwise guesses the format from its text; this shows markup in a message
    // literally.
    for (QLabel* label : {status_, statistics_}) {
        label->setTextFormat(Qt::PlainText);
    }
    searchField_->setPlaceholderText(QStringLiteral("Search"));
    // There is nothing to search until attachWorkspace() finds a workspace and enables the field.
    searchField_->setEnabled(false);
    results_->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status_);
    layout->addWidget(statistics_);
    layout->addWidget(searchField_);
    layout->addWidget(results_, 1);

    quitAction_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    // The window has no menu here, so the action must belong to the window for its shortcut to
    // work.
    addAction(quitAction_);
    connect(quitAction_, &QAction::triggered, qApp, &QApplication::quit);

    connect(&model_, &AppModel::statusMessageChanged, this, &StatusWindow::showStatus);
    connect(&model_, &AppModel::statisticsChanged, this, &StatusWindow::showStatistics);
    connect(&model_, &AppModel::sourceStatesChanged, this, &StatusWindow::showStatistics);
    connect(&model_, &AppModel::searchWorkspaceChanged, this, &StatusWindow::attachWorkspace);
    showStatus();
    showStatistics();
    attachWorkspace();
}

void StatusWindow::showStatus() { status_->setText(QString::fromStdString(model_.statusMessage())); }

void StatusWindow::showStatistics() {
    const DatabaseStatistics& statistics = model_.statistics();
    QStringList lines{QString::number(statistics.sessionCount) + QStringLiteral(" sessions, ") +
                      QString::number(statistics.messageCount) + QStringLiteral(" messages")};
    for (const SourceOverview& overview : model_.sourceOverviews()) {
        lines << sourceLine(overview);
    }
    statistics_->setText(lines.join(QLatin1Char('\n')));
}

// Does nothing until the model has a workspace. Each later run adds connections, so the workspace
// must be announced only once: a second run would send every edit twice.
void StatusWindow::attachWorkspace() {
    SearchWorkspace* workspace = model_.searchWorkspace();
    if (workspace == nullptr) {
        return;
    }
    SearchViewModel& viewModel = workspace->viewModel();
    searchField_->setEnabled(true);
    // With the view model as context, the connection ends when it is destroyed, so the captured
    // reference is not used after that.
    connect(searchField_, &QLineEdit::textEdited, &viewModel,
            [&viewModel](const QString& text) { viewModel.setQuery(text.toStdString()); });
    connect(&viewModel, &SearchViewModel::resultsChanged, this, &StatusWindow::showResults);
    connect(&viewModel, &SearchViewModel::errorMessageChanged, this, &StatusWindow::showResults);
    showResults();
}

// Needs a workspace: it is called only from attachWorkspace(), after the null check, and by the
// view model's signals.
void StatusWindow::showResults() {
    const SearchViewModel& viewModel = model_.searchWorkspace()->viewModel();
    // An error replaces the whole list, even if results are present.
    if (viewModel.errorMessage()) {
        results_->setPlainText(QString::fromStdString(*viewModel.errorMessage()));
        return;
    }
    QStringList lines;
    for (const SearchResult& result : viewModel.results()) {
        lines << QString::fromStdString(result.title) + QStringLiteral("  \u2014  ") +
                     QString::fromStdString(std::string(displayName(result.source)));
        if (!result.snippet.empty()) {
            // simplified() turns line breaks and runs of spaces into single spaces, so a snippet
            // takes one line.
            lines << QStringLiteral("    ") + QString::fromStdString(result.snippet).simplified();
        }
    }
    results_->setPlainText(lines.join(QLatin1Char('\n')));
}

}  // namespace vellowstrand
