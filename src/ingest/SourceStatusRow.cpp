/*
 * Upserts one `sources` row per source kind, whose raw value serves as both id and kind. A single
 * clock reading fills every time column, so the times of one write agree.
 */
#include "ingest/SourceStatusRow.hpp"

#include "store/SharedRecords.hpp"

#include <cstdint>
#include <string_view>

namespace vellowstrand {

namespace {

// Only notDetected has a column text of its own; other states are stored under their raw value.
std::string_view statusColumnValue(SourceIndexState state) {
    switch (state) {
        case SourceIndexState::notDetected:
            return "not_detected";
        default:
            return rawValue(state);
    }
}

}  // namespace

void recordSourceStatus(SQLiteConnection& connection, SourceKind source, SourceIndexState state,
                        const std::optional<std::string>& error) {
    const auto now = currentTimestamp();
    const std::string raw(rawValue(source));
    // On conflict `created_at` stays as first written. A ready write at 100 followed by a failed
    // one at 200 leaves last success 100 and last scan 200.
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
