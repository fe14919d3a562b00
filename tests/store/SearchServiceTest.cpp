/*
 * Fills a temporary database through one connection and searches it through the service, which
 * answers by a future. The tests follow the three lists a search can give: ranked full-text hits,
 * the recent list when the query has no terms, and the archived list matched with LIKE. They pin
 * down order, filters, limits, titles and snippets. The last part covers cancelling: two gates
 * hook into SQLite's tracing and hold statements at their start, so that a newer search can be
 * placed while an older one is certainly running.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "store/DatabaseMigrations.hpp"
#include "store/ParallelRanking.hpp"
#include "store/SearchConnectionPool.hpp"
#include "store/SearchDocumentWriter.hpp"
#include "store/SearchService.hpp"
#include "store/SearchSnippet.hpp"
#include "store/SessionService.hpp"
#include "store/TranscriptRows.hpp"
#include "support/TestSupport.hpp"

namespace vellowstrand {
namespace {

using namespace testing;

using Results = std::vector<SearchResult>;

// Keeps the order of the results, so that comparing the ids also checks the ranking.
std::vector<std::string> sessionIDs(const Results& results) {
    std::vector<std::string> ids;
    for (const auto& result : results) {
        ids.push_back(result.sessionID);
    }
    return ids;
}

class SearchServiceTest : public ::testing::Test {
protected:
    // The tables come into being here, after the service was constructed, so constructing it must
    // not depend on them.
    void SetUp() override { migrateDatabase(writer); }

    // A session with one user text block per text, indexed as the importers would.
    void addSession(SessionSpec session, const std::vector<std::string>& texts) {
        // Both marks are kept aside and written back at the end, so the session ends up archived
        // or a subagent while its documents are still in the index.
        const auto archivedAt = session.archivedAt;
        const bool isSubagent = session.isSubagent;
        // Archived and subagent sessions get no documents from the rebuild; index first, then mark them.
        session.archivedAt.reset();
        session.isSubagent = false;
        insertRow(writer, session);
        for (size_t index = 0; index < texts.size(); ++index) {
            // These names are relied on by the tests: the first text of session "body" is message
            // "body-m0" with block "body-m0-b".
            const std::string messageID = session.id + "-m" + std::to_string(index);
            insertRow(writer, MessageSpec{.id = messageID, .sessionID = session.id, .sequence = static_cast<std::int64_t>(index)});
            insertRow(writer, BlockSpec{.id = messageID + "-b", .messageID = messageID, .content = texts[index]});
        }
        rebuildSearchDocuments(session.id, writer);
        writer.run("UPDATE sessions SET archived_at = ?, is_subagent = ? WHERE id = ?", {archivedAt, isSubagent, session.id});
    }

    // Documents without the searched word, so that its inverse document frequency is positive
    // and bm25 tells the documents apart.
    void addFillers(int count) {
        // The usual inverse document frequency is log((N - n + 0.5) / (n + 0.5)). Three hits among
        // nine documents give 6.5 / 3.5, above one, so the logarithm is positive; three among
        // three give 0.5 / 3.5 and a negative one.
        for (int index = 0; index < count; ++index) {
            addSession({.id = "filler" + std::to_string(index), .title = "filler"}, {"nothing to see"});
        }
    }

    // `count` documents of a session, written straight into the index: cheaper than messages
    // when a test needs thousands of hits.
    void addDocuments(const std::string& sessionID, const std::string& source, int count, const std::string& title,
                      const std::string& body) {
        // A single transaction covers both inserts, so thousands of rows cost one commit and the
        // index never lacks documents that the table has.
        writer.transaction([&] {
            // The recursive query counts from 1 up to the first parameter and gives one row per
            // number. It starts with a row before testing the limit, so a count of 0 would still
            // add one document.
            writer.run(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                "INSERT INTO search_documents(session_id, source, title_text, body_text, index_text) "
                "SELECT ?, ?, ?, ?, ? FROM n",
                {count, sessionID, source, title, body, body});
            // The index row takes the document's id as its rowid, which is how a hit leads back to
            // its document. All documents of the session are copied, so those from an earlier call
            // have to be deleted before it is filled again.
            writer.run(
                "INSERT INTO search_fts(rowid, title_text, project_text, index_text) "
                "SELECT id, title_text, project_text, index_text FROM search_documents WHERE session_id = ?",
                {sessionID});
        });
    }

    Results search(const std::string& query, std::optional<SourceKind> source = std::nullopt,
                   SessionLifecycleFilter lifecycle = SessionLifecycleFilter::active) {
        // Waits for the answer, so searches made through this helper never overlap and cannot
        // cancel each other. An error of the search is thrown here.
        return service.search(query, source, lifecycle).get();
    }

    TemporaryDirectory folder;
    std::filesystem::path databasePath = folder / "history.sqlite";
    // Opening for writing creates the file. The service does not do so: searching a missing
    // database is an error, as a later test shows.
    SQLiteConnection writer{databasePath, SQLiteConnection::OpenMode::readWrite};
    SearchService service{databasePath};
};

TEST_F(SearchServiceTest, RanksTitleMatchesAboveProjectMatchesAboveBodyMatches) {
    addSession({.id = "body", .title = "notes", .projectName = "home"}, {"zebra crossing"});
    addSession({.id = "project", .title = "notes", .projectName = "zebra"}, {"road crossing"});
    addSession({.id = "title", .title = "zebra", .projectName = "home"}, {"road crossing"});
    addFillers(6);

    // The capital letter shows that full-text matching ignores case.
    const auto results = search("Zebra");
    EXPECT_EQ(sessionIDs(results), (std::vector<std::string>{"title", "project", "body"}));
    ASSERT_EQ(results.size(), 3U);
    // SQLite's bm25 gives smaller, more negative values to better matches, so the best hit comes
    // first when ranks ascend.
    EXPECT_LT(results[0].rank, results[1].rank);
    EXPECT_LT(results[1].rank, results[2].rank);
    // Title, project and index text weigh 8, 4 and 1.
    for (const auto& result : results) {
        // The rank is computed again on the writer's connection. Limiting the rowid picks the row
        // to show but does not change the statistics, which come from the whole index, so both
        // values must agree.
        auto expected = writer.prepare(
            "SELECT bm25(search_fts, 8.0, 4.0, 1.0) FROM search_fts WHERE search_fts MATCH 'zebra' AND rowid = ?");
        expected.bind({result.searchDocumentID});
        ASSERT_TRUE(expected.step());
        EXPECT_DOUBLE_EQ(result.rank, expected.columnDouble(0)) << result.sessionID;
    }
    EXPECT_EQ(results[2].matchedMessageID, "body-m0");
    EXPECT_EQ(results[2].matchedBlockID, "body-m0-b");
    EXPECT_EQ(results[2].snippet, "zebra crossing");
    EXPECT_GT(results[2].searchDocumentID, 0);
}

TEST_F(SearchServiceTest, ListsEachSessionOnceWithItsBestHit) {
    addSession({.id = "many"}, {"a zebra among many other animals in the field", "zebra zebra zebra", "zebra here"});
    addSession({.id = "one"}, {"one zebra"});
    addFillers(6);
    // Asks SQLite directly for the best document of this session, so the test does not assume
    // which id it has.
    const auto best = writer.scalarInt(
        "SELECT sd.id FROM search_fts JOIN search_documents sd ON sd.id = search_fts.rowid "
        "WHERE search_fts MATCH 'zebra' AND sd.session_id = 'many' ORDER BY bm25(search_fts, 8.0, 4.0, 1.0) LIMIT 1");

    const auto results = search("zebra");
    ASSERT_EQ(results.size(), 2U);
    EXPECT_EQ((std::set<std::string>{results[0].sessionID, results[1].sessionID}), (std::set<std::string>{"many", "one"}));
    // The order of the two sessions is left open; the test is about which of the three hits stands
    // for "many".
    const auto& many = results[0].sessionID == "many" ? results[0] : results[1];
    EXPECT_EQ(many.searchDocumentID, best);
    // The block with the word three times and nothing else beats both the long text and the short
    // one with a single match.
    EXPECT_EQ(many.matchedBlockID, "many-m1-b");
    EXPECT_EQ(many.snippet, "zebra zebra zebra");
}

TEST_F(SearchServiceTest, SearchAndRecentListLeaveOutArchivedAndSubagentSessions) {
    addSession({.id = "active", .lastMessageAt = 10}, {"zebra"});
    addSession({.id = "gone", .lastMessageAt = 20, .isDeletedAtSource = true}, {"zebra"});
    addSession({.id = "archived", .lastMessageAt = 30, .archivedAt = 5}, {"zebra"});
    addSession({.id = "subagent", .lastMessageAt = 40, .isSubagent = true}, {"zebra"});

    // One query goes through the index, the other through the recent list. Both have to apply the
    // same rule.
    for (const auto& query : {std::string("zebra"), std::string("")}) {
        const auto results = search(query);
        const auto ids = sessionIDs(results);
        EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()), (std::set<std::string>{"active", "gone"})) << query;
        for (const auto& result : results) {
            // A session deleted at its source stays in both lists and is only marked as such.
            EXPECT_EQ(result.isDeletedAtSource, result.sessionID == "gone");
            EXPECT_FALSE(result.isArchived);
        }
    }
}

TEST_F(SearchServiceTest, SourceFilterAppliesToEveryList) {
    addSession({.id = "codex-active", .source = "codex", .lastMessageAt = 4}, {"zebra"});
    addSession({.id = "claude-active", .source = "claude-code", .lastMessageAt = 3}, {"zebra"});
    addSession({.id = "codex-archived", .source = "codex", .lastMessageAt = 2, .archivedAt = 9}, {"zebra"});
    addSession({.id = "gemini-archived", .source = "gemini-cli", .lastMessageAt = 1, .archivedAt = 9}, {"zebra"});
    using enum SessionLifecycleFilter;
    struct Case {
        std::string query;
        std::optional<SourceKind> source;
        SessionLifecycleFilter lifecycle;
        std::vector<std::string> ids;
    };
    // The falling message times 4 to 1 fix the order of the lists without terms. A source without
    // matching sessions gives an empty list, not an error.
    const std::vector<Case> cases = {
        {"zebra", SourceKind::codex, active, {"codex-active"}},
        {"zebra", SourceKind::claudeCode, active, {"claude-active"}},
        {"zebra", SourceKind::openCode, active, {}},
        {"", SourceKind::codex, active, {"codex-active"}},
        {"", std::nullopt, active, {"codex-active", "claude-active"}},
        {"", SourceKind::geminiCLI, archived, {"gemini-archived"}},
        {"archived", SourceKind::codex, archived, {"codex-archived"}},
        {"", std::nullopt, archived, {"codex-archived", "gemini-archived"}},
    };
    for (const auto& [query, source, lifecycle, ids] : cases) {
        EXPECT_EQ(sessionIDs(search(query, source, lifecycle)), ids) << query << " " << rawValue(lifecycle);
    }
}

TEST_F(SearchServiceTest, RecentListShowsNewestActivityFirstWithLatestAssistantText) {
    // The time of the last message counts before the source's update time, and that before the
    // creation time. This session therefore sorts by 300, not 500, and comes after "updated" with
    // 400.
    insertRow(writer, SessionSpec{.id = "talk", .createdAt = 1, .sourceUpdatedAt = 500, .lastMessageAt = 300});
    insertRow(writer, MessageSpec{.id = "t1", .sessionID = "talk", .role = "assistant", .sequence = 0});
    insertRow(writer, BlockSpec{.id = "t1-b", .messageID = "t1", .content = "older answer"});
    insertRow(writer, MessageSpec{.id = "t2", .sessionID = "talk", .role = "assistant", .sequence = 1});
    // The snippet comes from the latest assistant message, so t1 is too old and t3 is the user's.
    // Within t2 the blank and the thinking blocks are passed over, and the code block is taken
    // because it comes before the other text block.
    insertRow(writer, BlockSpec{.id = "t2-blank", .messageID = "t2", .sequence = 0, .content = "   "});
    insertRow(writer, BlockSpec{.id = "t2-think", .messageID = "t2", .sequence = 1, .type = "thinking", .content = "hm"});
    insertRow(writer, BlockSpec{.id = "t2-code", .messageID = "t2", .sequence = 2, .type = "code", .content = "newest\n\tanswer"});
    insertRow(writer, BlockSpec{.id = "t2-text", .messageID = "t2", .sequence = 3, .content = "later block"});
    insertRow(writer, MessageSpec{.id = "t3", .sessionID = "talk", .role = "user", .sequence = 2});
    insertRow(writer, BlockSpec{.id = "t3-b", .messageID = "t3", .content = "user words"});
    insertRow(writer, SessionSpec{.id = "updated", .createdAt = 1, .sourceUpdatedAt = 400});
    insertRow(writer, SessionSpec{.id = "created", .createdAt = 200});
    insertRow(writer, SessionSpec{.id = "timeless"});
    // A time of 0 is reported as no time at all, yet the session is still listed ahead of the one
    // that has none.
    insertRow(writer, SessionSpec{.id = "zero", .lastMessageAt = 0});

    // Blank, punctuation-only and single-CJK queries have no terms: all give the recent list.
    for (const std::string query : {"", "  \n", "...", "- / _", "\xE6\x9D\xB1"}) {
        const auto results = search(query);
        EXPECT_EQ(sessionIDs(results), (std::vector<std::string>{"updated", "talk", "created", "zero", "timeless"}))
            << query;
        ASSERT_EQ(results.size(), 5U);
        // The newline and tab inside the code block have become a single space.
        EXPECT_EQ(results[1].snippet, "newest answer");
        EXPECT_EQ(results[1].updatedAt, 300);
        EXPECT_EQ(results[0].snippet, "");
        EXPECT_EQ(results[3].updatedAt, std::nullopt);
        EXPECT_EQ(results[4].updatedAt, std::nullopt);
        for (const auto& result : results) {
            // Nothing was matched in the index, so the id and rank are 0 and the matched message
            // and block are absent. A caller must not look up document 0.
            EXPECT_EQ(result.searchDocumentID, 0);
            EXPECT_EQ(result.rank, 0.0);
            EXPECT_EQ(result.matchedMessageID, std::nullopt);
            EXPECT_EQ(result.matchedBlockID, std::nullopt);
        }
    }
}

TEST_F(SearchServiceTest, ArchivedListMatchesTitlesProjectAndIdWithLike) {
    const auto archive = [&](SessionSpec session) {
        session.archivedAt = 5;
        insertRow(writer, session);
    };
    archive({.id = "upper", .title = "xABCx", .lastMessageAt = 60});
    archive({.id = "agent", .title = std::nullopt, .agentTitle = "\xC3\xA9lan", .lastMessageAt = 50});
    archive({.id = "project", .title = "t", .projectName = "my-abc-project", .lastMessageAt = 40});
    archive({.id = "byid", .title = "t", .sourceSessionID = "sess-777", .lastMessageAt = 30});
    archive({.id = "subagent", .title = "abc", .lastMessageAt = 20, .isSubagent = true});
    insertRow(writer, SessionSpec{.id = "active", .title = "abc"});
    // This session has the word only in a message. It shows up for the blank queries but not for
    // "abc", since the archived list does not search the content.
    addSession({.id = "content", .title = "t", .lastMessageAt = 10, .archivedAt = 5}, {"abc in a message"});

    // Queries are trimmed before matching. The characters _ and % keep their LIKE meaning, so
    // "a_c" finds "abc" and "x%x" finds "xABCx". LIKE folds ASCII letters only, which lets "abc"
    // match the title in capitals. The id at the source is searched too, hence "777".
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"", {"upper", "agent", "project", "byid", "content"}},
        {" \t\n", {"upper", "agent", "project", "byid", "content"}},
        {"abc", {"upper", "project"}},
        {"  abc\n", {"upper", "project"}},
        {"a_c", {"upper", "project"}},
        {"x%x", {"upper"}},
        {"\xC3\x89LAN", {}},  // non-ASCII letters do not fold
        {"\xC3\xA9lan", {"agent"}},
        {"777", {"byid"}},
    };
    for (const auto& [query, ids] : cases) {
        const auto results = search(query, std::nullopt, SessionLifecycleFilter::archived);
        EXPECT_EQ(sessionIDs(results), ids) << query;
        for (const auto& result : results) {
            EXPECT_TRUE(result.isArchived);
            // Even a matching archived session has no snippet, as no text of it was looked up.
            EXPECT_EQ(result.snippet, "");
        }
    }
}

TEST_F(SearchServiceTest, TitlesFallBackFromAgentTitleToTitleToDocumentTitle) {
    struct Case {
        SessionSpec session;
        std::optional<std::string> documentTitle;
        std::string searchTitle;
        std::string listTitle;
    };
    // The agent's title and the stored title are trimmed, and a blank one falls through to the
    // next. The document's title is used as it is, spaces included. The recent list has no
    // document to fall back on, so "melon" is untitled there but not in a search.
    const std::vector<Case> cases = {
        {{.id = "kiwi", .title = "T", .agentTitle = "  Agent  ", .lastMessageAt = 5}, "x", "Agent", "Agent"},
        {{.id = "mango", .title = "  Stored  ", .agentTitle = "   ", .lastMessageAt = 4}, "x", "Stored", "Stored"},
        {{.id = "melon", .title = "   ", .lastMessageAt = 3}, "  Original  ", "  Original  ", "Untitled Session"},
        {{.id = "peach", .title = std::nullopt, .lastMessageAt = 2}, std::nullopt, "Untitled Session", "Untitled Session"},
    };
    for (const auto& [session, documentTitle, searchTitle, listTitle] : cases) {
        insertRow(writer, session);
        // The session's own id is the indexed word, so searching for it finds this one document
        // and no other.
        SearchDocumentWriter(writer).insert(SearchDocument{.sessionID = session.id,
                                                           .source = "codex",
                                                           .titleText = documentTitle,
                                                           .bodyText = session.id,
                                                           .indexText = session.id});
    }
    const auto recent = search("");
    ASSERT_EQ(recent.size(), cases.size());
    // The falling message times put the recent list in the order of the cases, so one index serves
    // both.
    for (size_t index = 0; index < cases.size(); ++index) {
        const auto& [session, documentTitle, searchTitle, listTitle] = cases[index];
        const auto hits = search(session.id);
        ASSERT_EQ(hits.size(), 1U) << session.id;
        EXPECT_EQ(hits[0].title, searchTitle) << session.id;
        EXPECT_EQ(recent[index].title, listTitle) << session.id;
    }
}

TEST_F(SearchServiceTest, UnknownSourceReadsAsCodex) {
    addSession({.id = "future", .source = "future-agent"}, {"zebra"});
    // The row with the unknown source is neither dropped nor an error, in the full-text list and
    // in the recent one.
    EXPECT_EQ(search("zebra").at(0).source, SourceKind::codex);
    EXPECT_EQ(search("").at(0).source, SourceKind::codex);
}

TEST_F(SearchServiceTest, AnswersAtMostFiftySessions) {
    // Ten sessions more than the limit. The ranks do not matter here, only the number of results,
    // so no fillers are needed.
    for (int index = 0; index < 60; ++index) {
        addSession({.id = "s" + std::to_string(index), .lastMessageAt = index + 1}, {"zebra"});
    }
    EXPECT_EQ(search("zebra").size(), 50U);
    EXPECT_EQ(search("").size(), 50U);
    for (int index = 0; index < 60; ++index) {
        insertRow(writer, SessionSpec{.id = "a" + std::to_string(index), .lastMessageAt = index + 1, .archivedAt = 5});
    }
    EXPECT_EQ(search("", std::nullopt, SessionLifecycleFilter::archived).size(), 50U);
}

// Ranking runs on the index alone, a window of hits at a time; the hits that do not belong in the
// list (here an archived session's documents, still indexed, and another source's) may fill more
// than one window, and the list still reaches the hits behind them.
TEST_F(SearchServiceTest, FindsHitsRankedBehindThousandsThatDoNotBelong) {
    insertRow(writer, SessionSpec{.id = "archived", .source = "codex", .archivedAt = 5});
    addDocuments("archived", "codex", 4100, "zebra", "zebra");
    insertRow(writer, SessionSpec{.id = "crowd", .source = "codex"});
    addDocuments("crowd", "codex", 4100, "zebra", "zebra");
    insertRow(writer, SessionSpec{.id = "late", .source = "claude-code"});
    // The word stands only in the body, with weight 1 and among other words, while the other 8,200
    // documents have it in the title as well. This hit is therefore ranked last.
    addDocuments("late", "claude-code", 1, "", "zebra and more words");
    addFillers(3);

    EXPECT_EQ(sessionIDs(search("zebra", SourceKind::claudeCode)), (std::vector<std::string>{"late"}));
    // Without a source filter these documents would belong in the list and "crowd" would be found.
    // With them gone, only the archived session's hits stand before the last one.
    writer.run("DELETE FROM search_documents WHERE session_id = 'crowd'");
    EXPECT_EQ(sessionIDs(search("zebra")), (std::vector<std::string>{"late"}));
}

// Sessions are taken from the 250 best hits that belong in the list, no further.
TEST_F(SearchServiceTest, ListsSessionsOfTheBestTwoHundredFiftyHitsOnly) {
    struct Case {
        int crowdHits;
        std::vector<std::string> ids;
    };
    // With 249 better hits the one of "late" is the 250th and still counts. With 250 it is the
    // 251st, and the session is not listed although the list itself has room.
    const std::vector<Case> cases = {{249, {"crowd", "late"}}, {250, {"crowd"}}};
    addFillers(3);
    insertRow(writer, SessionSpec{.id = "late"});
    addDocuments("late", "codex", 1, "", "zebra and more words");
    for (const auto& [crowdHits, ids] : cases) {
        // Clears what the previous case added, so that the second holds exactly 250 hits and not
        // 499. In the first case there is nothing to delete.
        writer.run("DELETE FROM sessions WHERE id = 'crowd'");
        writer.run("DELETE FROM search_documents WHERE session_id = 'crowd'");
        insertRow(writer, SessionSpec{.id = "crowd"});
        addDocuments("crowd", "codex", crowdHits, "zebra", "zebra");
        EXPECT_EQ(sessionIDs(search("zebra")), ids) << crowdHits;
    }
}

TEST(SearchServiceSnippetTest, CutsAWindowAroundTheFirstMatch) {
    std::string digits;
    for (int index = 0; index < 50; ++index) {
        digits += "0123456789";
    }
    // Overwrites three digits instead of inserting, so the body keeps its length and the match
    // lies exactly at the given position.
    const auto bodyWithMatchAt = [&](size_t length, size_t position) {
        std::string body = digits.substr(0, length);
        body.replace(position, 3, "XYZ");
        return body;
    };
    const std::string ellipsis = "\xE2\x80\xA6";
    const std::string accented = "e\xCC\x81";  // one character, two scalars
    // Positions are counted in whole characters. The match follows 60 of them, so the window
    // starts at 60 - 55 = 5, which is byte 15 as each accented letter takes three bytes. Counting
    // scalars or bytes would cut elsewhere, perhaps between a letter and its accent.
    std::string sixtyAccents;
    for (int index = 0; index < 60; ++index) {
        sixtyAccents += accented;
    }
    // The window holds 180 characters and starts 55 before the match. A match at 300 starts it at
    // 245 and it runs to the end, so only the front gets an ellipsis; one at 100 starts it at 45
    // and cuts both ends. A match at 10 would start before the text, so the window begins at 0.
    const auto at10 = bodyWithMatchAt(400, 10);
    const auto at300 = bodyWithMatchAt(400, 300);
    const auto at100 = bodyWithMatchAt(400, 100);
    struct Case {
        std::string body;
        std::string query;
        std::string snippet;
    };
    // Without a match the first 180 characters are given, and no ellipsis although more text
    // follows. Runs of white space become one space, including one at the start. The query with a
    // capital accented letter still finds "Needle", so case and accents are both ignored.
    const std::vector<Case> cases = {
        {at10, "xyz", at10.substr(0, 180) + ellipsis},
        {at300, "xyz", ellipsis + at300.substr(245)},
        {at100, "xyz", ellipsis + at100.substr(45, 180) + ellipsis},
        {digits.substr(0, 100), "xyz", digits.substr(0, 100)},
        {digits, "xyz", digits.substr(0, 180)},
        {digits, "", digits.substr(0, 180)},
        {"a\n\tb  \r\nc", "", "a b c"},
        {"  leading", "leading", " leading"},
        {sixtyAccents + "Needle", "NEEDL\xC3\x89", ellipsis + sixtyAccents.substr(5 * accented.size()) + "Needle"},
        {"two words apart", "two apart", "two words apart"},
    };
    for (const auto& [body, query, snippet] : cases) {
        EXPECT_EQ(makeSearchSnippet(body, query), snippet) << query;
    }
}

TEST(SearchServiceOpenTest, MissingDatabaseFailsToOpen) {
    TemporaryDirectory folder;
    // Construction succeeds without the file. The database is opened for the search, and the error
    // reaches the caller through the future.
    SearchService service(folder / "missing.sqlite");
    try {
        service.search("zebra", std::nullopt, SessionLifecycleFilter::active).get();
        FAIL() << "a missing database was searched";
    } catch (const SQLiteFailure& failure) {
        EXPECT_EQ(failure.kind(), SQLiteFailure::Kind::open);
    }
}

// Holds the first full-text statement of every connection opened while it is installed, until
// released, and counts the connections and the rows that statement produces.
class FullTextGate {
public:
    FullTextGate() {
        // Set before registering, because a connection opened right after that already uses the
        // pointer. The destructor goes the other way round.
        current = this;
        // SQLite declares the parameter as a function without arguments but calls it with the
        // three that install takes, hence the cast.
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&FullTextGate::install));
    }
    ~FullTextGate() {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&FullTextGate::install));
        current = nullptr;
    }

    std::promise<void> entered;
    std::promise<void> release;
    // Changed on the searching threads and read on the test's thread, so both counters are atomic.
    std::atomic<int> connections{0};
    std::atomic<int> heldStatementRows{0};

private:
    static int install(sqlite3* database, const char**, const sqlite3_api_routines*) {
        ++current->connections;
        sqlite3_trace_v2(database, SQLITE_TRACE_STMT | SQLITE_TRACE_ROW, &FullTextGate::trace, current);
        return SQLITE_OK;
    }

    static int trace(unsigned type, void* context, void* statement, void*) {
        auto* gate = static_cast<FullTextGate*>(context);
        auto* handle = static_cast<sqlite3_stmt*>(statement);
        if (type == SQLITE_TRACE_ROW) {
            // Counted only before the next connection opens: later statements may reuse the address.
            if (handle == gate->held.load() && gate->connections.load() == 1) {
                ++gate->heldStatementRows;
            }
            return 0;
        }
        const char* sql = sqlite3_sql(handle);
        sqlite3_stmt* none = nullptr;
        // Only the first full-text statement swaps the null pointer for its handle. The later ones
        // fail the exchange and run on, which also keeps the promises to a single use; setting one
        // or taking its future twice would throw.
        if (sql != nullptr && std::strstr(sql, "MATCH") != nullptr && gate->held.compare_exchange_strong(none, handle)) {
            gate->entered.set_value();
            gate->release.get_future().wait();
        }
        return 0;
    }

    static inline FullTextGate* current = nullptr;
    std::atomic<sqlite3_stmt*> held{nullptr};
};

TEST_F(SearchServiceTest, NewerSearchSkipsWaitingOnesAndInterruptsTheRunningOne) {
    addSession({.id = "a"}, {"zebra"});
    addSession({.id = "b"}, {"zebra"});
    addSession({.id = "c"}, {"zebra"});
    // One statement on one connection per search: the pool's connections would count as opened.
    SearchService oneStatement(databasePath, 0);
    FullTextGate gate;

    auto running = oneStatement.search("zebra", std::nullopt, SessionLifecycleFilter::active);
    // Without this wait the newer searches could arrive before the first had begun, and it would
    // be skipped instead of interrupted.
    gate.entered.get_future().wait();
    auto waiting = oneStatement.search("zebr", std::nullopt, SessionLifecycleFilter::active);
    auto newest = oneStatement.search("zebra", std::nullopt, SessionLifecycleFilter::active);
    // Released only after the newest search has been placed, so the running one is already
    // cancelled when its statement goes on.
    gate.release.set_value();

    EXPECT_THROW(running.get(), SearchCancelled);
    EXPECT_THROW(waiting.get(), SearchCancelled);
    EXPECT_EQ(newest.get().size(), 3U);
    // The running statement stopped before its first row; the waiting search never opened the database.
    EXPECT_EQ(gate.heldStatementRows.load(), 0);
    // One connection for the interrupted search and one for the newest.
    EXPECT_EQ(gate.connections.load(), 2);
}

// Holds the first `count` part statements (ranking one rowid range) that start while it is
// installed, until released, and counts the rows that the statements of the match text
// `heldMatch` produce.
class PartGate {
public:
    PartGate(int count, std::string heldMatch) : count_(count), heldMatch_(std::move(heldMatch)) {
        current = this;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&PartGate::install));
    }
    ~PartGate() {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&PartGate::install));
        current = nullptr;
    }

    void waitUntilAllHeld() { allHeld_.get_future().wait(); }
    void release() { release_.set_value(); }
    int heldMatchRows() const { return heldMatchRows_.load(); }

private:
    static int install(sqlite3* database, const char**, const sqlite3_api_routines*) {
        sqlite3_trace_v2(database, SQLITE_TRACE_STMT | SQLITE_TRACE_ROW, &PartGate::trace, current);
        return SQLITE_OK;
    }

    static int trace(unsigned type, void* context, void* statement, void*) {
        auto* gate = static_cast<PartGate*>(context);
        auto* handle = static_cast<sqlite3_stmt*>(statement);
        const char* sql = sqlite3_sql(handle);
        // Statements are recognised as parts of a ranking by the function they call. All others
        // pass without being held or counted.
        if (sql == nullptr || std::strstr(sql, "vellowstrand_bm25") == nullptr) {
            return 0;
        }
        if (type == SQLITE_TRACE_ROW) {
            // The expanded text has the bound values filled in, which shows whose search the row
            // belongs to; the plain SQL is the same for all searches. SQLite allocates the string,
            // so it has to be freed, and freeing null does nothing.
            char* expanded = sqlite3_expanded_sql(handle);
            if (expanded != nullptr && std::strstr(expanded, gate->heldMatch_.c_str()) != nullptr) {
                ++gate->heldMatchRows_;
            }
            sqlite3_free(expanded);
        } else if (const int held = gate->held_.fetch_add(1); held < gate->count_) {
            if (held + 1 == gate->count_) {
                gate->allHeld_.set_value();
            }
            gate->sharedRelease_.wait();
        }
        return 0;
    }

    static inline PartGate* current = nullptr;
    const int count_;
    const std::string heldMatch_;
    std::atomic<int> held_{0};
    std::atomic<int> heldMatchRows_{0};
    std::promise<void> allHeld_;
    std::promise<void> release_;
    // Several threads wait for the same release, which a plain future does not allow. It is made
    // from the promise above, so it must be declared after it.
    std::shared_future<void> sharedRelease_ = release_.get_future().share();
};

TEST_F(SearchServiceTest, NewerSearchInterruptsEveryPartOfARankingInParts) {
    // The pool may have no connections on a machine with few cores. Rankings are then not split,
    // and the gate would wait for parts that never start.
    const auto poolSize = static_cast<int>(SearchConnectionPool::sizeForThisMachine());
    if (poolSize == 0) {
        GTEST_SKIP() << "too few cores to rank in parts";
    }
    insertRow(writer, SessionSpec{.id = "crowd"});
    // Just enough documents for the ranking to be split. Each contains both "zebra" and
    // "crossing", so either search has the same amount of work.
    addDocuments("crowd", "codex", static_cast<int>(ParallelRanking::defaultMinimumDocuments), "zebra", "zebra crossing");
    // The two searches share no phrase, so the held statements are the older search's alone.
    PartGate gate(poolSize + 1, "'\"zebra\"'");

    // Made after the gate, since connections opened earlier would not be traced.
    SearchService inParts(databasePath, static_cast<std::size_t>(poolSize));

    auto running = inParts.search("zebra", std::nullopt, SessionLifecycleFilter::active);
    gate.waitUntilAllHeld();
    // Its parts are numbered after the held ones, so the gate lets them through.
    auto newest = inParts.search("crossing", std::nullopt, SessionLifecycleFilter::active);
    gate.release();

    EXPECT_THROW(running.get(), SearchCancelled);
    EXPECT_EQ(sessionIDs(newest.get()), (std::vector<std::string>{"crowd"}));
    // Each held part stopped before giving a row. A part that was not interrupted would have gone
    // on ranking its range and been counted.
    EXPECT_EQ(gate.heldMatchRows(), 0);
}

}  // namespace
}  // namespace vellowstrand
