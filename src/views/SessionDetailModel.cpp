#include "views/SessionDetailModel.hpp"

#include <QPointer>

#include "platform/AppLog.hpp"
#include "ui/ErrorDescription.hpp"
#include "ui/ResultDelivery.hpp"

namespace vellowstrand {
namespace {

long long wholeMilliseconds(std::chrono::nanoseconds duration) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

}  // namespace

SessionDetailModel::SessionDetailModel(SessionProvider& provider, Scheduler& scheduler, MonotonicClock clock,
                                       QObject* parent)
    : QObject(parent), provider_(provider), scheduler_(scheduler), clock_(std::move(clock)) {}

void SessionDetailModel::load(std::string sessionID, std::optional<std::string> highlightedBlockID,
                              std::chrono::nanoseconds delay) {
    // The content shown may still be the previous session's while this one loads; that load
    // goes on and publishes.
    if (sessionID_ == sessionID && content_) {
        setHighlightedBlockID(std::move(highlightedBlockID));
        return;
    }
    sessionID_ = sessionID;
    setHighlightedBlockID(std::move(highlightedBlockID));
    cancelLoad();
    setLoading(true);
    setError(std::nullopt);

    const auto start = clock_();
    const auto ticket = latestLoad_.next();
    latestTicket_->store(ticket);
    // Even without a delay the fetch starts on a later turn, as a job of its own.
    pendingLoad_ = scheduler_.schedule(delay, [this, ticket, sessionID = std::move(sessionID), delay, start]() mutable {
        pendingLoad_.reset();
        fetch(ticket, std::move(sessionID), delay, start);
    });
}

void SessionDetailModel::clear() {
    cancelLoad();
    sessionID_.reset();
    setContent(nullptr);
    setHighlightedBlockID(std::nullopt);
    setError(std::nullopt);
    setLoading(false);
}

void SessionDetailModel::cancelLoad() {
    latestLoad_.cancel();
    latestTicket_->store(0);
    if (pendingLoad_) {
        scheduler_.cancel(*pendingLoad_);
        pendingLoad_.reset();
    }
}

bool SessionDetailModel::stillWanted(LatestRequest::Ticket ticket, const std::string& sessionID) const {
    return latestLoad_.isCurrent(ticket) && sessionID_ == sessionID;
}

void SessionDetailModel::fetch(LatestRequest::Ticket ticket, std::string sessionID, std::chrono::nanoseconds delay,
                               std::chrono::nanoseconds start) {
    if (!latestLoad_.isCurrent(ticket)) {
        return;
    }
    const std::string requested = sessionID;
    auto deliver = onResultReady<std::shared_ptr<const SessionDetailContent>>(
        this, [this, ticket, requested, delay, start](Outcome<std::shared_ptr<const SessionDetailContent>> outcome) {
            if (!stillWanted(ticket, requested)) {
                return;
            }
            if (outcome.error()) {
                setContent(nullptr);
                setLoading(false);
                setError(describeError(outcome.error()));
                return;
            }
            auto content = outcome.take();
            const bool found = content != nullptr;
            setContent(std::move(content));
            setLoading(false);
            if (!found) {
                setError(unavailableMessage);
            }
            AppLog::sessionPerformance().notice(
                "detail_ready delay_ms=" + std::to_string(static_cast<unsigned long long>(delay.count()) / 1'000'000ULL) +
                " total_ms=" + std::to_string(wholeMilliseconds(clock_() - start)));
        });
    // A load that a newer one or `clear` replaced stops reading, so the one queued behind it
    // starts at once: a session of a million messages takes the store most of a minute.
    SessionProvider::Abandoned abandoned = [latest = latestTicket_, ticket] { return latest->load() != ticket; };
    // The rows are projected where the answer arrives, off the UI thread (a session of
    // 300,000 messages takes seconds), unless a newer load has replaced this one by then.
    provider_.loadPreview(std::move(sessionID), abandoned,
                          [abandoned, clock = clock_, deliver = std::move(deliver)](Outcome<std::optional<SessionPreview>> outcome) {
        deliver(Outcome<std::shared_ptr<const SessionDetailContent>>::capture([&]() -> std::shared_ptr<const SessionDetailContent> {
            std::optional<SessionPreview> preview = outcome.take();
            if (!preview || abandoned()) return nullptr;
            return SessionDetailContent::make(std::move(*preview), clock);
        }));
    });
}

void SessionDetailModel::setContent(std::shared_ptr<const SessionDetailContent> content) {
    content_ = std::move(content);
    emit contentChanged();
}

void SessionDetailModel::setHighlightedBlockID(std::optional<std::string> blockID) {
    highlightedBlockID_ = std::move(blockID);
    emit highlightedBlockIDChanged();
}

void SessionDetailModel::setLoading(bool loading) {
    isLoading_ = loading;
    emit isLoadingChanged();
}

void SessionDetailModel::setError(std::optional<std::string> error) {
    error_ = std::move(error);
    emit errorChanged();
}

}  // namespace vellowstrand
