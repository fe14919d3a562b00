/*
 * Checks the functions that turn a search result into the texts of its row: snippet line,
 * accessibility label, time, and the ranges of the snippet to emphasise. Each test starts from
 * resultWith, which leaves project and time unset, and sets what it needs. Snippets are UTF-8
 * strings, but the ranges count UTF-16 units, so byte offsets would not match them. The time test
 * changes the default locale and the zone of the whole process while it runs.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <QRegularExpression>
#include <QString>

#include <ctime>

#include "support/TestSupport.hpp"
#include "views/SearchRowText.hpp"

namespace vellowstrand {
namespace {

SearchResult resultWith(std::string snippet, bool archived = false) {
    SearchResult result;
    result.sessionID = "s";
    result.title = "Fix the login timeout";
    result.source = SourceKind::codex;
    result.snippet = std::move(snippet);
    result.isArchived = archived;
    return result;
}

TEST(SearchRowTextTest, SnippetLineAndAccessibilityLabel) {
    struct Case {
        const char* name;
        std::string snippet;
        bool archived;
        std::string line;
    };
    // The archived notice is chosen before the snippet is looked at, and the placeholder stands in
    // only for a snippet of length zero, as nothing is trimmed.
    const Case cases[] = {
        {"snippet shown", "the request timeout is set in client.ts", false, "the request timeout is set in client.ts"},
        {"empty snippet", "", false, "No text preview"},
        {"spaces only are not empty", "   ", false, "   "},
        {"archived wins over the snippet", "secret text", true, "Archived \u2014 content excluded from search index"},
        {"archived without snippet", "", true, "Archived \u2014 content excluded from search index"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(searchRowSnippetLine(resultWith(c.snippet, c.archived)), c.line) << c.name;
    }

    SearchResult result = resultWith("");
    EXPECT_EQ(searchRowAccessibilityLabel(result), "Fix the login timeout, Codex, no project");
    result.projectName = "atlas";
    result.source = SourceKind::geminiCLI;
    EXPECT_EQ(searchRowAccessibilityLabel(result), "Fix the login timeout, Gemini CLI, atlas");
    // A project that is set but empty differs from an unset one: the label ends after the comma
    // instead of saying "no project".
    result.projectName = "";
    EXPECT_EQ(searchRowAccessibilityLabel(result), "Fix the login timeout, Gemini CLI, ");
}

TEST(SearchRowTextTest, TimeTextUsesOneFixedZoneAndAsciiDigitsWhateverTheLocale) {
    SearchResult result = resultWith("");
    EXPECT_EQ(searchRowTimeText(result), std::nullopt);

    result.updatedAt = 1772892309;  // 2026-03-07 14:05:09 UTC
    const QLocale previous;
    // Egyptian Arabic formatting can produce digits other than 0-9, which the pattern below would
    // reject.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    const auto first = searchRowTimeText(result);
    ASSERT_TRUE(first);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}$"),
                                   QRegularExpression::NoPatternOption)
                    .match(QString::fromStdString(*first))
                    .hasMatch())
        << *first;
    // The zone is the machine's own, so the hour is left open and the day may be the 7th or the
    // 8th.
    EXPECT_TRUE(first->starts_with("2026-03-0")) << *first;
    // Whole-hour offsets keep minute 05, half-hour ones give 35, and those of 45 minutes give 50.
    EXPECT_TRUE(first->ends_with(":05:09") || first->ends_with(":35:09") || first->ends_with(":50:09")) << *first;

    // A change of the system's zone during the run does not move the times already shown.
    {
        // At UTC+14 the same instant would read 04:05:09 on the 8th if the zone were looked up
        // again.
        testing::ScopedEnvironment zone("TZ", "Pacific/Kiritimati");
        tzset();
        EXPECT_EQ(searchRowTimeText(result), first);
    }
    // The C library keeps the zone it last read, so it has to read TZ again once the scope has
    // ended.
    tzset();
    QLocale::setDefault(previous);
}

TEST(SearchRowTextTest, EmphasisFindsTheQueryInTheSnippetLine) {
    struct Case {
        const char* name;
        std::string snippet;
        std::string query;
        bool archived;
        std::vector<EmphasisRange> ranges;
    };
    const Case cases[] = {
        {"whole query, any case", "Where is the Request Timeout set?", "request timeout", false, {{13, 15}}},
        {"diacritics ignored", "Un caf\u00e9 au lait", "cafe", false, {{3, 4}}},
        {"query trimmed", "the timeout", "  timeout ", false, {{4, 7}}},
        {"words when the whole is not there", "timeout of the login request", "request timeout", false,
         {{0, 7}, {21, 7}}},
        {"counted in UTF-16 units after an emoji", "\U0001F44D timeout", "timeout", false, {{3, 7}}},
        {"sharp s in the text, ss in the query", "Die Stra\u00dfe ist lang", "strasse", false, {{4, 6}}},
        {"ss in the text, sharp s in the query", "Die Strasse ist lang", "stra\u00dfe", false, {{4, 7}}},
        {"a ligature in the text", "the \ufb01le is open", "file", false, {{4, 3}}},
        {"no hit", "nothing here", "timeout", false, {}},
        {"empty query", "the timeout", "", false, {}},
        {"archived rows show no snippet", "the timeout", "timeout", true, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(snippetEmphasis(resultWith(c.snippet, c.archived), c.query), c.ranges) << c.name;
    }
}

}  // namespace
}  // namespace vellowstrand
