#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QStackedWidget;

namespace vellowstrand {

class AppModel;
class DialogPresenter;
class PlaceholderView;
class SearchView;
class SessionMutator;

// Which of its three states the main window shows: the search view once the workspace exists
// (also when a later start-up step failed), else the start-up error, else progress.
enum class MainContentState { progress, startupError, search };
MainContentState mainContentState(bool hasSearchWorkspace, const std::optional<std::string>& startupError);

inline constexpr const char* startupErrorTitle = "Unable to open Vellowstrand";

// The main window's content, chosen anew from the model's state whenever it changes.
class MainWindowContent : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const std::string& sessionID)> openSession;
        std::function<void(const std::string& sessionID)> resumeSession;
        std::function<void()> refreshAfterMutation;
    };

    MainWindowContent(AppModel& model, DialogPresenter& dialogs, Actions actions, QWidget* parent = nullptr);
    ~MainWindowContent() override;

    MainContentState state() const { return state_; }
    // None until the workspace exists.
    SearchView* searchView() const { return searchView_; }
    PlaceholderView* startupErrorView() const { return errorView_; }
    QString progressText() const;

private:
    void showState();
    void buildSearchView();

    AppModel& model_;
    DialogPresenter& dialogs_;
    Actions actions_;
    MainContentState state_ = MainContentState::progress;
    std::unique_ptr<SessionMutator> mutator_;
    QStackedWidget* stack_;
    QWidget* progressView_;
    QLabel* statusLabel_;
    PlaceholderView* errorView_;
    SearchView* searchView_ = nullptr;
};

}  // namespace vellowstrand
