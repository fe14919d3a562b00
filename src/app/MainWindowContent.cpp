/*
 * Keeps one page of a stack in view: progress, a start-up error or the search view. Three change
 * signals of the model lead to the same slot, which reads the model's state afresh, so it does not
 * matter which of them fired. The progress and error pages exist from construction on. The search
 * view is built the first time a workspace is found, and is kept from then on.
 */
#include "app/MainWindowContent.hpp"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/AppModel.hpp"
#include "app/SearchWorkspace.hpp"
#include "ui/DesignTokens.hpp"
#include "views/BusyIndicator.hpp"
#include "views/PlaceholderView.hpp"
#include "views/SearchView.hpp"
#include "views/SessionMutator.hpp"
#include "views/TranscriptPane.hpp"

namespace vellowstrand {

MainContentState mainContentState(bool hasSearchWorkspace, const std::optional<std::string>& startupError) {
    if (hasSearchWorkspace) {
        return MainContentState::search;
    }
    return startupError ? MainContentState::startupError : MainContentState::progress;
}

MainWindowContent::MainWindowContent(AppModel& model, DialogPresenter& dialogs, Actions actions, QWidget* parent)
    : QWidget(parent),
      model_(model),
      dialogs_(dialogs),
      actions_(std::move(actions)),
      stack_(new QStackedWidget(this)),
      progressView_(new QWidget(stack_)),
      statusLabel_(new QLabel(progressView_)),
      errorView_(new PlaceholderView(stack_)) {
    setMinimumSize(1000, 640);
    // Plain text stops the label from guessing rich text, so markup characters in a status message
    // show as they are.
    statusLabel_->setTextFormat(Qt::PlainText);
    statusLabel_->setAlignment(Qt::AlignCenter);
    QPalette secondary = statusLabel_->palette();
    secondary.setColor(QPalette::WindowText, DesignTokens::secondaryLabel(palette()));
    statusLabel_->setPalette(secondary);
    auto* progressLayout = new QVBoxLayout(progressView_);
    progressLayout->setSpacing(12);
    progressLayout->addStretch(1);
    progressLayout->addWidget(new BusyIndicator(32, progressView_), 0, Qt::AlignHCenter);
    progressLayout->addWidget(statusLabel_);
    progressLayout->addStretch(1);
    stack_->addWidget(progressView_);
    stack_->addWidget(errorView_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);

    connect(&model_, &AppModel::statusMessageChanged, this, &MainWindowContent::showState);
    connect(&model_, &AppModel::startupErrorChanged, this, &MainWindowContent::showState);
    connect(&model_, &AppModel::searchWorkspaceChanged, this, &MainWindowContent::showState);
    // The signals report later changes only; this call shows the state the model already has.
    showState();
}

// The header only forward-declares SessionMutator, and unique_ptr needs the complete type to
// delete it, so the destructor is defined here.
MainWindowContent::~MainWindowContent() = default;

QString MainWindowContent::progressText() const { return statusLabel_->text(); }

void MainWindowContent::showState() {
    state_ = mainContentState(model_.searchWorkspace() != nullptr, model_.startupError());
    switch (state_) {
        case MainContentState::progress:
            statusLabel_->setText(QString::fromStdString(model_.statusMessage()));
            stack_->setCurrentWidget(progressView_);
            return;
        case MainContentState::startupError:
            // mainContentState gives startupError only when the optional holds a text, so the
            // dereference below has a value to read.
            errorView_->show(QStringLiteral("exclamationmark.triangle"), QString::fromUtf8(startupErrorTitle),
                             QString::fromStdString(*model_.startupError()));
            stack_->setCurrentWidget(errorView_);
            return;
        case MainContentState::search:
            buildSearchView();
            stack_->setCurrentWidget(searchView_);
            return;
    }
}

void MainWindowContent::buildSearchView() {
    // showState comes here on each change in the search state; later calls keep the first view
    // instead of stacking another.
    if (searchView_ != nullptr) {
        return;
    }
    SearchWorkspace& workspace = *model_.searchWorkspace();
    mutator_ = std::make_unique<SessionMutationServiceMutator>(workspace.mutationService());
    auto* transcript = new TranscriptPane(workspace.sessionProvider(), model_.sessionResumer(), model_.scheduler());
    // The view reports whole results while the window's actions take a session ID. The lambdas
    // hold their own copies of those functions, so they do not refer back to actions_.
    SearchView::Actions actions{
        actions_.refreshAfterMutation,
        [open = actions_.openSession](const SearchResult& result) { open(result.sessionID); },
        [resume = actions_.resumeSession](const SearchResult& result) { resume(result.sessionID); },
    };
    searchView_ = new SearchView(workspace.viewModel(), transcript, *mutator_, dialogs_, std::move(actions), stack_);
    stack_->addWidget(searchView_);
}

}  // namespace vellowstrand
