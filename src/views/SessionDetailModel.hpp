#pragma once

#include <QObject>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "ui/LatestRequest.hpp"
#include "ui/Scheduler.hpp"
#include "views/SessionDetailContent.hpp"
#include "views/SessionProvider.hpp"

namespace vellowstrand {

// Loads one session's transcript for a detail pane and publishes what the pane shows. Loads are
// cancellable and optionally delayed, so that quick keyboard moves through a list load only the
// session the user stops on; a newer load or `clear` drops the outcome of an older one, error
// included. Every setter notifies, also when the value is unchanged. UI thread only.
class SessionDetailModel : public QObject {
    Q_OBJECT
public:
    static constexpr const char* unavailableMessage = "This session is no longer available in the local index.";
    // The wait after a keyboard move of the list's selection.
    static constexpr std::chrono::nanoseconds keyboardDelay = std::chrono::milliseconds(120);

    SessionDetailModel(SessionProvider& provider, Scheduler& scheduler,
                       MonotonicClock clock = steadyMonotonicClock(), QObject* parent = nullptr);

    const std::shared_ptr<const SessionDetailContent>& content() const { return content_; }
    const std::optional<std::string>& highlightedBlockID() const { return highlightedBlockID_; }
    bool isLoading() const { return isLoading_; }
    const std::optional<std::string>& error() const { return error_; }
    // The session shown or being loaded.
    const std::optional<std::string>& sessionID() const { return sessionID_; }
    SessionProvider& provider() const { return provider_; }

    // Names the session before the first load, for a window that shows one session only.
    void presetSessionID(std::string sessionID) { sessionID_ = std::move(sessionID); }

    // Shows the session with the block highlighted. The session already shown only moves the
    // highlight; any other starts a load after `delay`, keeping the old transcript meanwhile.
    void load(std::string sessionID, std::optional<std::string> highlightedBlockID, std::chrono::nanoseconds delay);
    // Back to nothing selected; a running load publishes nothing.
    void clear();

signals:
    void contentChanged();
    void highlightedBlockIDChanged();
    void isLoadingChanged();
    void errorChanged();

private:
    void fetch(LatestRequest::Ticket ticket, std::string sessionID, std::chrono::nanoseconds delay,
               std::chrono::nanoseconds start);
    bool stillWanted(LatestRequest::Ticket ticket, const std::string& sessionID) const;
    void cancelLoad();
    void setContent(std::shared_ptr<const SessionDetailContent> content);
    void setHighlightedBlockID(std::optional<std::string> blockID);
    void setLoading(bool loading);
    void setError(std::optional<std::string> error);

    // Set in the constructor, then constant.
    SessionProvider& provider_;
    Scheduler& scheduler_;
    const MonotonicClock clock_;
    // UI thread only.
    LatestRequest latestLoad_;
    // The current load's ticket (none: 0), for the thread that projects an answer to skip a
    // stale one; the UI thread's check on delivery decides.
    std::shared_ptr<std::atomic<LatestRequest::Ticket>> latestTicket_ = std::make_shared<std::atomic<LatestRequest::Ticket>>(0);
    std::optional<Scheduler::Handle> pendingLoad_;
    std::optional<std::string> sessionID_;
    std::shared_ptr<const SessionDetailContent> content_;
    std::optional<std::string> highlightedBlockID_;
    bool isLoading_ = false;
    std::optional<std::string> error_;
};

}  // namespace vellowstrand
