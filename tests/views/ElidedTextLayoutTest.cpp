#include <gtest/gtest.h>

#include <QFont>
#include <QRegularExpression>
#include <QTextCharFormat>

#include <optional>
#include <string>

#include "views/ElidedTextLayout.hpp"
#include "views/SearchSessionRowDelegate.hpp"
#include "views/ShapingBound.hpp"

namespace vellowstrand {
namespace {

// A snippet as the search service cuts it: about 180 characters around the hit.
const QString snippet = QStringLiteral(
    "\u2026the retry loop in the upload worker keeps the connection open while the server answers with a 503, so "
    "the constitution of the request changes between attempts and the checksum no longer matches what the client "
    "sent at first\u2026");

QList<QTextLayout::FormatRange> bold(int start, int length) {
    QTextLayout::FormatRange range;
    range.start = start;
    range.length = length;
    range.format.setFontWeight(QFont::Bold);
    return {range};
}

// The text columns of the result list at the sidebar's smallest, ideal and largest widths.
constexpr int columnWidths[] = {330 - 69, 360 - 69, 410 - 69};

TEST(ElidedTextLayoutTest, EveryHitOfALongSnippetFitsInTwoLinesWhateverLineItFallsOn) {
    const QFont caption = SearchSessionRowDelegate::captionFont(QFont());
    // Each word of the snippet in turn is the hit, so at every width hits fall on the first line, on
    // the second (the cut one) and past it.
    const QRegularExpression word(QStringLiteral("\\w+"));
    for (const int width : columnWidths) {
        for (auto match = word.globalMatch(snippet); match.hasNext();) {
            const auto hit = match.next();
            const auto start = static_cast<int>(hit.capturedStart());
            const auto length = static_cast<int>(hit.capturedLength());
            const ElidedTextLayout layout(snippet, caption, bold(start, length), width, 2);
            const QString where = QStringLiteral("%1 at %2").arg(hit.captured(), QString::number(width));
            ASSERT_EQ(layout.lineCount(), 2) << where.toStdString();
            ASSERT_TRUE(layout.isElided()) << where.toStdString();
            for (int line = 0; line < 2; ++line) {
                EXPECT_LE(layout.lineWidth(line), width) << where.toStdString();
            }
            const QString cut = layout.lineText(1);
            EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << where.toStdString();
            const QString shown = layout.lineText(0) + cut.chopped(1);
            EXPECT_TRUE(snippet.startsWith(shown)) << where.toStdString();
            // A hit that starts within the cut line keeps its bold there.
            const auto firstLength = static_cast<int>(layout.lineText(0).size());
            if (start >= firstLength && start < shown.size()) {
                EXPECT_FALSE(layout.cutFormats().isEmpty()) << where.toStdString();
            }
        }
    }
}

TEST(ElidedTextLayoutTest, ShortTextsAndNarrowWidthsEnd) {
    const QFont caption = SearchSessionRowDelegate::captionFont(QFont());
    struct Case {
        const char* name;
        QString text;
        int width;
        int lines;
        bool elided;
    };
    const Case cases[] = {
        {"fits on one line", QStringLiteral("No text preview"), 261, 1, false},
        {"empty text takes one line", QString(), 261, 1, false},
        {"one long word is cut anywhere", QString(400, QLatin1Char('x')), 261, 2, true},
        {"narrower than one character", snippet, 1, 2, true},
    };
    for (const Case& c : cases) {
        const ElidedTextLayout layout(c.text, caption, bold(0, 3), c.width, 2);
        EXPECT_EQ(layout.lineCount(), c.lines) << c.name;
        EXPECT_EQ(layout.isElided(), c.elided) << c.name;
        EXPECT_GT(layout.height(), 0) << c.name;
    }
}

// A span that must be seen (the hit) moves the text's start only when it would be cut off, and then
// to the start of a word before it; a span longer than the lines shows its beginning.
TEST(ElidedTextLayoutTest, AKeptSpanIsShownWholeStartingTheTextLaterOnlyWhenItMust) {
    const QFont caption = SearchSessionRowDelegate::captionFont(QFont());
    const auto at = [](const QString& word) { return static_cast<int>(snippet.indexOf(word)); };
    struct Case {
        const char* name;
        ElidedTextLayout::Span kept;
        bool startsLater;
    };
    const Case cases[] = {
        {"on the first line", {at(QStringLiteral("upload")), 6}, false},
        {"past the cut", {at(QStringLiteral("checksum")), 8}, true},
        {"at the very end", {static_cast<int>(snippet.size()) - 6, 6}, true},
        {"longer than the lines", {at(QStringLiteral("keeps")), 150}, true},
    };
    for (const int width : columnWidths) {
        for (const Case& c : cases) {
            const std::string where = std::string(c.name) + " at " + std::to_string(width);
            const auto emphasis = bold(c.kept.start, c.kept.length);
            const ElidedTextLayout plain(snippet, caption, emphasis, width, 2);
            const ElidedTextLayout layout(snippet, caption, emphasis, width, 2, c.kept);
            ASSERT_EQ(layout.lineCount(), 2) << where;
            EXPECT_EQ(layout.shownFrom() > 0, c.startsLater) << where;
            if (!c.startsLater) {
                EXPECT_EQ(layout.lines().join('|').toStdString(), plain.lines().join('|').toStdString()) << where;
                continue;
            }
            EXPECT_TRUE(layout.lineText(0).startsWith(QChar(0x2026))) << where;
            for (int line = 0; line < 2; ++line) {
                EXPECT_LE(layout.lineWidth(line), width) << where;
            }
            EXPECT_LE(layout.shownFrom(), c.kept.start) << where;
            if (c.kept.length < 100) {
                EXPECT_TRUE(snippet.at(layout.shownFrom() - 1).isSpace()) << where << ": starts at a word";
                EXPECT_GE(layout.shownTo(), c.kept.start + c.kept.length) << where;
            } else {
                EXPECT_EQ(layout.shownFrom(), c.kept.start) << where;
                EXPECT_GT(layout.shownTo(), c.kept.start) << where;
            }
        }
    }
}

// A letter carrying thousands of combining marks (a title or a first prompt can hold anything) is
// shaped only with the marks a character may carry, then cut with an ellipsis; a hit past it is
// still shown.
TEST(ElidedTextLayoutTest, ALetterWithThousandsOfMarksIsShapedOnlyAsFarAsTheLinesShow) {
    const QFont caption = SearchSessionRowDelegate::captionFont(QFont());
    for (const int marks : {10000, 50000}) {
        // Accents stacked above and below, each without width of its own.
        QString letter(QLatin1Char('Z'));
        for (int mark = 0; mark < marks; ++mark) letter += QChar(mark % 2 == 0 ? 0x0301 : 0x0316);
        const QString text = QStringLiteral("Why ") + letter + QStringLiteral(" the parser fails on this prompt");
        const auto hit = static_cast<int>(text.indexOf(QStringLiteral("parser")));
        using Kept = std::optional<ElidedTextLayout::Span>;
        for (const Kept& kept : {Kept(), Kept(ElidedTextLayout::Span{hit, 6})}) {
            const std::string where = std::to_string(marks) + (kept ? " marks, a hit after them" : " marks");
            const ElidedTextLayout layout(text, caption, bold(hit, 6), columnWidths[1], 2, kept);
            const QString shown = layout.lines().join(QString());
            EXPECT_LT(shown.size(), 200) << where;
            if (!kept) {
                // The letter with as many marks as a character may carry, then the ellipsis.
                const QString letterShown = letter.left(ShapingBound::scalarsPerCharacter);
                EXPECT_EQ(shown, QStringLiteral("Why ") + letterShown + QChar(0x2026)) << where;
            } else {
                EXPECT_TRUE(shown.contains(QStringLiteral("parser"))) << where;
                EXPECT_LE(layout.shownFrom(), hit) << where;
                EXPECT_GE(layout.shownTo(), hit + 6) << where;
            }
        }
    }
}

}  // namespace
}  // namespace vellowstrand
