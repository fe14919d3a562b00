#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <vector>

#include "platform/Unicode.hpp"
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
        {"a\xF0\x9F\x98\x80" "b", {"a", "b"}, {"a", "b"}},  // an emoji of Unicode 6.1 separates, as in the index
        // A later emoji, a skin tone after an older one, or a private-use character is kept
        // inside a token by the index, so it stays inside the word too.
        {"runTest\xF0\x9F\xA7\xAASuite", {"runTest\xF0\x9F\xA7\xAASuite"}, {"run", "test\xF0\x9F\xA7\xAA", "suite"}},
        {"ab\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD" "cd", {"ab\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD" "cd"},
         {"ab\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD" "cd"}},
        {"a\xEE\x80\x80_b", {"a\xEE\x80\x80_b"}, {"a\xEE\x80\x80", "b"}},
        {"x\xE2\x92\xB6y", {"x", "y"}, {"x", "y"}},  // a circled letter is no token character there
        {"-\xE2\x83\x9Dx", {"x"}, {"x"}},              // a joiner with a mark is no joiner
        {"-\xCC\x81x", {"-\xCC\x81x"}, {"-\xCC\x81x"}},  // nor with a diacritic, which the index keeps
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

TEST(SearchTokenizerTest, QueryTermsAreUniqueAndHoldATokenCharacter) {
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

// Every text's own words must find it: a query made of a document's whole text matches it.
TEST(SearchTokenizerTest, ADocumentsOwnTextFindsIt) {
    testing::TemporaryDirectory folder;
    SQLiteConnection connection(folder / "fts.sqlite", SQLiteConnection::OpenMode::readWrite);
    connection.execute("CREATE VIRTUAL TABLE t USING fts5(x, tokenize='unicode61')");
    const std::vector<std::string> documents = {
        "runTest\xF0\x9F\xA7\xAASuite passes",                     // an emoji newer than Unicode 6.1
        "ok \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD" "fine_tuned",          // a skin tone joined to an older emoji
        "privateUse\xEE\x80\x80" "Area.cpp",                           // a private-use character
        "mixed\xE2\x92\xB6Letters and caf\xC3\xA9 cafe\xCC\x81s \xC2\xB7\xCC\x81x",
        "\xE6\x9D\xB1\xE4\xBA\xAC\xF0\x9F\xA7\xAA\xE9\x83\xBD getXMLResponse",
        "\xE1\xA2\x85\xE1\xA6\xB0 \xE1\xB3\xB2",                       // letters that changed category since 6.1
    };
    for (const auto& document : documents) {
        connection.run("INSERT INTO t(x) VALUES (?)", {makeSearchIndexText(document)});
    }
    for (std::int64_t rowid = 1; rowid <= static_cast<std::int64_t>(documents.size()); ++rowid) {
        const auto& document = documents[static_cast<size_t>(rowid - 1)];
        const auto match = makeMatchExpression(document);
        ASSERT_TRUE(match.has_value()) << document;
        EXPECT_EQ(connection.scalarInt("SELECT COUNT(*) FROM t WHERE rowid = ? AND t MATCH ?", {rowid, *match}), 1)
            << document;
    }
}

// Scalars that the index's own tokenizer keeps inside a token: each is tokenized between two
// letters, and the token that covers its bytes marks it.
std::vector<bool> indexTokenScalars() {
    std::string text;
    std::vector<char32_t> scalarAt;
    for (char32_t scalar = 1; scalar < 0x110000; ++scalar) {
        if (scalar >= 0xD800 && scalar <= 0xDFFF) {
            continue;
        }
        text += 'a';
        scalarAt.resize(text.size());
        scalarAt.push_back(scalar);
        appendScalar(text, scalar);
        text += "a ";
        scalarAt.resize(text.size());
    }
    sqlite3* database = nullptr;
    EXPECT_EQ(sqlite3_open(":memory:", &database), SQLITE_OK);
    fts5_api* api = nullptr;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(database, "SELECT fts5(?1)", -1, &statement, nullptr);
    sqlite3_bind_pointer(statement, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
    void* context = nullptr;
    fts5_tokenizer tokenizer{};
    Fts5Tokenizer* instance = nullptr;
    EXPECT_NE(api, nullptr);
    EXPECT_EQ(api->xFindTokenizer(api, "unicode61", &context, &tokenizer), SQLITE_OK);
    EXPECT_EQ(tokenizer.xCreate(context, nullptr, 0, &instance), SQLITE_OK);

    struct Marks {
        const std::vector<char32_t>* scalarAt;
        std::vector<bool> token = std::vector<bool>(0x110000);
    } marks{&scalarAt};
    tokenizer.xTokenize(instance, &marks, 0, text.data(), static_cast<int>(text.size()),
                        [](void* pointer, int, const char*, int, int start, int end) {
                            auto& found = *static_cast<Marks*>(pointer);
                            for (int offset = start; offset < end; ++offset) {
                                found.token[(*found.scalarAt)[static_cast<size_t>(offset)]] = true;
                            }
                            return SQLITE_OK;
                        });
    tokenizer.xDelete(instance);
    sqlite3_close(database);
    marks.token[0] = false;  // the letters' own offsets
    return marks.token;
}

// The words' characters are exactly the index's token characters, plus the joiners, for every
// scalar: else a token of the index could reach across a word's edge and the word find nothing.
TEST(SearchTokenizerTest, WordCharactersAreTheIndexTokenizersTokenCharacters) {
    const auto tokenScalars = indexTokenScalars();
    std::string text;
    for (char32_t scalar = 1; scalar < 0x110000; ++scalar) {
        if (scalar < 0xD800 || scalar > 0xDFFF) {
            appendScalar(text, scalar);
            text += '\n';  // a control character always ends a character
        }
    }
    std::vector<bool> inWords(0x110000);
    for (const auto& word : splitSearchWords(text)) {
        for (const char32_t scalar : scalars(word)) {
            inWords[scalar] = true;
        }
    }
    for (const char joiner : std::string("_/.-")) {
        inWords[static_cast<unsigned char>(joiner)] = false;
    }
    std::string disagreements;
    for (char32_t scalar = 1; scalar < 0x110000; ++scalar) {
        if (inWords[scalar] != tokenScalars[scalar] && disagreements.size() < 400) {
            disagreements += std::to_string(scalar) + (tokenScalars[scalar] ? " token " : " separator ");
        }
    }
    EXPECT_EQ(disagreements, "");
}

}  // namespace
}  // namespace vellowstrand
