/*
 * Turns each change of query, source or list into a scheduled search and publishes only the answer
 * whose ticket is still current. scheduleSearch() captures the state in a snapshot and takes a
 * ticket; when the delay is over, runSearch() hands both on, and the outcome ends in
 * applyResults() or applyFailure(). Unless a quiet refresh finds nothing new, the list is replaced
 * first, then the selection, the revision and the error, each with its own signal, so a slot on an
 * early signal still sees the old later values.
 */
#include "views/SearchViewModel.hpp"

#include <algorithm>

#include "ui/ErrorDescription.hpp"
#include "ui/ResultDelivery.hpp"

namespace vellowstrand {

SearchViewModel::SearchViewModel(SearchProvider& searchProvider, Scheduler& scheduler, QObject* parent)
    : QObject(parent), searchProvider_(searchProvider), scheduler_(scheduler) {
    scheduleSearch(std::chrono::nanoseconds::zero());
}

void SearchViewModel::setQuery(std::string query) {
    query_ = std::move(query);
    emit queryChanged();
    scheduleSearch(typingDelay);
}

void SearchViewModel::setSelectedSource(std::optional<SourceKind> source) {
    selectedSource_ = source;
    emit selectedSourceChanged();
    scheduleSearch(std::chrono::nanoseconds::zero());
}

void SearchViewModel::setLifecycle(SessionLifecycleFilter lifecycle) {
    if (lifecycle_ == lifecycle) {
        return;
    }
    cancelSearch();
    lifecycle_ = lifecycle;
    emit lifecycleChanged();
    // Emptying the query schedules a delayed search; the immediate one below replaces it.
    setQuery("");
    results_.clear();
    emit resultsChanged();
    // Cleared before the last scheduleSearch(), whose snapshot would otherwise carry the old
    // list's selection into the new one.
    assignSelection(std::nullopt);
    bumpDetailRevision();
    errorMessage_.reset();
    emit errorMessageChanged();
    scheduleSearch(std::chrono::nanoseconds::zero());
}

void SearchViewModel::setSelectedSessionID(std::optional<std::string> sessionID) { assignSelection(std::move(sessionID)); }

void SearchViewModel::incrementDetailSelectionRevision() { bumpDetailRevision(); }

void SearchViewModel::scheduleSearch(std::chrono::nanoseconds delay) { scheduleSearch(delay, false); }

// The flag is read before scheduleSearch() cancels and resets it. While a search is unanswered,
// the list shown may belong to an older query or filter, so the refresh then runs as a normal
// search without the quiet exit.
void SearchViewModel::refreshResults() { scheduleSearch(std::chrono::nanoseconds::zero(), !awaitingAnswer_); }

void SearchViewModel::scheduleSearch(std::chrono::nanoseconds delay, bool quietWhenUnchanged) {
    cancelSearch();
    awaitingAnswer_ = true;
    // The search works with the state as it is now, never with later edits.
    Snapshot snapshot{query_, selectedSource_, lifecycle_, selectedSessionID_, quietWhenUnchanged};
    const LatestRequest::Ticket ticket = latestSearch_.next();
    pendingSearch_ = scheduler_.schedule(delay, [this, ticket, snapshot = std::move(snapshot)]() mutable {
        // The handle is spent once the callback runs; forgetting it keeps cancelSearch() from
        // cancelling a task that has already fired.
        pendingSearch_.reset();
        runSearch(ticket, std::move(snapshot));
    });
}

void SearchViewModel::cancelSearch() {
    if (pendingSearch_) {
        scheduler_.cancel(*pendingSearch_);
        pendingSearch_.reset();
    }
    // Cancelling the handle only stops a search that has not started. For one already with the
    // provider, withdrawing the ticket makes runSearch()'s callback drop the answer.
    latestSearch_.cancel();
    awaitingAnswer_ = false;
}

void SearchViewModel::runSearch(LatestRequest::Ticket ticket, Snapshot snapshot) {
    if (!latestSearch_.isCurrent(ticket)) {
        return;
    }
    // A separate copy, because the snapshot is moved into the callback within the same call and
    // the arguments have no fixed evaluation order.
    auto query = snapshot.query;
    searchProvider_.search(
        std::move(query), snapshot.source, snapshot.lifecycle,
        onResultReady<std::vector<SearchResult>>(
            this, [this, ticket, snapshot = std::move(snapshot)](Outcome<std::vector<SearchResult>> outcome) {
                // A replaced search's answer, error included, is dropped unseen.
                if (!latestSearch_.isCurrent(ticket)) {
                    return;
                }
                if (outcome.hasValue()) {
                    applyResults(outcome.take(), snapshot);
                } else {
                    applyFailure(describeError(outcome.error()));
                }
            }));
}

void SearchViewModel::applyResults(std::vector<SearchResult> results, const Snapshot& snapshot) {
    awaitingAnswer_ = false;
    // A quiet refresh ends here only if nothing would change: a shown error still has to be
    // cleared, and a selection moved since scheduling still goes back to the snapshot's.
    if (snapshot.quietWhenUnchanged && !errorMessage_ && results == results_ &&
        selectedSessionID_ == snapshot.selectedSessionID) {
        return;
    }
    results_ = std::move(results);
    emit resultsChanged();
    std::optional<std::string> selection;
    // The selection to keep comes from the snapshot. If that is "b", the list a, b, c keeps b, the
    // list a, c falls back to a, and an empty list selects nothing.
    const auto kept = snapshot.selectedSessionID
                          ? std::find_if(results_.begin(), results_.end(),
                                         [&](const SearchResult& result) {
                                             return result.sessionID == *snapshot.selectedSessionID;
                                         })
                          : results_.end();
    if (kept != results_.end()) {
        selection = kept->sessionID;
    } else if (!results_.empty()) {
        selection = results_.front().sessionID;
    }
    assignSelection(std::move(selection));
    bumpDetailRevision();
    errorMessage_.reset();
    emit errorMessageChanged();
}

void SearchViewModel::applyFailure(std::string description) {
    awaitingAnswer_ = false;
    results_.clear();
    emit resultsChanged();
    assignSelection(std::nullopt);
    bumpDetailRevision();
    errorMessage_ = std::move(description);
    emit errorMessageChanged();
}

void SearchViewModel::moveSelection(MoveDirection direction) {
    if (results_.empty() || direction == MoveDirection::left || direction == MoveDirection::right) {
        return;
    }
    const int last = static_cast<int>(results_.size()) - 1;
    // With three rows and row 2 selected, down gives min(3, 2) = 2 and up gives 1. At either end
    // the same row is assigned again and the revision still rises.
    const int target = direction == MoveDirection::up ? std::max(selectedIndex() - 1, 0)
                                                      : std::min(selectedIndex() + 1, last);
    assignSelection(results_[static_cast<size_t>(target)].sessionID);
    bumpDetailRevision();
}

// The pointer leads into results_, which lets selectedIndex() subtract the start of the vector
// from it. It is valid only until the list is next replaced or cleared.
const SearchResult* SearchViewModel::selectedResult() const {
    if (!selectedSessionID_) {
        return nullptr;
    }
    const auto found = std::find_if(results_.begin(), results_.end(), [&](const SearchResult& result) {
        return result.sessionID == *selectedSessionID_;
    });
    return found == results_.end() ? nullptr : &*found;
}

int SearchViewModel::selectedIndex() const {
    const SearchResult* selected = selectedResult();
    return selected == nullptr ? 0 : static_cast<int>(selected - results_.data());
}

void SearchViewModel::assignSelection(std::optional<std::string> sessionID) {
    selectedSessionID_ = std::move(sessionID);
    emit selectedSessionIDChanged();
}

void SearchViewModel::bumpDetailRevision() {
    ++detailSelectionRevision_;
    emit detailSelectionRevisionChanged();
}

}  // namespace vellowstrand
