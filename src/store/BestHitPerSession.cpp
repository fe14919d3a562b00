/*
 * Turns a stream of ranked full-text hits into at most one decoded row per session. The caller
 * feeds take in rank order until it returns false, and decodeHit rereads each kept hit by document
 * id through one statement prepared once.
 */
#include "store/BestHitPerSession.hpp"

#include "store/FullTextSearch.hpp"

namespace vellowstrand {

namespace {

constexpr std::int64_t fullTextHitLimit = 250;
constexpr size_t resultLimit = 50;

// The twelve columns of one listed hit; its rank comes from the ranking statement.
const std::string hitRowStatement =
    "SELECT sd.id, sd.session_id, sd.message_id, sd.block_id, sd.source, "
    "COALESCE(NULLIF(TRIM(s.agent_title), ''), NULLIF(TRIM(s.title), ''), sd.title_text, 'Untitled Session'), "
    "sd.project_text, sd.body_text, " + std::string(lastActivity) + ", "
    "?1, s.is_deleted_at_source, s.archived_at "
    "FROM search_documents sd JOIN sessions s ON s.id = sd.session_id "
    "WHERE sd.id = ?2";

}  // namespace

// The query is held as a view, so its text must stay alive until the last take.
BestHitPerSession::BestHitPerSession(SQLiteConnection& connection, std::string_view query)
    : hitRow_(connection.prepare(hitRowStatement)), query_(query) {}

bool BestHitPerSession::take(std::int64_t documentID, double rank, std::optional<std::string> session) {
    // A hit outside the list counts toward neither limit.
    if (!session) {
        return true;
    }
    ++listedHits_;
    // Repeats count too: 250 listed hits from three sessions end the walk with three results.
    if (sessions_.insert(std::move(*session)).second) {
        results_.push_back(decodeHit(documentID, rank));
    }
    return listedHits_ < fullTextHitLimit && results_.size() < resultLimit;
}

SearchResult BestHitPerSession::decodeHit(std::int64_t documentID, double rank) {
    // SQLite refuses new bindings on a statement that has been stepped but not reset.
    hitRow_.reset();
    hitRow_.bind({rank, documentID});
    if (!hitRow_.step()) {
        throw SQLiteFailure::step("search document " + std::to_string(documentID) + " vanished");
    }
    return decodeSearchRow(hitRow_, query_);
}

}  // namespace vellowstrand
