// The main window's states: progress, start-up error, results with a selected row and its
// transcript (over the indexed fixture archive), and the search view's archived list,
// placeholders and hits (over scripted answers, so no scene changes the archive).

#include <QApplication>
#include <QVBoxLayout>

#include "app/AppModel.hpp"
#include "app/MainWindowContent.hpp"
#include "app/SearchWorkspace.hpp"
#include "support/QtWait.hpp"
#include "support/TestSupport.hpp"
#include "tools/screenshots/Scene.hpp"
#include "ui/DialogPresenter.hpp"
#include "views/SearchView.hpp"
#include "views/SearchViewFakes.hpp"
#include "views/SearchViewModel.hpp"
#include "views/SessionDetailModel.hpp"
#include "views/TranscriptPane.hpp"

namespace vellowstrand::screenshots {

namespace {

using namespace std::chrono_literals;

// A top-level widget that keeps alive what its content uses.
class Holder : public QWidget {
public:
    void place(QWidget* content) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
    }
    testing::TemporaryDirectory folder;
    std::unique_ptr<AppModel> model;
    MessageBoxPresenter dialogs;
    testing::VirtualScheduler scheduler;
    testing::ListedSearch search;
    std::unique_ptr<SearchViewModel> viewModel;
    testing::HeldMutator mutator;
    testing::HeldDialogs heldDialogs;
};

std::unique_ptr<QWidget> contentOf(AppModel& model, std::unique_ptr<Holder> holder) {
    holder->place(new MainWindowContent(model, holder->dialogs,
                                        MainWindowContent::Actions{[](const std::string&) {},
                                                                   [](const std::string&) {}, [] {}}));
    return holder;
}

std::unique_ptr<QWidget> progress(SceneContext&) {
    auto holder = std::make_unique<Holder>();
    holder->model = std::make_unique<AppModel>(
        AppModel::Options{.databasePath = holder->folder.path() / "history.sqlite", .launch = false});
    AppModel& model = *holder->model;
    return contentOf(model, std::move(holder));
}

std::unique_ptr<QWidget> startupError(SceneContext&) {
    auto holder = std::make_unique<Holder>();
    testing::writeFile(holder->folder.path() / "not-a-folder", "");
    holder->model = std::make_unique<AppModel>(AppModel::Options{
        .databasePath = holder->folder.path() / "not-a-folder" / "history.sqlite", .launch = false});
    holder->model->start();
    AppModel& model = *holder->model;
    return contentOf(model, std::move(holder));
}

// The fixture's active list with its second row selected and that session's transcript shown.
std::unique_ptr<QWidget> results(SceneContext& context) {
    AppModel& model = context.appModel();
    SearchViewModel& search = model.searchWorkspace()->viewModel();
    search.setLifecycle(SessionLifecycleFilter::active);
    search.setSelectedSource(std::nullopt);
    search.setQuery("");
    search.scheduleSearch(0ns);
    testing::processEventsUntil([&] { return search.results().size() == 4 && search.query().empty(); });
    search.setSelectedSessionID(search.results().front().sessionID);
    search.moveSelection(MoveDirection::down);
    auto widget = contentOf(model, std::make_unique<Holder>());
    auto* content = widget->findChild<MainWindowContent*>();
    auto* pane = static_cast<TranscriptPane*>(content->searchView()->detailPane());
    testing::processEventsUntil([&] { return pane->model().content() && !pane->model().isLoading(); });
    return widget;
}

SearchResult scripted(const std::string& id, SourceKind source, bool archived, std::string title, std::string project,
                      Timestamp updatedAt, std::string snippet) {
    SearchResult result = testing::listedResult(id, source, archived);
    result.title = std::move(title);
    result.projectName = std::move(project);
    result.updatedAt = updatedAt;
    result.snippet = std::move(snippet);
    return result;
}

// A search view over scripted answers, in the list and with the query given.
std::unique_ptr<QWidget> scriptedSearch(SessionLifecycleFilter lifecycle, const std::string& query,
                                        std::optional<std::string> failure, bool found = true) {
    auto holder = std::make_unique<Holder>();
    const bool archived = lifecycle == SessionLifecycleFilter::archived;
    holder->search.results = {
        scripted("a", SourceKind::claudeCode, archived,
                 "The login page times out on slow networks. Can you find where the request timeout is set?", "atlas",
                 1772892309,
                 "\u2026the request timeout is set in src/http/client.ts to 5 seconds, which is too short for slow "
                 "networks; raise it and make it configurable"),
        scripted("b", SourceKind::codex, archived, "Invoice rounding test", "harbor", 1772874795,
                 "Added a test for the rounding of invoice totals; the timeout of the slow suite stays."),
    };
    if (!found) {
        holder->search.results.clear();
    }
    holder->search.failure = std::move(failure);
    holder->viewModel = std::make_unique<SearchViewModel>(holder->search, holder->scheduler);
    holder->place(new SearchView(*holder->viewModel, new testing::RecordingDetailPane, holder->mutator,
                                 holder->heldDialogs, SearchView::Actions{}));
    // As in the main window, whose content is never lower than 640.
    holder->setMinimumHeight(640);
    holder->viewModel->setLifecycle(lifecycle);
    holder->viewModel->setQuery(query);
    testing::settle(holder->scheduler, 75ms);
    return holder;
}

const SceneRegistration progressScene{{QStringLiteral("main-window-progress"), QSize(1280, 800), progress}};
const SceneRegistration errorScene{{QStringLiteral("main-window-startup-error"), QSize(1280, 800), startupError}};
const SceneRegistration resultsScene{{QStringLiteral("main-window-results"), QSize(1280, 800), results}};
const SceneRegistration archivedScene{{QStringLiteral("search-view-archived"), QSize(1000, 640), [](SceneContext&) {
                                           return scriptedSearch(SessionLifecycleFilter::archived, "", std::nullopt);
                                       }}};
const SceneRegistration emptyScene{{QStringLiteral("search-view-no-results"), QSize(1000, 640), [](SceneContext&) {
                                        return scriptedSearch(SessionLifecycleFilter::active, "heliotrope migration",
                                                              std::nullopt, false);
                                    }}};
const SceneRegistration failedScene{{QStringLiteral("search-view-unavailable"), QSize(1000, 640), [](SceneContext&) {
                                         return scriptedSearch(SessionLifecycleFilter::active, "timeout",
                                                               "database disk image is malformed");
                                     }}};
// At its minimum size the sidebar is at its narrowest and the chips overflow their strip.
const SceneRegistration hitsScene{{QStringLiteral("search-view-hits"), QSize(1000, 640), [](SceneContext&) {
                                       return scriptedSearch(SessionLifecycleFilter::active, "timeout", std::nullopt);
                                   }}};

}  // namespace

}  // namespace vellowstrand::screenshots
