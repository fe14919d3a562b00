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
    // The layout makes this widget the parent of the content, so the caller gives up the raw
    // pointer. It is called once for a holder, since a widget takes only one layout.
    void place(QWidget* content) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
    }
    testing::TemporaryDirectory folder;
    // Declared after the folder, so the model is destroyed before the directory that holds its
    // database is removed.
    std::unique_ptr<AppModel> model;
    MessageBoxPresenter dialogs;
    testing::VirtualScheduler scheduler;
    testing::ListedSearch search;
    // Declared after the search and the scheduler it is built over, so it is destroyed before both
    // of them.
    std::unique_ptr<SearchViewModel> viewModel;
    testing::HeldMutator mutator;
    testing::HeldDialogs heldDialogs;
};

// Puts the main window's content into the holder and hands the holder back as the scene's widget.
// The model may be the holder's own or the one the scene context shares; in the second case the
// holder's model stays null.
std::unique_ptr<QWidget> contentOf(AppModel& model, std::unique_ptr<Holder> holder) {
    // The dialogs live in the holder and the three actions do nothing, so the content needs no
    // application around it.
    holder->place(new MainWindowContent(model, holder->dialogs,
                                        MainWindowContent::Actions{[](const std::string&) {},
                                                                   [](const std::string&) {}, [] {}}));
    return holder;
}

std::unique_ptr<QWidget> progress(SceneContext&) {
    auto holder = std::make_unique<Holder>();
    // start() is not called on this model, so the content shows the state a model has before it
    // starts. The database path lies in the holder's own temporary folder.
    holder->model = std::make_unique<AppModel>(
        AppModel::Options{.databasePath = holder->folder.path() / "history.sqlite", .launch = false});
    // Taken before the holder is moved: in a single call, the holder argument could be emptied
    // before the model argument is read from it. The reference stays good, as moving the holder
    // does not move the model.
    AppModel& model = *holder->model;
    return contentOf(model, std::move(holder));
}

std::unique_ptr<QWidget> startupError(SceneContext&) {
    auto holder = std::make_unique<Holder>();
    // An empty regular file stands where the database path needs a folder, so nothing can be
    // created below it and start() meets a real file system error.
    testing::writeFile(holder->folder.path() / "not-a-folder", "");
    holder->model = std::make_unique<AppModel>(AppModel::Options{
        .databasePath = holder->folder.path() / "not-a-folder" / "history.sqlite", .launch = false});
    // Starting comes before the content is built, so the window is built over a model that has
    // already tried to start.
    holder->model->start();
    AppModel& model = *holder->model;
    return contentOf(model, std::move(holder));
}

// The fixture's active list with its second row selected and that session's transcript shown.
std::unique_ptr<QWidget> results(SceneContext& context) {
    // This model is shared by the scenes of a run, and the scene is built again for each picture.
    // List, source and query are therefore set afresh instead of relying on what the last picture
    // left.
    AppModel& model = context.appModel();
    SearchViewModel& search = model.searchWorkspace()->viewModel();
    search.setLifecycle(SessionLifecycleFilter::active);
    search.setSelectedSource(std::nullopt);
    search.setQuery("");
    search.scheduleSearch(0ns);
    // The search answers through the event loop. The wait looks for the four rows of the active
    // list and an empty query, and front() below needs at least one row.
    testing::processEventsUntil([&] { return search.results().size() == 4 && search.query().empty(); });
    // Selecting the first row before moving down makes the second row the outcome each time.
    // Without it, a later picture would start from the second row left by the one before and end
    // on the third.
    search.setSelectedSessionID(search.results().front().sessionID);
    search.moveSelection(MoveDirection::down);
    auto widget = contentOf(model, std::make_unique<Holder>());
    auto* content = widget->findChild<MainWindowContent*>();
    // The cast is unchecked: it relies on the main window's content using a TranscriptPane as its
    // detail pane. A scene with another kind of pane must not copy this line.
    auto* pane = static_cast<TranscriptPane*>(content->searchView()->detailPane());
    // Both conditions are needed, since a pane can hold content while a load is still going on.
    testing::processEventsUntil([&] { return pane->model().content() && !pane->model().isLoading(); });
    return widget;
}

