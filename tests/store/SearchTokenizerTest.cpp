#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/SQLiteConnection.hpp"
#include "store/SearchTokenizer.hpp"
#include "support/TestSupport.hpp"

namespace vellowstrand {
namespace {

using Words = std::vector<std::string>;

TEST(SearchTokenizerTest, CamelCasePartsSplitAtCaseChanges) {
    const std::vector<std::pair<std::string, Words>> cases = {
        {"camelCase", {"camel", "case"}},
        {"XMLParser", {"xml", "parser"}},
        {"getXMLResponse", {"get", "xml", "response"}},
        {"userID", {"user", "id"}},
        {"ABC", {"abc"}},
        {"md5Hash", {"md5", "hash"}},
        {"X9Y", {"x9y"}},
        {"X9Yz", {"x9", "yz"}},
        {"Hello", {"hello"}},
        {"snake", {"snake"}},
        {"", {}},
        {"\xC3\x89t\xC3\xA9\xC3\x89t\xC3\xA9", {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"}},  // ÉtéÉté
        {"E\xCC\x81tat" "E\xCC\x81t", {"e\xCC\x81tat", "e\xCC\x81t"}},                        // decomposed É
    };
    for (const auto& [piece, parts] : cases) {
        EXPECT_EQ(camelCaseParts(piece), parts) << piece;
    }
}

TEST(SearchTokenizerTest, WordsKeepJoinersWhileSubtokensSplitAtThem) {
    struct Case {
        std::string text;
        Words words;
        Words subtokens;
    };
    const std::vector<Case> cases = {
        {"hello, world!", {"hello", "world"}, {"hello", "world"}},
        {"a--b", {"a--b"}, {"a", "b"}},
        {"x_y", {"x_y"}, {"x", "y"}},
        {"  ,,foo;;  bar!! ", {"foo", "bar"}, {"foo", "bar"}},
        {"src/store/SearchService.cpp", {"src/store/SearchService.cpp"}, {"src", "store", "search", "service", "cpp"}},
        {"parse_HTTPHeader-v2", {"parse_HTTPHeader-v2"}, {"parse", "http", "header", "v2"}},
        {"caf\xC3\xA9 cafe\xCC\x81", {"caf\xC3\xA9", "cafe\xCC\x81"}, {"caf\xC3\xA9", "cafe\xCC\x81"}},
        {"a\xF0\x9F\x98\x80" "b", {"a", "b"}, {"a", "b"}},  // an emoji separates
        {"-\xCC\x81x", {"x"}, {"x"}},                        // a joiner with a mark is no joiner
        {"\xE6\x9D\xB1\xE4\xBA\xAC foo", {"\xE6\x9D\xB1\xE4\xBA\xAC", "foo"}, {"foo"}},  // CJK parts go to pairs
        {"...", {"..."}, {}},
        {"", {}, {}},
    };
    for (const auto& [text, words, subtokens] : cases) {
        EXPECT_EQ(splitSearchWords(text), words) << text;
        EXPECT_EQ(identifierSubtokens(text), subtokens) << text;
    }
}

TEST(SearchTokenizerTest, BigramsCoverEveryCjkRun) {
    const std::vector<std::pair<std::string, Words>> cases = {
        {"\xE6\x97\xA5\xE6\x9C\xAC", {"\xE6\x97\xA5\xE6\x9C\xAC"}},  // 日本
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88",  // 日本語テキスト
         {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x9C\xAC\xE8\xAA\x9E", "\xE8\xAA\x9E\xE3\x83\x86",
          "\xE3\x83\x86\xE3\x82\xAD", "\xE3\x82\xAD\xE3\x82\xB9", "\xE3\x82\xB9\xE3\x83\x88"}},
        {"\xEC\x95\x88\xEB\x85\x95\xED\x95\x98\xEC\x84\xB8\xEC\x9A\x94",  // 안녕하세요
         {"\xEC\x95\x88\xEB\x85\x95", "\xEB\x85\x95\xED\x95\x98", "\xED\x95\x98\xEC\x84\xB8",
          "\xEC\x84\xB8\xEC\x9A\x94"}},
        // 日本 語+mark 文字: the marked character ends the first run and starts no new one.
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xCC\x81\xE6\x96\x87\xE5\xAD\x97",
         {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x96\x87\xE5\xAD\x97"}},
        {"\xE6\x9D\xB1 x \xE4\xBA\xAC", {}},  // single characters make no pairs
        {"abc", {}},
    };
    for (const auto& [text, pairs] : cases) {
        EXPECT_EQ(cjkBigrams(text), pairs) << text;
    }
}

TEST(SearchTokenizerTest, IndexTextAppendsPartsAndPairsToTheLowerCasedText) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"getXMLResponse", "getxmlresponse get xml response"},
        {"Fix parser_util.go", "fix parser_util.go fix parser util go"},
        {"Hello world", "hello world hello world"},
        {"\xE6\x9D\xB1\xE4\xBA\xAC\xE9\x83\xBD\xE3\x81\xAB\xE8\xA1\x8C\xE3\x81\x8F",  // 東京都に行く
         "\xE6\x9D\xB1\xE4\xBA\xAC\xE9\x83\xBD\xE3\x81\xAB\xE8\xA1\x8C\xE3\x81\x8F \xE6\x9D\xB1\xE4\xBA\xAC "
         "\xE4\xBA\xAC\xE9\x83\xBD \xE9\x83\xBD\xE3\x81\xAB \xE3\x81\xAB\xE8\xA1\x8C \xE8\xA1\x8C\xE3\x81\x8F"},
        {"\xC3\x89T\xC3\x89 Caf\xC3\xA9", "\xC3\xA9t\xC3\xA9 caf\xC3\xA9 \xC3\xA9t\xC3\xA9 caf\xC3\xA9"},
        {"", ""},
        {"!!", "!!"},
    };
    for (const auto& [text, indexText] : cases) {
        EXPECT_EQ(makeSearchIndexText(text), indexText) << text;
    }
}

TEST(SearchTokenizerTest, QueryTermsAreUniqueAndHoldALetterOrNumber) {
    const std::vector<std::pair<std::string, Words>> cases = {
        {"getXMLResponse", {"getxmlresponse", "get", "xml", "response"}},
        {"Foo foo", {"foo"}},
        {"Test test TEST", {"test"}},
        {"parser.go", {"parser.go", "parser", "go"}},
        {"\xE6\x9D\xB1\xE4\xBA\xAC", {"\xE6\x9D\xB1\xE4\xBA\xAC"}},
        {"\xE6\x9D\xB1", {}},
        {"caf\xC3\xA9 cafe\xCC\x81", {"caf\xC3\xA9"}},  // canonically equivalent spellings
        {"fix - parser", {"fix", "parser"}},
        {"...", {}},
        {"- / _ .", {}},
        {"  !?  ", {}},
        {"", {}},
    };
    for (const auto& [query, terms] : cases) {
        EXPECT_EQ(makeSearchQueryTerms(query), terms) << query;
    }
}

TEST(SearchTokenizerTest, MatchExpressionQuotesEveryTerm) {
    EXPECT_EQ(makeMatchExpression("getXMLResponse x"),
              R"("getxmlresponse" AND "x" AND "get" AND "xml" AND "response")");
    EXPECT_EQ(makeMatchExpression("NOT OR"), R"("not" AND "or")");
    EXPECT_EQ(makeMatchExpression("..."), std::nullopt);
    EXPECT_EQ(makeMatchExpression(" "), std::nullopt);
}

// The point of both sides: what is typed finds what was indexed through unicode61.
TEST(SearchTokenizerTest, QueriesFindIndexedTextThroughFts5) {
    testing::TemporaryDirectory folder;
    SQLiteConnection connection(folder / "fts.sqlite", SQLiteConnection::OpenMode::readWrite);
    connection.execute("CREATE VIRTUAL TABLE t USING fts5(x, tokenize='unicode61')");
    const std::vector<std::string> documents = {
        "Call getXMLResponse in src/net/HttpClient.cpp",
        "\xE6\x9D\xB1\xE4\xBA\xAC\xE9\x83\xBD\xE3\x81\xAB\xE8\xA1\x8C\xE3\x81\x8F",  // 東京都に行く
        "fix the parser",
    };
    for (const auto& document : documents) {
        connection.run("INSERT INTO t(x) VALUES (?)", {makeSearchIndexText(document)});
    }
    const std::vector<std::pair<std::string, std::int64_t>> queries = {
        {"xml response", 1}, {"HttpClient", 1}, {"client.cpp", 1}, {"net/http", 1},
        {"\xE4\xBA\xAC\xE9\x83\xBD", 2},  // 京都 inside the run
        {"fix - parser", 3}, {"Parser", 3}, {"parser xml", 0},
    };
    for (const auto& [query, rowid] : queries) {
        const auto match = makeMatchExpression(query);
        ASSERT_TRUE(match.has_value()) << query;
        EXPECT_EQ(connection.scalarInt("SELECT rowid FROM t WHERE t MATCH ?", {*match}), rowid) << query;
    }
}

}  // namespace
}  // namespace vellowstrand
