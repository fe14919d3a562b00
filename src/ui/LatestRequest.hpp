#pragma once

#include <cstdint>

namespace vellowstrand {

// Tells the answer of the newest request from those of requests it replaced. UI thread only.
class LatestRequest {
public:
    using Ticket = std::uint64_t;

    // A ticket for a new request; every earlier ticket stops being current.
    Ticket next() { return ++latest_; }
    // Makes every ticket handed out so far stale, without a new request.
    void cancel() { ++latest_; }
    bool isCurrent(Ticket ticket) const { return ticket == latest_; }

private:
    Ticket latest_ = 0;
};

}  // namespace vellowstrand
