#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "store/DatabaseMigrations.hpp"
#include "store/ParallelRanking.hpp"
#include "store/SQLiteConnection.hpp"
#include "store/SearchConnectionPool.hpp"
#include "store/SharedStatisticsRanking.hpp"
#include "store/FullTextSearch.hpp"
#include "store/SearchTokenizer.hpp"
#include "store/TranscriptRows.hpp"
#include "support/TestSupport.hpp"

namespace vellowstrand {
namespace {

using namespace testing;

using Results = std::vector<SearchResult>;

const std::array<std::optional<SourceKind>, 5> everySourceFilter = {
    std::nullopt, SourceKind::claudeCode, SourceKind::codex, SourceKind::geminiCLI, SourceKind::openCode};

// Texts shared by many documents, so that most scores are tied, within a session, across
// sessions, sources and the rowid ranges of the parts.
const std::vector<std::string> sharedTexts = {
    "zebra crossing at noon", "the zebra", "zebra zebra zebra", "a lantern by the zebra crossing",
    "quiet harbour",          "数据库 zebra", "Zebra crossing, again"};

class RankingDatabase : public ::testing::Test {
protected:
    void SetUp() override { migrateDatabase(writer); }

    void addDocument(const std::string& session, const std::string& title, const std::string& messageID,
                     const std::string& text) {
        writer.run(
            "INSERT INTO search_documents(session_id, message_id, block_id, source, title_text, project_text, "
            "body_text, index_text) SELECT id, ?2, ?2 || '-b', source, ?3, 'project', ?4, ?4 FROM sessions WHERE id = ?1",
            {session, messageID, title, text});
        indexDocuments("id = " + std::to_string(writer.lastInsertRowID()));
    }

    void indexDocuments(const std::string& condition) {
        writer.execute(
            "INSERT INTO search_fts(rowid, title_text, project_text, index_text) "
            "SELECT id, title_text, project_text, index_text FROM search_documents WHERE " + condition);
    }

    std::optional<Results> inParts(SearchConnectionPool& pool, const std::string& query,
                                   std::optional<SourceKind> source, std::int64_t minimumDocuments = 0) {
        ParallelRanking ranking(reader, pool, [] { return false; }, minimumDocuments);
        return ranking.search(makeMatchPhrases(query), query, source);
    }

    Results inOneStatement(const std::string& query, std::optional<SourceKind> source) {
        return fullTextSearch(reader, *makeMatchExpression(query), query, source);
    }

    TemporaryDirectory folder;
    std::filesystem::path databasePath = folder / "history.sqlite";
    SQLiteConnection writer{databasePath, SQLiteConnection::OpenMode::readWrite};
    SQLiteConnection reader{databasePath, SQLiteConnection::OpenMode::readOnly};
};

// Every rowid belongs to one part, whatever the number of parts: each document here is its
// session's only one, so a document left out of every range would be a session missing.
TEST_F(RankingDatabase, RanksEveryDocumentInSomePart) {
    for (int index = 0; index < 41; ++index) {
        const std::string session = "k" + std::to_string(index);
        insertRow(writer, SessionSpec{.id = session});
        addDocument(session, "", session + "-m", "kestrel " + std::string(static_cast<size_t>(index % 9), 'x'));
    }
    for (const std::size_t poolSize : {1, 2, 3, 4, 5, 6, 7}) {
        SearchConnectionPool pool(databasePath, poolSize);
        const auto actual = inParts(pool, "kestrel", std::nullopt);
        ASSERT_TRUE(actual.has_value());
        EXPECT_EQ(actual->size(), 41U) << poolSize + 1 << " parts";
        EXPECT_EQ(*actual, inOneStatement("kestrel", std::nullopt)) << poolSize + 1 << " parts";
    }
}

// A source with few sessions is ranked over its own documents alone, in ranges cut over them.
// Here OpenCode's documents lie together after all others (as one import after another leaves
// them), with an archived and a subagent session among them, Gemini CLI holds a single document
// and Claude Code none. Each session has one document, so a document that no range holds is a
// session missing from the list.
TEST_F(RankingDatabase, RanksASmallSourceWhoseDocumentsLieTogether) {
    const std::vector<std::string> texts = {"kestrel", "the kestrel", "kestrel kestrel", "a kestrel over the moor"};
    for (int index = 0; index < 90; ++index) {
        const std::string session = "codex" + std::to_string(index);
        insertRow(writer, SessionSpec{.id = session, .source = "codex"});
        addDocument(session, "", session + "-m", texts[index % texts.size()]);
    }
    insertRow(writer, SessionSpec{.id = "gemini", .source = "gemini-cli"});
    addDocument("gemini", "", "gemini-m", "the kestrel");
    for (int index = 0; index < 8; ++index) {
        const std::string session = "opencode" + std::to_string(index);
        insertRow(writer, SessionSpec{.id = session,
                                      .source = "opencode",
                                      .archivedAt = index == 3 ? std::optional<std::int64_t>(9) : std::nullopt,
                                      .isSubagent = index == 5});
        addDocument(session, index % 3 == 0 ? "kestrel" : "", session + "-m", texts[index % texts.size()]);
    }
    for (const std::size_t poolSize : {1, 2, 6}) {
        SearchConnectionPool pool(databasePath, poolSize);
        for (const std::string query : {"kestrel", "the kestrel", "moor", "no such words"}) {
            for (const auto& source : everySourceFilter) {
                const auto actual = inParts(pool, query, source);
                ASSERT_TRUE(actual.has_value()) << query;
                EXPECT_EQ(*actual, inOneStatement(query, source))
                    << query << " in " << poolSize + 1 << " parts, source " << (source ? rawValue(*source) : "any");
            }
        }
    }
    EXPECT_EQ(inOneStatement("kestrel", SourceKind::openCode).size(), 6U);
    EXPECT_EQ(inOneStatement("kestrel", SourceKind::geminiCLI).size(), 1U);
}

class ParallelRankingTest : public RankingDatabase {
protected:
    void SetUp() override {
        RankingDatabase::SetUp();
        writer.transaction([&] { fillArchive(); });
    }

