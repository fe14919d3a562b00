#include "store/SearchConnectionPool.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <thread>

#include "store/SQLiteConnection.hpp"
#include "store/SharedStatisticsRanking.hpp"
#include "store/SourceDocuments.hpp"

namespace vellowstrand {

namespace {

// Virtual-machine steps between two looks at the stop condition: ranking takes a few steps per
// match, so a stopped part ends within a few hundred matches.
constexpr int stepsBetweenChecks = 1000;

int stopWhenAsked(void* context) {
    const auto& stop = *static_cast<const SearchConnectionPool::StopCondition*>(context);
    return stop && stop() ? 1 : 0;
}

}  // namespace

SearchConnectionPool::Slot::Slot() = default;

SearchConnectionPool::Slot::~Slot() {
    // The thread ends before the connection it uses closes.
    executor.shutdown();
}

SearchConnectionPool::StopWatch::StopWatch(SQLiteConnection& connection, const StopCondition& stop)
    : connection_(connection) {
    // A progress handler, not sqlite3_interrupt: an interrupt that comes before the job's first
    // statement starts is forgotten, while the condition is asked again and again.
    sqlite3_progress_handler(connection_.handle(), stepsBetweenChecks, &stopWhenAsked,
                             const_cast<StopCondition*>(&stop));
}

SearchConnectionPool::StopWatch::~StopWatch() {
    sqlite3_progress_handler(connection_.handle(), 0, nullptr, nullptr);
}

SearchConnectionPool::SearchConnectionPool(std::filesystem::path database, std::size_t size)
    : database_(std::move(database)) {
    for (std::size_t index = 0; index < size; ++index) {
        slots_.push_back(std::make_unique<Slot>());
    }
}

SearchConnectionPool::~SearchConnectionPool() = default;

std::size_t SearchConnectionPool::sizeForThisMachine() {
    const std::size_t cores = std::thread::hardware_concurrency();
    constexpr std::size_t largest = 7;
    return std::min(largest, cores > 0 ? cores - 1 : 0);
}

SQLiteConnection& SearchConnectionPool::connection(Slot& slot) const {
    if (!slot.connection) {
        auto connection = std::make_unique<SQLiteConnection>(database_, SQLiteConnection::OpenMode::readOnly);
        SharedStatisticsRanking::registerFunctions(*connection);
        SourceDocuments::registerFunction(*connection);
        slot.connection = std::move(connection);
    }
    return *slot.connection;
}

}  // namespace vellowstrand
