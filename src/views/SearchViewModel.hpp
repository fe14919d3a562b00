#pragma once

#include <QObject>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "store/DomainTypes.hpp"
#include "store/SharedRecords.hpp"
#include "ui/LatestRequest.hpp"
#include "ui/Scheduler.hpp"
#include "views/SearchProvider.hpp"

namespace vellowstrand {

enum class MoveDirection { up, down, left, right };

// The main window's search: query, source filter, active or archived list, results, error and
// selection. Every change of query, filter or list becomes one debounced search; only the newest
// search publishes. Every setter notifies, also when the value is unchanged. UI thread only.
class SearchViewModel : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::nanoseconds typingDelay = std::chrono::milliseconds(75);

    // Starts the first search (empty query, all sources, active list) at once.
    SearchViewModel(SearchProvider& searchProvider, Scheduler& scheduler, QObject* parent = nullptr);

    const std::string& query() const { return query_; }
    std::optional<SourceKind> selectedSource() const { return selectedSource_; }
    SessionLifecycleFilter lifecycle() const { return lifecycle_; }
    const std::vector<SearchResult>& results() const { return results_; }
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    const std::optional<std::string>& selectedSessionID() const { return selectedSessionID_; }
    int detailSelectionRevision() const { return detailSelectionRevision_; }
    // A search waits or runs whose answer is not applied yet: a selection made now gives way to
    // the one that search was scheduled with, if that session is listed.
    bool isSearching() const { return awaitingAnswer_; }

    // Searches 75 ms after the last edit.
    void setQuery(std::string query);
    // Searches at once.
    void setSelectedSource(std::optional<SourceKind> source);
    // Switches lists: empties the query, results, selection and error, then searches at once.
    void setLifecycle(SessionLifecycleFilter lifecycle);
    // The list's own selection; does not count as an applied selection.
    void setSelectedSessionID(std::optional<std::string> sessionID);
    // Asks the transcript to load the selection again (a click on a row, even the selected one).
    void incrementDetailSelectionRevision();

    // Replaces any waiting or running search with one after `delay`.
    void scheduleSearch(std::chrono::nanoseconds delay);
    // Searches the current list again at once, for an archive that changed. When no other search
    // was waiting, an answer equal to the list shown changes nothing, so a pass that imported
    // nothing listed neither resets the list nor moves the transcript.
    void refreshResults();
    // One row up or down, clamped to the list; left and right do nothing.
    void moveSelection(MoveDirection direction);

    const SearchResult* selectedResult() const;
    // The selected row, or 0 when nothing listed is selected.
    int selectedIndex() const;

signals:
    void queryChanged();
    void selectedSourceChanged();
    void lifecycleChanged();
    void resultsChanged();
    void errorMessageChanged();
    void selectedSessionIDChanged();
    void detailSelectionRevisionChanged();

private:
    struct Snapshot {
        std::string query;
        std::optional<SourceKind> source;
        SessionLifecycleFilter lifecycle;
        std::optional<std::string> selectedSessionID;
        bool quietWhenUnchanged = false;
    };

    void scheduleSearch(std::chrono::nanoseconds delay, bool quietWhenUnchanged);

    void cancelSearch();
    void runSearch(LatestRequest::Ticket ticket, Snapshot snapshot);
    void applyResults(std::vector<SearchResult> results, const Snapshot& snapshot);
    void applyFailure(std::string description);
    void assignSelection(std::optional<std::string> sessionID);
    void bumpDetailRevision();

    SearchProvider& searchProvider_;
    Scheduler& scheduler_;
    LatestRequest latestSearch_;
    std::optional<Scheduler::Handle> pendingSearch_;
    // A search was scheduled and its answer has not been applied yet.
    bool awaitingAnswer_ = false;

    std::string query_;
    std::optional<SourceKind> selectedSource_;
    SessionLifecycleFilter lifecycle_ = SessionLifecycleFilter::active;
    std::vector<SearchResult> results_;
    std::optional<std::string> errorMessage_;
    std::optional<std::string> selectedSessionID_;
    int detailSelectionRevision_ = 0;
};

}  // namespace vellowstrand