    // Sessions of every source, some archived, subagents' or gone at their source, whose documents
    // interleave in rowid order; between two halves of them, a crowd of equal title hits that
    // ranks above everything (an archived session's first, then an active one's), so that a
    // source's hits rank behind more than the first window and the merge refills its parts.
    void fillArchive() {
        const std::array<std::string, 4> sources = {"claude-code", "codex", "gemini-cli", "opencode"};
        for (int index = 0; index < 48; ++index) {
            insertRow(writer, SessionSpec{.id = "s" + std::to_string(index),
                                          .source = sources[index % 4],
                                          .title = index % 5 == 0 ? std::optional<std::string>() : "Session",
                                          .lastMessageAt = 1000 + index,
                                          .archivedAt = index % 9 == 4 ? std::optional<std::int64_t>(7) : std::nullopt,
                                          .isSubagent = index % 13 == 6,
                                          .isDeletedAtSource = index % 7 == 3});
        }
        addRounds(0, 12);
        insertRow(writer, SessionSpec{.id = "crowd", .source = "codex"});
        insertRow(writer, SessionSpec{.id = "archived-crowd", .source = "claude-code", .archivedAt = 9});
        // More than two first windows, so that a part's later windows are fetched too.
        addDocuments("archived-crowd", "claude-code", 8200, "zebra");
        addDocuments("crowd", "codex", 4200, "a zebra");
        addRounds(12, 24);
    }

    // One document per session and round, its text taken from the shared ones in turn.
    void addRounds(int firstRound, int endRound) {
        for (int round = firstRound; round < endRound; ++round) {
            for (int index = 0; index < 48; ++index) {
                const std::string session = "s" + std::to_string(index);
                const std::string& text = sharedTexts[(round + index) % sharedTexts.size()];
                addDocument(session, round % 6 == 0 ? "zebra notes" : "", session + "-m" + std::to_string(round), text);
            }
        }
    }

