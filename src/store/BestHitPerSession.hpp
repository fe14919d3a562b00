#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "store/DomainTypes.hpp"
#include "store/SQLiteConnection.hpp"
#include "store/SharedRecords.hpp"

namespace vellowstrand {

// Whether a ranked hit belongs in the active list, over `sd` (its document), `s` (its session,
// absent when the document or session is missing) and ?1 (the source filter or NULL).
inline constexpr std::string_view listedHitCondition =
    "s.id IS NOT NULL AND s.archived_at IS NULL AND s.is_subagent=0 AND (?1 IS NULL OR sd.source = ?1)";

// A session's last activity, over `s` (the session).
inline constexpr std::string_view lastActivity = "COALESCE(s.last_message_at, s.source_updated_at, s.created_at)";

// The source filter as a statement's value: the source's raw value, or NULL for every source.
inline SQLiteValue sourceFilterValue(std::optional<SourceKind> source) {
    return source ? SQLiteValue(std::string(rawValue(*source))) : SQLiteValue(nullptr);
}

// Walks the ranked hits and keeps the best hit of each session, in rank order, among the first
// 250 hits that belong in the list. Later hits of a listed session are skipped before their rows
// are read: their bodies and snippets would be wasted.
class BestHitPerSession {
public:
    // Windows of ranked hits start this large: nearly every ranked hit belongs in the list, so
    // the first window is nearly always the last.
    static constexpr std::int64_t firstWindow = 4000;
    // Each further window is this many times larger than the one before.
    static constexpr std::int64_t windowGrowth = 16;

    BestHitPerSession(SQLiteConnection& connection, std::string_view query);

    // Takes the next hit in rank order; `session` is its session when the hit belongs in the
    // list, nothing otherwise. False once the list is complete.
    bool take(std::int64_t documentID, double rank, std::optional<std::string> session);

    std::vector<SearchResult> results() && { return std::move(results_); }

private:
    SearchResult decodeHit(std::int64_t documentID, double rank);

    SQLiteStatement hitRow_;
    std::string_view query_;
    std::int64_t listedHits_ = 0;
    std::unordered_set<std::string> sessions_;
    std::vector<SearchResult> results_;
};

}  // namespace vellowstrand