SearchResult scripted(const std::string& id, SourceKind source, bool archived, std::string title, std::string project,
                      Timestamp updatedAt, std::string snippet) {
    // The identity, source and archived flag go through listedResult; only the texts and the time
    // are replaced here, so any other field keeps the value that helper gives.
    SearchResult result = testing::listedResult(id, source, archived);
    result.title = std::move(title);
    result.projectName = std::move(project);
    result.updatedAt = updatedAt;
    result.snippet = std::move(snippet);
    return result;
}

// Snippets as the search service cuts them, about 180 characters: "retry" falls on the first line
// of one and on the second of the next; the last result has a Japanese title and snippet.
std::vector<SearchResult> longSnippetResults() {
    return {
        scripted("r1", SourceKind::claudeCode, false, "Why the upload retries never succeed", "uploader", 1772892309,
                 "\u2026the retry loop in the upload worker keeps the connection open while the server answers with "
                 "a 503, so the body of the request changes between attempts and the checksum no longer matches\u2026"),
        scripted("r2", SourceKind::codex, false, "Backoff for the payment webhook", "harbor", 1772874795,
                 "\u2026when the ledger write fails, the webhook handler waits and we retry with a fixed delay of two "
                 "seconds instead of an exponential backoff that spreads the load over the next minute\u2026"),
        scripted("r3", SourceKind::geminiCLI, false,
                 "\u30ed\u30b0\u30a4\u30f3\u753b\u9762\u306e\u30bf\u30a4\u30e0\u30a2\u30a6\u30c8\u3068"
                 "\u518d\u8a66\u884c (retry) \u306e\u8a2d\u5b9a\u3092\u898b\u76f4\u3059",
                 "atlas", 1772870000,
                 "\u2026\u9045\u3044\u56de\u7dda\u3067\u306f\u30ea\u30af\u30a8\u30b9\u30c8\u304c\u9014"
                 "\u4e2d\u3067\u5207\u308c\u308b\u305f\u3081 retry \u306e\u56de\u6570\u3068\u9593\u9694"
                 "\u3092\u8a2d\u5b9a\u30d5\u30a1\u30a4\u30eb\u304b\u3089\u8aad\u3080\u3088\u3046\u306b"
                 "\u5909\u66f4\u3057\u307e\u3057\u305f\u3002\u65e2\u5b9a\u5024\u306f\u4e09\u56de\u3067"
                 "\u3059\u3002\u2026"),
        // Long identifiers before the hit break the first line early: the row starts later to show it.
        scripted("r4", SourceKind::openCode, false, "Webhook retries never stop", "harbor", 1772860000,
                 "\u2026Handler` into `resolvePaymentWebhookResponse`, and the retry counter is reset whenever the "
                 "worker restarts, so a failing webhook is retried forever instead of giving up after the f\u2026"),
    };
}

// A search view over scripted answers, in the list and with the query given.
std::unique_ptr<QWidget> scriptedSearch(SessionLifecycleFilter lifecycle, const std::string& query,
                                        std::optional<std::string> failure, bool found = true,
                                        std::optional<SourceKind> source = std::nullopt,
                                        std::optional<std::vector<SearchResult>> results = std::nullopt) {
    // Built on the heap because the view model and the view keep working with the holder's
    // members; handing the pointer to the renderer leaves their addresses unchanged.
    auto holder = std::make_unique<Holder>();
    const bool archived = lifecycle == SessionLifecycleFilter::archived;
    // The default rows carry the archived flag of the requested list, so they belong to the list
    // the view is about to show.
    holder->search.results = {
        scripted("a", SourceKind::claudeCode, archived,
                 "The login page times out on slow networks. Can you find where the request timeout is set?", "atlas",
                 1772892309,
                 "\u2026the request timeout is set in src/http/client.ts to 5 seconds, which is too short for slow "
                 "networks; raise it and make it configurable"),
        scripted("b", SourceKind::codex, archived, "Invoice rounding test", "harbor", 1772874795,
                 "Added a test for the rounding of invoice totals; the timeout of the slow suite stays."),
    };
    if (results) {
        holder->search.results = std::move(*results);
    }
    // Comes after the replacement above, so found = false empties the list even when the caller
    // passes its own results.
    if (!found) {
        holder->search.results.clear();
    }
    holder->search.failure = std::move(failure);
    holder->viewModel = std::make_unique<SearchViewModel>(holder->search, holder->scheduler);
    // The view is created before the filters are set, so it goes through the same changes of its
    // view model as it would in use.
    holder->place(new SearchView(*holder->viewModel, new testing::RecordingDetailPane, holder->mutator,
                                 holder->heldDialogs, SearchView::Actions{}));
    // As in the main window, whose content is never lower than 640.
    holder->setMinimumHeight(640);
    holder->viewModel->setLifecycle(lifecycle);
    holder->viewModel->setQuery(query);
    holder->viewModel->setSelectedSource(source);
    // A VirtualScheduler runs no job by itself: a delayed search stays pending until its clock
    // moves. The 75 ms are virtual time, so the picture does not depend on how fast the machine
    // is.
    testing::settle(holder->scheduler, 75ms);
    return holder;
}