    void addDocuments(const std::string& session, const std::string& source, int count, const std::string& body) {
        writer.run(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
            "INSERT INTO search_documents(session_id, message_id, source, title_text, body_text, index_text) "
            "SELECT ?, 'm' || i, ?, 'zebra', ?4, ?4 FROM n",
            {count, session, source, body});
        indexDocuments("session_id = '" + session + "'");
    }
};

// Ids, order, ranks, snippets: everything the one statement answers, for any number of parts.
TEST_F(ParallelRankingTest, GivesTheOneStatementListOnEveryListAndSourceFilter) {
    const std::vector<std::string> queries = {"zebra",          "zebra crossing", "crossing zebra", "lantern",
                                              "quiet harbour",  "数据库",         "notes",          "Zebra crossing, again",
                                              "no such words"};
    std::size_t nonEmpty = 0;
    for (const std::size_t poolSize : {1, 2, 6}) {
        SearchConnectionPool pool(databasePath, poolSize);
        for (const auto& query : queries) {
            for (const auto& source : everySourceFilter) {
                const Results expected = inOneStatement(query, source);
                const auto actual = inParts(pool, query, source);
                ASSERT_TRUE(actual.has_value()) << query;
                EXPECT_EQ(*actual, expected) << query << " in " << poolSize + 1 << " parts, source "
                                             << (source ? rawValue(*source) : "any");
                nonEmpty += expected.empty() ? 0 : 1;
            }
        }
    }
    // Every source's list of "zebra" is found behind the crowd, so most lists have sessions.
    EXPECT_GE(nonEmpty, 3U * 35U);
}

// Statistics summed from the phrases' counts give FTS5's own score, to the last bit, for every
// matching row.
TEST_F(ParallelRankingTest, SharedStatisticsScoreEqualsBm25) {
    SharedStatisticsRanking::registerFunctions(reader);
    for (const std::string query : {"zebra", "zebra crossing", "the zebra", "lantern", "Zebra crossing, again",
                                    "notes zebra", "crossing zebra lantern"}) {
        const std::string match = *makeMatchExpression(query);
        const auto totals = SharedStatisticsRanking::tableTotals(reader, match);
        ASSERT_TRUE(totals.has_value()) << query;
        std::vector<std::int64_t> documents;
        for (const std::string& phrase : makeMatchPhrases(query)) {
            // Two ranges, as two parts would count them.
            documents.push_back(SharedStatisticsRanking::phraseDocuments(reader, phrase, INT64_MIN, 99, INT64_MAX) +
                                SharedStatisticsRanking::phraseDocuments(reader, phrase, 100, INT64_MAX, INT64_MAX));
        }
        const SharedStatisticsRanking::Statistics statistics(*totals, documents);
        auto rows = reader.prepare(
            "SELECT bm25(search_fts, 8.0, 4.0, 1.0), vellowstrand_bm25(search_fts, ?2, 8.0, 4.0, 1.0) "
            "FROM search_fts WHERE search_fts MATCH ?1");
        rows.bind({match});
        SharedStatisticsRanking::bind(rows, 2, statistics);
        int count = 0;
        for (; rows.step(); ++count) {
            ASSERT_EQ(rows.columnDouble(0), rows.columnDouble(1)) << query;
        }
        EXPECT_GT(count, 0) << query;
    }
    EXPECT_FALSE(SharedStatisticsRanking::tableTotals(reader, *makeMatchExpression("no such words")).has_value());
}

// Phrases in fewer documents than the minimum are ranked by the caller's connection alone, with
// the same answer; without a pool the one statement answers.
TEST_F(ParallelRankingTest, RanksFewDocumentsOnTheCallersConnectionAloneAndLeavesNoPoolToTheOneStatement) {
    SearchConnectionPool pool(databasePath, 2);
    for (const std::string query : {"lantern", "zebra crossing"}) {
        for (const auto& source : everySourceFilter) {
            const auto actual = inParts(pool, query, source, ParallelRanking::defaultMinimumDocuments * 1000);
            ASSERT_TRUE(actual.has_value()) << query;
            EXPECT_EQ(*actual, inOneStatement(query, source)) << query;
        }
    }
    SearchConnectionPool none(databasePath, 0);
    EXPECT_FALSE(inParts(none, "lantern", std::nullopt).has_value());
}

// The caller's connection reads an older state than the pool's (a write came in between): the
// parts would rank another index, so the one statement answers.
TEST_F(ParallelRankingTest, LeavesTheListToTheOneStatementWhenThePoolSeesANewerIndex) {
    SearchConnectionPool pool(databasePath, 2);
    reader.execute("BEGIN");
    const Results before = inOneStatement("lantern", std::nullopt);
    addDocument("s1", "lantern", "late", "lantern");
    EXPECT_FALSE(inParts(pool, "lantern", std::nullopt).has_value());
    EXPECT_EQ(inOneStatement("lantern", std::nullopt), before);
    reader.execute("COMMIT");
    EXPECT_TRUE(inParts(pool, "lantern", std::nullopt).has_value());
    // The pool's connections ended their reads: they see the next write too.
    addDocument("s2", "lantern", "later", "lantern");
    const auto afterWrite = inParts(pool, "lantern", std::nullopt);
    ASSERT_TRUE(afterWrite.has_value());
    EXPECT_EQ(*afterWrite, inOneStatement("lantern", std::nullopt));
}

}  // namespace
}  // namespace vellowstrand
