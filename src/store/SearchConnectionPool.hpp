#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/SerialExecutor.hpp"

namespace vellowstrand {

class SQLiteConnection;

// A few read-only connections to one database, each used by a thread of its own, for a search
// that ranks in parts. A connection opens on its first job and stays open until the pool goes.
class SearchConnectionPool {
public:
    // Returns true once the job's work is no longer wanted; checked while its statements run.
    using StopCondition = std::function<bool()>;

    SearchConnectionPool(std::filesystem::path database, std::size_t size);
    ~SearchConnectionPool();
    SearchConnectionPool(const SearchConnectionPool&) = delete;
    SearchConnectionPool& operator=(const SearchConnectionPool&) = delete;

    // A connection for every core but one, which the searching thread takes to rank a part of its
    // own, and at most seven. A search keeps them busy for tens of milliseconds after a keystroke;
    // with three, the slowest of the benchmark's queries took twice as long (bench/README.md).
    static std::size_t sizeForThisMachine();

    std::size_t size() const { return slots_.size(); }

    // Runs job(connection) on connection `index`'s thread, after that connection's earlier jobs.
    // Once `stop` returns true, the job's running statement fails as interrupted.
    template <typename Job>
    auto perform(std::size_t index, StopCondition stop, Job job)
        -> std::future<std::invoke_result_t<Job&, SQLiteConnection&>> {
        Slot& slot = *slots_.at(index);
        return slot.executor.perform([this, &slot, stop = std::move(stop), job = std::move(job)]() mutable {
            const StopWatch watch(connection(slot), stop);
            return job(*slot.connection);
        });
    }

    // Makes the connection's statements stop once `stop` returns true, while it lives; `stop` must
    // outlive it.
    class StopWatch {
    public:
        StopWatch(SQLiteConnection& connection, const StopCondition& stop);
        ~StopWatch();
        StopWatch(const StopWatch&) = delete;
        StopWatch& operator=(const StopWatch&) = delete;

    private:
        SQLiteConnection& connection_;
    };

private:
    // Thread of the slot only, except at construction and destruction.
    struct Slot {
        Slot();
        ~Slot();
        std::unique_ptr<SQLiteConnection> connection;
        SerialExecutor executor{"search-part"};
    };

    SQLiteConnection& connection(Slot& slot) const;

    // Set in the constructor, then constant.
    const std::filesystem::path database_;
    std::vector<std::unique_ptr<Slot>> slots_;
};

}  // namespace vellowstrand
