/*
 * Queues callers by turn number and wakes all waiters whenever the held bytes or the queue change;
 * each then checks again whether it is in front and fits. A share returns its bytes through a
 * pointer to its budget, so the budget must outlive its shares.
 */
#include "platform/ByteBudget.hpp"

#include <algorithm>
#include <utility>

namespace vellowstrand {

ByteBudget::Share& ByteBudget::Share::operator=(Share&& other) noexcept {
    if (this != &other) {
        release();
        budget_ = std::exchange(other.budget_, nullptr);
        bytes_ = other.bytes_;
    }
    return *this;
}

void ByteBudget::Share::release() {
    if (budget_) {
        // Clearing the pointer first makes a second release give nothing back.
        std::exchange(budget_, nullptr)->give(bytes_);
    }
}

ByteBudget::Share ByteBudget::take(std::uint64_t bytes, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    const auto turn = nextTurn_++;
    waiting_.push_back(turn);
    const bool granted = changed_.wait(lock, stop, [&] {
        // With limit 100 and 60 held, a request for 50 waits, and a later one for 10 waits behind
        // it although it would fit.
        return waiting_.front() == turn && (held_ == 0 || held_ + bytes <= limit_);
    });
    // A stopped waiter may stand anywhere in the queue, so it is found by its turn.
    waiting_.erase(std::ranges::find(waiting_, turn));
    if (!granted) {
        // The next in line may fit now that this one leaves.
        lock.unlock();
        changed_.notify_all();
        return {};
    }
    held_ += bytes;
    lock.unlock();
    // The next in line may fit beside this one.
    changed_.notify_all();
    return Share(this, bytes);
}

std::uint64_t ByteBudget::heldBytes() const {
    std::lock_guard lock(mutex_);
    return held_;
}

std::size_t ByteBudget::waitingCount() const {
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

void ByteBudget::give(std::uint64_t bytes) {
    {
        std::lock_guard lock(mutex_);
        held_ -= bytes;
    }
    changed_.notify_all();
}

}  // namespace vellowstrand
