#include "store/FullTextSearch.hpp"

#include <limits>

#include "store/BestHitPerSession.hpp"
#include "store/ReadSnapshot.hpp"
#include "store/SQLiteConnection.hpp"
#include "store/SearchSnippet.hpp"

namespace vellowstrand {

namespace {

// The matches in rank order (equal ranks in index order, as the sorter keeps them), a window of
// them at a time, each with its session and whether it belongs in the list. Ranking reads the
// index alone and documents and sessions are joined hit by hit afterwards: joining every match
// before ranking fetched a page per match, seconds for a common word. The LEFT JOINs keep the
// ranked hits as the outer loop, so rows come out in rank order.
std::string rankedHitsStatement(std::string_view rankedMatchFilter) {
    return "SELECT hit.id, sd.session_id, hit.score, " + std::string(listedHitCondition) +
           " FROM (SELECT rowid AS id, bm25(search_fts, " + std::string(rankWeights) + ") AS score FROM search_fts "
           "WHERE search_fts MATCH ?2 " + std::string(rankedMatchFilter) +
           "ORDER BY bm25(search_fts, " + std::string(rankWeights) + ") LIMIT ?3 OFFSET ?4) hit "
           "LEFT JOIN search_documents sd ON sd.id = hit.id "
           "LEFT JOIN sessions s ON s.id = sd.session_id";
}

const std::string allSourcesHitsStatement = rankedHitsStatement("");

// A small source's hits can rank far behind the others' (a common word: past the first 100,000),
// so only its documents are ranked, found through the sessions index without reading a document.
// A document's source is its session's (the session id is derived from it); the joined row still
// checks both. The "+" keeps the list out of the full-text table's own lookup by rowid, which would
// run one index query per document.
const std::string oneSourceHitsStatement =
    rankedHitsStatement("AND +rowid IN (" + std::string(sourceDocumentsQuery) + ") ");


// The best hit of each session from the ranked hits of one statement, or nothing when `windows`
// windows of hits did not complete the list.
struct RankedHits {
    const std::string& matchExpression;
    std::string_view query;
    std::optional<SourceKind> source;

    std::optional<std::vector<SearchResult>> list(SQLiteConnection& connection, const std::string& statement,
                                                  int windows) const {
        BestHitPerSession list(connection, query);
        auto ranked = connection.prepare(statement);
        // A larger first window costs little: ranking visits every match anyway.
        std::int64_t offset = 0;
        std::int64_t window = BestHitPerSession::firstWindow;
        for (int taken = 0; taken < windows; ++taken, offset += window, window *= BestHitPerSession::windowGrowth) {
            ranked.reset();
            ranked.bind({sourceFilterValue(source), matchExpression, window, offset});
            std::int64_t hits = 0;
            for (; ranked.step(); ++hits) {
                const bool listed = ranked.columnInt64(3) != 0;
                if (!list.take(ranked.columnInt64(0), ranked.columnDouble(2),
                               listed ? std::optional(ranked.columnText(1).value_or("")) : std::nullopt)) {
                    return std::move(list).results();
                }
            }
            if (hits < window) {
                return std::move(list).results();
            }
        }
        return std::nullopt;
    }
};

// The list of a source whose hits rank behind the first window of all hits: its own documents
// alone.
std::vector<SearchResult> sourceAloneSearch(SQLiteConnection& connection, const std::string& matchExpression,
                                            std::string_view query, std::optional<SourceKind> source) {
    const RankedHits hits{matchExpression, query, source};
    return hits.list(connection, oneSourceHitsStatement, std::numeric_limits<int>::max()).value();
}

}  // namespace

std::vector<SearchResult> fullTextSearch(SQLiteConnection& connection, const std::string& matchExpression,
                                         std::string_view query, std::optional<SourceKind> source) {
    const ReadSnapshot snapshot(connection);
    const RankedHits hits{matchExpression, query, source};
    // A source's list is usually complete within the first window of all hits; collecting the
    // source's documents first takes longer than ranking when the source is a large one.
    const int windowsOfAllSources = source ? 1 : std::numeric_limits<int>::max();
    if (auto list = hits.list(connection, allSourcesHitsStatement, windowsOfAllSources)) {
        return std::move(*list);
    }
    return sourceAloneSearch(connection, matchExpression, query, source);
}

SearchResult decodeSearchRow(const SQLiteStatement& row, std::string_view query) {
    SearchResult result;
    result.searchDocumentID = row.columnInt64(0);
    result.sessionID = row.columnText(1).value_or("");
    result.matchedMessageID = row.columnText(2);
    result.matchedBlockID = row.columnText(3);
    result.source = sourceKindFromRaw(row.columnText(4).value_or("")).value_or(SourceKind::codex);
    result.title = row.columnText(5).value_or(std::string(untitledSessionTitle));
    result.projectName = row.columnText(6);
    result.snippet = makeSearchSnippet(row.columnText(7).value_or(""), query);
    result.updatedAt = storedTimestamp(row.columnInt64(8));
    result.rank = row.columnDouble(9);
    result.isDeletedAtSource = row.columnInt64(10) != 0;
    result.isArchived = row.columnInt64(11) != 0;
    return result;
}

}  // namespace vellowstrand
