/*
 * In-memory collaborators for tests of the search view, each keeping what it was called with in
 * public members. The search provider completes within the call, while the mutator and the dialogs
 * hold on to their callbacks, so a test can inspect the state between request and answer. The
 * settle function drives the virtual clock and the Qt event loop in turn, which lets scheduled
 * searches run and their answers arrive.
 */
#pragma once

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/VirtualScheduler.hpp"
#include "ui/DialogPresenter.hpp"
#include "views/SearchProvider.hpp"
#include "views/SessionDetailPane.hpp"
#include "views/SessionMutator.hpp"

namespace vellowstrand::testing {

// Answers every search at once from a fixed list (or a failure), recording what was asked.
class ListedSearch : public SearchProvider {
public:
    struct Call {
        std::string query;
        std::optional<SourceKind> source;
        SessionLifecycleFilter lifecycle;
    };

    void search(std::string query, std::optional<SourceKind> source, SessionLifecycleFilter lifecycle,
                Completion<std::vector<SearchResult>> done) override {
        calls.push_back({query, source, lifecycle});
        if (failure) {
            done(Outcome<std::vector<SearchResult>>::failure(std::make_exception_ptr(std::runtime_error(*failure))));
            return;
        }
        std::vector<SearchResult> listed;
        // Only the lifecycle filters here; query and source are recorded but do not narrow the
        // list. With active rows a, b, c and archived z, an active search lists a, b, c and an
        // archived one lists z.
        for (const SearchResult& result : results) {
            if (result.isArchived == (lifecycle == SessionLifecycleFilter::archived)) {
                listed.push_back(result);
            }
        }
        done(Outcome<std::vector<SearchResult>>::success(std::move(listed)));
    }

    std::vector<SearchResult> results;
    // While this is set, each search fails with this text, whatever the results hold, until a test
    // resets it.
    std::optional<std::string> failure;
    std::vector<Call> calls;
};

// Records loads and clears of the transcript pane.
class RecordingDetailPane : public SessionDetailPane {
public:
    struct Load {
        std::string sessionID;
        std::optional<std::string> blockID;
        std::chrono::nanoseconds delay;
        bool operator==(const Load&) const = default;
    };

    void load(const std::string& sessionID, const std::optional<std::string>& blockID,
              std::chrono::nanoseconds delay) override {
        loads.push_back({sessionID, blockID, delay});
    }
    void clear() override { ++clears; }

    std::vector<Load> loads;
    int clears = 0;
};

// Holds each mutation until the test finishes it.
class HeldMutator : public SessionMutator {
public:
    struct Call {
        SessionMutationKind kind;
        std::string sessionID;
        Completion<void> done;
    };
    void perform(SessionMutationKind kind, std::string sessionID, Completion<void> done) override {
        calls.push_back({kind, std::move(sessionID), std::move(done)});
    }
    // An index without a recorded call makes at() throw std::out_of_range. Events are processed
    // last so that work queued by the completion has run on return.
    void succeed(size_t call) {
        calls.at(call).done(Outcome<void>::success());
        QCoreApplication::processEvents();
    }
    void fail(size_t call, const std::string& description) {
        calls.at(call).done(Outcome<void>::failure(std::make_exception_ptr(std::runtime_error(description))));
        QCoreApplication::processEvents();
    }
    std::vector<Call> calls;
};

// Keeps the dialogs' requests and answers them when the test says so.
class HeldDialogs : public DialogPresenter {
public:
    void confirm(QWidget*, const ConfirmationRequest& request, std::function<void(bool)> answered) override {
        confirmations.push_back(request);
        // A second request replaces the callback of the first, so only the latest can be answered,
        // though both stay in the list.
        pendingAnswer = std::move(answered);
    }
    void alert(QWidget*, const AlertRequest& request, std::function<void()> dismissed) override {
        alerts.push_back(request);
        pendingDismiss = std::move(dismissed);
    }
    // The slot is emptied before the callback runs, so a callback that opens another dialog keeps
    // its new entry. Answering one request twice calls an empty std::function, which throws
    // std::bad_function_call.
    void answer(bool confirmed) { std::exchange(pendingAnswer, nullptr)(confirmed); }
    void dismissAlert() { std::exchange(pendingDismiss, nullptr)(); }

    std::vector<ConfirmationRequest> confirmations;
    std::vector<AlertRequest> alerts;
    std::function<void(bool)> pendingAnswer;
    std::function<void()> pendingDismiss;
};

// Runs every job due after `step` and delivers every answer, twice over for chained jobs.
inline void settle(VirtualScheduler& scheduler, std::chrono::nanoseconds step = std::chrono::nanoseconds::zero()) {
    scheduler.advance(step);
    QCoreApplication::processEvents();
    // A delivered answer may schedule a job for the present moment; the zero step runs it without
    // moving the clock.
    scheduler.advance(std::chrono::nanoseconds::zero());
    QCoreApplication::processEvents();
}

// Texts and block derive from the ID: "a" gives "Session a" and "block-a", which the transcript
// checks rely on.
inline SearchResult listedResult(const std::string& id, SourceKind source = SourceKind::codex, bool archived = false) {
    SearchResult result;
    result.sessionID = id;
    result.title = "Session " + id;
    result.source = source;
    result.snippet = "snippet of " + id;
    result.matchedBlockID = "block-" + id;
    result.isArchived = archived;
    return result;
}

}  // namespace vellowstrand::testing
