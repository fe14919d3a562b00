#include "ingest/SourceStatusRow.hpp"

#include <chrono>
#include <cstdint>
#include <string_view>

namespace vellowstrand {

namespace {

std::string_view statusColumnValue(SourceIndexState state) {
    switch (state) {
        case SourceIndexState::notDetected:
            return "not_detected";
        default:
            return rawValue(state);
    }
}

std::int64_t nowInSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void recordSourceStatus(SQLiteConnection& connection, SourceKind source, SourceIndexState state,
                        const std::optional<std::string>& error) {
    const auto now = nowInSeconds();
    const std::string raw(rawValue(source));
    connection.run(
        "INSERT INTO sources(id, kind, detected, status, last_scan_at, last_success_at, last_error, created_at, "
        "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT(id) DO UPDATE SET detected=excluded.detected, status=excluded.status, "
        "last_scan_at=excluded.last_scan_at, "
        "last_success_at=CASE WHEN excluded.status='ready' THEN excluded.last_success_at "
        "ELSE sources.last_success_at END, "
        "last_error=excluded.last_error, updated_at=excluded.updated_at",
        {raw, raw, state != SourceIndexState::notDetected, std::string(statusColumnValue(state)), now, now, error, now,
         now});
}

}  // namespace vellowstrand
