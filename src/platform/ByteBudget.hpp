#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <stop_token>

namespace vellowstrand {

// Bytes that several threads hold in memory at once, up to a limit. A thread asks for a share and
// waits for its turn, in the order of asking, until its bytes fit beside those held; a share
// larger than the whole limit waits until nothing else is held and then goes alone, so that no
// size waits for ever. Thread-safe.
class ByteBudget {
public:
    // Gives its bytes back when it goes. An empty share holds nothing.
    class Share {
    public:
        Share() = default;
        ~Share() { release(); }
        Share(Share&& other) noexcept : budget_(other.budget_), bytes_(other.bytes_) { other.budget_ = nullptr; }
        Share& operator=(Share&& other) noexcept;
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;

        std::uint64_t bytes() const { return budget_ ? bytes_ : 0; }

    private:
        friend class ByteBudget;
        Share(ByteBudget* budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {}
        void release();

        ByteBudget* budget_ = nullptr;
        std::uint64_t bytes_ = 0;
    };

    explicit ByteBudget(std::uint64_t limit) : limit_(limit) {}

    // Waits for the share; an empty one once stop is requested first.
    Share take(std::uint64_t bytes, std::stop_token stop = {});

    std::uint64_t heldBytes() const;
    std::size_t waitingCount() const;

private:
    void give(std::uint64_t bytes);

    const std::uint64_t limit_;
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    // Guarded by mutex_: the bytes held, and the turns of the threads waiting, first first.
    std::uint64_t held_ = 0;
    std::uint64_t nextTurn_ = 0;
    std::deque<std::uint64_t> waiting_;
};

}  // namespace vellowstrand