// Constructing one of these objects only stores the scene; its function runs later, once for each
// picture. Their order here does not matter, because the renderer goes through the scenes by name.
const SceneRegistration progressScene{{QStringLiteral("main-window-progress"), QSize(1280, 800), progress}};
const SceneRegistration errorScene{{QStringLiteral("main-window-startup-error"), QSize(1280, 800), startupError}};
const SceneRegistration resultsScene{{QStringLiteral("main-window-results"), QSize(1280, 800), results}};
const SceneRegistration archivedScene{{QStringLiteral("search-view-archived"), QSize(1000, 640), [](SceneContext&) {
                                           return scriptedSearch(SessionLifecycleFilter::archived, "", std::nullopt);
                                       }}};
// The query is not empty and found is false, which gives the placeholder for a search without hits
// rather than the one for an empty list.
const SceneRegistration emptyScene{{QStringLiteral("search-view-no-results"), QSize(1000, 640), [](SceneContext&) {
                                        return scriptedSearch(SessionLifecycleFilter::active, "heliotrope migration",
                                                              std::nullopt, false);
                                    }}};
// The text becomes the scripted search's failure. The two default rows stay in place, so only the
// failure sets this scene apart from the hits scene below.
const SceneRegistration failedScene{{QStringLiteral("search-view-unavailable"), QSize(1000, 640), [](SceneContext&) {
                                         return scriptedSearch(SessionLifecycleFilter::active, "timeout",
                                                               "database disk image is malformed");
                                     }}};
// At its minimum size the sidebar is at its narrowest and the chips overflow their strip.
const SceneRegistration hitsScene{{QStringLiteral("search-view-hits"), QSize(1000, 640), [](SceneContext&) {
                                       return scriptedSearch(SessionLifecycleFilter::active, "timeout", std::nullopt);
                                   }}};

const SceneRegistration longSnippetsScene{
    {QStringLiteral("search-view-long-snippets"), QSize(1000, 640), [](SceneContext&) {
         // The arguments before the last repeat their defaults, only to reach the results
         // parameter.
         return scriptedSearch(SessionLifecycleFilter::active, "retry", std::nullopt, true, std::nullopt,
                               longSnippetResults());
     }}};

// The chip strip at the ideal sidebar width, with each chip chosen in turn.
std::unique_ptr<QWidget> chosenChip(std::optional<SourceKind> source) {
    // The query stays empty and the search succeeds, so the chosen source is the only difference
    // between these scenes. A null source means no source filter.
    return scriptedSearch(SessionLifecycleFilter::active, "", std::nullopt, true, source);
}
const SceneRegistration chipAllScene{
    {QStringLiteral("search-view-chip-all"), QSize(1000, 640), [](SceneContext&) { return chosenChip(std::nullopt); }}};
const SceneRegistration chipClaudeScene{{QStringLiteral("search-view-chip-claude-code"), QSize(1000, 640),
                                         [](SceneContext&) { return chosenChip(SourceKind::claudeCode); }}};
const SceneRegistration chipCodexScene{{QStringLiteral("search-view-chip-codex"), QSize(1000, 640),
                                        [](SceneContext&) { return chosenChip(SourceKind::codex); }}};
const SceneRegistration chipGeminiScene{{QStringLiteral("search-view-chip-gemini-cli"), QSize(1000, 640),
                                         [](SceneContext&) { return chosenChip(SourceKind::geminiCLI); }}};
const SceneRegistration chipOpenCodeScene{{QStringLiteral("search-view-chip-opencode"), QSize(1000, 640),
                                           [](SceneContext&) { return chosenChip(SourceKind::openCode); }}};

}  // namespace

}  // namespace vellowstrand::screenshots
