#pragma once

#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "store/SharedRecords.hpp"
#include "views/SearchViewRules.hpp"

class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QSplitter;
class QStackedWidget;
class QToolButton;

namespace vellowstrand {

class DialogPresenter;
class FilterChip;
class IndicatorlessHorizontalScrollArea;
class PlaceholderView;
class SearchResultsModel;
class SearchViewModel;
class SessionDetailPane;
class SessionMutator;

// The main window's content once there is a search workspace: the sidebar (search field, source
// chips with the active/archived switch, results or a placeholder) beside the transcript. Input
// becomes calls on the view model; archive, unarchive and delete go through the mutator behind a
// confirmation and a failure alert. UI thread only.
class SearchView : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::nanoseconds keyboardDetailDelay = std::chrono::milliseconds(120);
    static constexpr std::chrono::nanoseconds clearSearchDelay = std::chrono::milliseconds(75);

    struct Actions {
        // After every archive, unarchive or delete, whether it succeeded or not.
        std::function<void()> onMutation;
        // Open the result's session in a window of its own / resume it in a terminal.
        std::function<void(const SearchResult&)> open;
        std::function<void(const SearchResult&)> resume;
    };

    // Takes the detail pane as its right-hand side (the view owns it from now on).
    SearchView(SearchViewModel& viewModel, SessionDetailPane* detailPane, SessionMutator& mutator,
               DialogPresenter& dialogs, Actions actions, QWidget* parent = nullptr);
    ~SearchView() override;

    // Builds the context menu of a result row (not shown); the caller owns it.
    QMenu* makeRowMenu(int row, QWidget* parent);
    void performMutation(SessionMutationKind kind, const SearchResult& result);
    void requestDeletion(const SearchResult& result);

    // For tests and pictures: the parts of the view.
    QLineEdit* searchField() const { return searchField_; }
    QListView* resultsList() const { return resultsList_; }
    QToolButton* clearButton() const { return clearButton_; }
    QToolButton* listSwitch() const { return listSwitch_; }
    const std::vector<FilterChip*>& chips() const { return chips_; }
    IndicatorlessHorizontalScrollArea* chipStrip() const { return chipStrip_; }
    QWidget* resultsArea() const;
    PlaceholderView* searchUnavailablePlaceholder() const { return unavailablePlaceholder_; }
    PlaceholderView* noResultsPlaceholder() const { return noResultsPlaceholder_; }
    QSplitter* splitter() const { return splitter_; }
    SessionDetailPane* detailPane() const { return detailPane_; }
    const std::optional<SearchResult>& pendingDeletion() const { return pendingDeletion_; }
    const std::optional<std::string>& mutationError() const { return mutationError_; }
    std::chrono::nanoseconds detailLoadDelay() const { return detailLoadDelay_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeSidebar();
    QWidget* makeHeader();
    QWidget* makeSearchBox();
    QWidget* makeFilterRow();
    QWidget* makeResultsArea();
    void connectViewModel();
    void keepScrollOfTheSameSearch();

    void showQuery();
    void showLifecycle();
    void showSelectedSource();
    void showResultsArea();
    void scrollToSelection();
    void loadSelectedDetail();
    void clickRow(int row);
    void submit(bool commandKeyDown);
    void showRowMenu(int row, const QPoint& globalPosition);
    void showMutationError(std::string description);
    void focusSearchField();

    // Given at construction.
    SearchViewModel& viewModel_;
    SessionDetailPane* detailPane_;
    SessionMutator& mutator_;
    DialogPresenter& dialogs_;
    Actions actions_;

    // View state.
    std::chrono::nanoseconds detailLoadDelay_{0};
    std::optional<SearchResult> pendingDeletion_;
    std::optional<std::string> mutationError_;
    std::optional<std::string> scrolledSessionID_;
    // The query, filter and list of the results shown, and where they were scrolled to before the
    // latest reset.
    std::optional<std::tuple<std::string, std::optional<SourceKind>, SessionLifecycleFilter>> listedSearch_;
    int scrollBeforeReset_ = 0;

    // Parts, owned by the widget tree.
    SearchResultsModel* resultsModel_;
    QSplitter* splitter_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QToolButton* clearButton_ = nullptr;
    QToolButton* listSwitch_ = nullptr;
    QLabel* searchIcon_ = nullptr;
    IndicatorlessHorizontalScrollArea* chipStrip_ = nullptr;
    std::vector<FilterChip*> chips_;
    QStackedWidget* resultsStack_ = nullptr;
    QListView* resultsList_ = nullptr;
    PlaceholderView* unavailablePlaceholder_ = nullptr;
    PlaceholderView* noResultsPlaceholder_ = nullptr;
};

}  // namespace vellowstrand
