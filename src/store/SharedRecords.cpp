#include "store/SharedRecords.hpp"

#include <chrono>

#include "store/SQLiteConnection.hpp"

namespace vellowstrand {

Timestamp currentTimestamp() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

DatabaseStatistics DatabaseStatistics::load(SQLiteConnection& connection) {
    DatabaseStatistics statistics;
    // Subagents' sessions belong to their parent conversation and are not counted on their own.
    statistics.sessionCount = connection.scalarInt("SELECT COUNT(*) FROM sessions WHERE is_subagent=0");
    // All messages less the subagents' few: the same number as joining every message to its
    // session, counted from the index alone.
    statistics.messageCount = connection.scalarInt(
        "SELECT (SELECT COUNT(*) FROM messages)\n"
        "     - (SELECT COUNT(*) FROM messages m JOIN sessions s ON s.id=m.session_id WHERE s.is_subagent=1)");
    if (const auto lastIndexedAt = connection.scalarInt("SELECT MAX(last_indexed_at) FROM sessions");
        lastIndexedAt >= 1) {
        statistics.lastIndexedAt = lastIndexedAt;
    }
    auto statement = connection.prepare("SELECT source, COUNT(*) FROM sessions WHERE is_subagent=0 GROUP BY source");
    while (statement.step()) {
        // A source text this build does not know counts in the total only.
        if (const auto source = sourceKindFromRaw(statement.columnText(0).value_or(""))) {
            statistics.sessionsBySource[*source] = statement.columnInt64(1);
        }
    }
    return statistics;
}

}  // namespace vellowstrand
