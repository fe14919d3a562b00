/*
 * Plain value records for a source's indexing state, the archive's totals and a search hit, all
 * compared field by field, with optionals where a value may be missing.
 */
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "store/DomainTypes.hpp"

namespace vellowstrand {

class SQLiteConnection;

// Stored times are whole seconds since 1970; a stored time below 1 reads as absent.
using Timestamp = std::int64_t;

// The title shown for a session that has none.
inline constexpr std::string_view untitledSessionTitle = "Untitled Session";

// Now, as a stored time: whole seconds since 1970, the fraction cut off.
Timestamp currentTimestamp();

// SQLite converts NULL to the integer 0, so a time that was never stored and a stored 0 both come
// out absent; 1 is the smallest time kept.
constexpr std::optional<Timestamp> storedTimestamp(std::int64_t seconds) {
    return seconds >= 1 ? std::optional<Timestamp>(seconds) : std::nullopt;
}

struct SourceStatusUpdate {
    SourceKind source;
    SourceIndexState state;
    std::optional<std::string> detail;
    bool operator==(const SourceStatusUpdate&) const = default;
};

struct SourceOverview {
    SourceKind source;
    SourceIndexState state = SourceIndexState::checking;
    std::int64_t sessionCount = 0;
    std::optional<std::string> detail;
    bool operator==(const SourceOverview&) const = default;
};

struct DatabaseStatistics {
    std::int64_t sessionCount = 0;
    std::int64_t messageCount = 0;
    // Taken over all sessions, subagents' included, unlike sessionCount.
    std::optional<Timestamp> lastIndexedAt;
    // A source without sessions has no entry, and the entries can add up to less than
    // sessionCount.
    std::map<SourceKind, std::int64_t> sessionsBySource;
    bool operator==(const DatabaseStatistics&) const = default;

    // Runs its queries one after another, so they see the same state during another connection's
    // writes only inside a read transaction.
    static DatabaseStatistics load(SQLiteConnection& connection);
};

struct SearchResult {
    std::int64_t searchDocumentID = 0;
    std::string sessionID;
    std::optional<std::string> matchedMessageID;
    std::optional<std::string> matchedBlockID;
    SourceKind source = SourceKind::codex;
    std::string title;
    std::optional<std::string> projectName;
    std::string snippet;
    std::optional<Timestamp> updatedAt;
    double rank = 0.0;
    bool isDeletedAtSource = false;
    bool isArchived = false;
    bool operator==(const SearchResult&) const = default;
    // Two hits in one session share this id, so a list keyed by it needs one result per session.
    const std::string& id() const { return sessionID; }
};

}  // namespace vellowstrand
