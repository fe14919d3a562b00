/*
 * Turns Markdown and plain text into QTextDocuments and inspects what comes out: character
 * formats, lists, tables, frames, links and the limits that cut oversized input. The usual path
 * runs from a literal or generated text through build to fragmentsOf, blockTexts or a walk over
 * the root frame's children. Tests that read line positions first set a text width and ask for the
 * document's size, because Qt lays lines out on demand. The tests that activate links put a
 * RecordingOpener in UrlOpener's place for as long as they run, so they need one alive before the
 * first activation.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QTextDocument>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <functional>
#include <string>
#include <vector>

#include "ui/DesignFonts.hpp"
#include "views/MarkdownDocument.hpp"
#include "views/TextDocumentView.hpp"
#include "views/UrlOpener.hpp"

namespace vellowstrand {
namespace {

// A copy of one run of equally formatted text. It holds values rather than iterators, so it stays
// usable after its document is gone, as when fragmentsOf is given a document that lives for one
// expression.
struct Fragment {
    QString text;
    QTextCharFormat format;
};

// Goes through the blocks in document order, table cells and code frames included, since next()
// does not stop at a frame's edge. An empty block has no fragments and leaves no trace here;
// blockTexts is the one that keeps it.
std::vector<Fragment> fragmentsOf(const QTextDocument& document) {
    std::vector<Fragment> fragments;
    for (QTextBlock block = document.begin(); block != document.end(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            fragments.push_back({it.fragment().text(), it.fragment().charFormat()});
        }
    }
    return fragments;
}

// Uses the application's palette, so a test that compares colours must build its theme from the
// same palette and the same user flag. The caller owns the document.
std::unique_ptr<QTextDocument> build(const std::string& markdown, bool user = false) {
    return buildMarkdownDocument(markdown, MarkdownTheme::forBubble(QApplication::palette(), user));
}

// Returns the first fragment that contains the text, or null. The pointer leads into the caller's
// vector, so that vector has to be a named variable that outlives the pointer and is not changed
// meanwhile.
const Fragment* fragmentWith(const std::vector<Fragment>& fragments, const QString& text) {
    for (const auto& fragment : fragments) {
        if (fragment.text.contains(text)) return &fragment;
    }
    return nullptr;
}

TEST(MarkdownDocumentTest, InlineStylesComeFromTheSyntaxTree) {
    const auto document = build("**bold** *slant* ~~gone~~ `tick` [site](https://example.org) www.example.com");
    const auto fragments = fragmentsOf(*document);
    ASSERT_TRUE(fragmentWith(fragments, "bold"));
    EXPECT_EQ(fragmentWith(fragments, "bold")->format.fontWeight(), QFont::DemiBold);
    EXPECT_TRUE(fragmentWith(fragments, "slant")->format.fontItalic());
    EXPECT_TRUE(fragmentWith(fragments, "gone")->format.fontStrikeOut());
    // 0.85 of 16 is 13.6, which ends up as 14 whole pixels.
    EXPECT_EQ(fragmentWith(fragments, "tick")->format.font().pixelSize(), 14);  // 0.85 of 16
    EXPECT_EQ(fragmentWith(fragments, "site")->format.anchorHref(), "https://example.org");
    EXPECT_EQ(fragmentWith(fragments, "www.example.com")->format.anchorHref(), "http://www.example.com");
    EXPECT_EQ(fragmentWith(fragments, "slant")->format.font().pixelSize(), 16);
}

TEST(MarkdownDocumentTest, BlocksTablesAndTaskLists) {
    const auto document = build("# Title\n\n| a | b |\n|---|--:|\n| 1 | 2 |\n\n- [x] done\n- [ ] todo\n\n> quoted\n\n---\n");
    QTextBlock heading = document->begin();
    EXPECT_EQ(heading.text(), "Title");
    EXPECT_EQ(heading.blockFormat().headingLevel(), 1);
    // Qt keeps a table as a child frame of the root frame, among any other frames. The cast gives
    // null for those others, so after the loop the pointer is either the first table or null,
    // which the assertion below catches before it is used.
    QTextTable* table = nullptr;
    for (QTextFrame* frame : document->rootFrame()->childFrames()) {
        if ((table = qobject_cast<QTextTable*>(frame))) break;
    }
    ASSERT_NE(table, nullptr);
    // The header and one body row; the line of dashes sets the alignment and is no row itself.
    EXPECT_EQ(table->rows(), 2);
    EXPECT_EQ(table->columns(), 2);
    EXPECT_EQ(table->cellAt(0, 0).firstCursorPosition().block().text(), "a");
    EXPECT_EQ(table->cellAt(0, 0).firstCursorPosition().charFormat().fontWeight(), QFont::DemiBold);
    // The mask drops the vertical bits that an alignment may also carry, so that only left, right
    // or centre is compared.
    EXPECT_EQ(table->cellAt(1, 1).firstCursorPosition().block().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    const QString text = document->toPlainText();
    EXPECT_TRUE(text.contains(QString::fromUtf8("\u2611 done"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("\u2610 todo")));
    // The check boxes stand in for the bullets.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block.text().contains("done")) {
            ASSERT_NE(block.textList(), nullptr);
            EXPECT_EQ(block.textList()->format().style(), QTextListFormat::ListStyleUndefined);
        }
    }
    EXPECT_TRUE(text.contains("quoted"));
}

// Unlike fragmentsOf this keeps empty blocks, and a block whose text is split over several formats
// comes back as one string.
std::vector<QString> blockTexts(const QTextDocument& document) {
    std::vector<QString> texts;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) texts.push_back(block.text());
    return texts;
}

TEST(MarkdownDocumentTest, OrderedListsKeepTheirOwnNumbers) {
    struct Case {
        const char* name;
        std::string markdown;
        std::vector<QString> shown;
    };
    // The numbers are looked for in the block's own text, so they must be written there rather
    // than drawn by Qt as list markers. A step that opens with a fence therefore has a block
    // holding just its number, \"1. \", with the code after it.
    const Case cases[] = {
        {"steps split by unindented code",
         "1. Install\n\n```bash\nnpm i\n```\n\n2. Build\n\n```bash\nnpm run build\n```\n\n3. Test\n",
         {"1. Install", "2. Build", "3. Test"}},
        {"a list starting at 7 with parentheses", "7) seven\n8) eight\n", {"7) seven", "8) eight"}},
        {"a step that starts with a fence", "1. ```bash\n   npm i\n   ```\n2. Run it\n", {"1. ", "2. Run it"}},
        {"nested", "3. outer\n   1. inner\n   2. again\n4. last\n", {"3. outer", "1. inner", "2. again", "4. last"}},
    };
    for (const auto& item : cases) {
        const auto texts = blockTexts(*build(item.markdown));
        // Matches the expected texts in order and lets other blocks lie between them. In the first
        // case next goes from 0 to 1 at \"1. Install\", stays there through the code block, and
        // reaches 3 at \"3. Test\". A step that is absent or out of order leaves it short of the
        // end.
        size_t next = 0;
        for (const QString& text : texts) {
            if (next < item.shown.size() && text == item.shown[next]) ++next;
        }
        EXPECT_EQ(next, item.shown.size()) << item.name << ": missing \"" << item.shown[std::min(next, item.shown.size() - 1)].toStdString() << "\"";
    }
}

// A numbered step too long for one line wraps under its own text, not under its number.
TEST(MarkdownDocumentTest, AWrappedNumberedStepHangsItsNumber) {
    const auto document = build("12. Run the following command from the repository's root and wait until it ends "
                                "without errors, then run the next one.\n");
    document->setTextWidth(240);
    // Asking for the size makes Qt lay the document out at the width just set. Before that a
    // block's layout may have no lines, and lineAt below would have nothing to return.
    document->documentLayout()->documentSize();
    QTextBlock step = document->begin();
    while (step.isValid() && !step.text().startsWith(QStringLiteral("12. "))) step = step.next();
    ASSERT_TRUE(step.isValid());
    QTextLayout& layout = *step.layout();
    ASSERT_GE(layout.lineCount(), 2);
    // Measured in the step's own font, so the expected indent follows whatever font the machine
    // provides. The comparison then allows two pixels for rounding.
    const qreal numberWidth = QFontMetricsF(step.charFormat().font()).horizontalAdvance(QStringLiteral("12. "));
    EXPECT_NEAR(layout.lineAt(1).x() - layout.lineAt(0).x(), numberWidth, 2.0);
}

TEST(MarkdownDocumentTest, ManyInlinePiecesAreWrittenAsOneEdit) {
    std::string markdown;
    for (int index = 0; index < 300; ++index) markdown += "*word" + std::to_string(index) + "* [link](https://example.org/" + std::to_string(index) + ") ";
    const auto document = build(markdown);
    // Qt raises the revision once for each outermost edit. Written one by one, the 300 emphasised
    // words and 300 links would raise it by hundreds.
    EXPECT_LE(document->revision(), 2);
}

// The source nests far deeper than the document may: 1,000 quotes in one text and 300 list levels
// in the other. Every block has to stay within 8 * 14 = 112 pixels of margin and 8 levels of
// indent, or the text would be pushed out of a bubble.
TEST(MarkdownDocumentTest, DeepQuotesAndListsIndentNoFurtherThanAFewLevels) {
    std::string quotes;
    for (int depth = 0; depth < 1000; ++depth) quotes += "> ";
    std::string lists;
    for (int depth = 0; depth < 300; ++depth) lists += std::string(depth * 2, ' ') + "- level\n";
    for (const std::string& markdown : {quotes + "deep\n", lists + "\n```\ncode\n```\n"}) {
        const auto document = build(markdown);
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            EXPECT_LE(block.blockFormat().leftMargin(), 8 * 14.0);
            EXPECT_LE(block.blockFormat().indent(), 8);
            if (block.textList()) {
                EXPECT_LE(block.textList()->format().indent(), 8);
            }
        }
        for (QTextFrame* frame : document->rootFrame()->childFrames()) {
            // Frames get a wider bound than blocks, 8 * 14 + 8 * 40 = 432 pixels, since a frame
            // has no list indent of its own and can express its depth only as margin.
            EXPECT_LE(frame->frameFormat().leftMargin(), 8 * 14.0 + 8 * 40.0);
        }
    }
}

// Calls piece with 0 to count - 1 and puts the separator between the results, none before the
// first or after the last. With 3, \"w\" plus the number, and a space it gives \"w0 w1 w2\"; a
// count of 0 gives an empty text.
std::string repeatedText(int count, const std::function<std::string(int)>& piece, const std::string& separator) {
    std::string text;
    for (int index = 0; index < count; ++index) text += (index ? separator : "") + piece(index);
    return text;
}

// One word without a place to break a line. Steps of 7 through 26 letters visit each letter before
// repeating, so the text starts with a, h, o, v, c, j, q, x, the \"ahovcjqx\" that the oversized
// cases look for.
std::string lettersWithoutBreaks(size_t size) {
    std::string word(size, 'a');
    for (size_t index = 0; index < size; ++index) word[index] = static_cast<char>('a' + index * 7 % 26);
    return word;
}

// Paragraphs of 79 pieces of 19 characters, about 1,500 in all, closed by \"again.\" and a blank
// line. The size is checked before each piece is added, so the result reaches the wanted size and
// passes it by less than one piece.
std::string prose(size_t size) {
    std::string text;
    for (int word = 0; text.size() < size; ++word) text += word % 80 == 79 ? "again.\n\n" : "the importer reads ";
    return text;
}

// Writes a header row, a row of dashes and then the body rows, so table(60, 5) has 61 rows that
// show. Cells are numbered through: with 3 columns the second body row is \"| 3 | 4 | 5 |\".
std::string table(int rows, int columns) {
    const auto row = [&](const std::function<std::string(int)>& cell) { return "| " + repeatedText(columns, cell, " | ") + " |\n"; };
    std::string text = row([](int column) { return "h" + std::to_string(column); }) + row([](int) { return std::string("---"); });
    for (int line = 0; line < rows; ++line) text += row([&](int column) { return std::to_string(line * columns + column); });
    return text;
}

// A message too large for Qt to lay out quickly shows its beginning and then "Truncated"; any
// ordinary long answer shows whole.
TEST(MarkdownDocumentTest, OversizedMessagesShowTheirBeginningAndSayTheyWereTruncated) {
    struct Case {
        const char* name;
        std::string markdown;
        QString beginning;
        bool truncated;
    };
    // 20,000 characters that take 60,000 bytes of UTF-8. The case must show whole, so a limit
    // counted in bytes would treat such text three times as strictly as English. Unlike one long
    // Latin word, this text can break between its characters.
    const std::string cjk = [] {
        std::string text;
        for (int index = 0; index < 20000; ++index) text += "\xe6\xbc\xa2";  // 漢, no spaces
        return text;
    }();
    const Case cases[] = {
        {"a 5 MB word", lettersWithoutBreaks(5 * 1024 * 1024), "ahovcjqx", true},
        {"a 1 MB word in a fence", "```\n" + lettersWithoutBreaks(1024 * 1024) + "\n```\n", "ahovcjqx", true},
        {"raw HTML before a long line", "<img src=/etc/passwd> " + lettersWithoutBreaks(600 * 1024), "<img src=/etc/passwd> ahov", true},
        {"5 MB of prose", prose(5 * 1024 * 1024), "the importer reads", true},
        {"20,000 links", repeatedText(20000, [](int n) { return "[p" + std::to_string(n) + "](https://example.org/" + std::to_string(n) + ")"; }, " "), "p0 p1", true},
        {"25,000 emphasis marks", repeatedText(25000, [](int n) { return "*w" + std::to_string(n) + "*"; }, " "), "w0 w1", true},
        {"a 2,000x50 table", table(2000, 50), "h0", true},
        {"a 200,000-line code fence", "```\n" + repeatedText(200000, [](int n) { return "let v" + std::to_string(n) + " = 1;"; }, "\n") + "\n```\n", "let v0 = 1;", true},
        {"a long answer", prose(40 * 1024), "the importer reads", false},
        {"a long paragraph of Chinese", cjk, QString::fromUtf8("\xe6\xbc\xa2\xe6\xbc\xa2"), false},
        {"a table of 60 rows", table(60, 5), "h0", false},
        {"a pasted log of 1,000 lines", repeatedText(1000, [](int n) { return "12:00:00 INFO worker processed batch " + std::to_string(n); }, "\n"), "12:00:00 INFO", false},
    };
    for (const auto& item : cases) {
        const auto document = build(item.markdown);
        const QString text = document->toPlainText();
        // Trimmed first because a document that begins with a table or a code block has an empty
        // block before that frame, which toPlainText returns as a line break.
        EXPECT_TRUE(text.trimmed().startsWith(item.beginning)) << item.name << ": " << text.left(40).toStdString();
        EXPECT_EQ(document->lastBlock().text() == "Truncated", item.truncated) << item.name;
        // The 100 to spare is ample for the nine letters of \"Truncated\" and the breaks around
        // them. It also holds for the cases that show whole, so none of those may be larger than
        // the limit.
        EXPECT_LT(text.size(), DocumentLimits::characters + 100) << item.name;
        if (item.truncated) {
            // The notice has a colour of its own in the theme, so it can be told from a message
            // that happens to end in the same word. The user flag is false because build used
            // false above.
            EXPECT_EQ(document->lastBlock().charFormat().foreground().color(),
                      MarkdownTheme::forBubble(QApplication::palette(), false).notice) << item.name;
        }
    }
}

// Many blocks cost Qt's layout more than their characters: past a count of blocks (and of code
// blocks, images and tables, which are frames) a message shows its beginning and "Truncated".
TEST(MarkdownDocumentTest, ManyBlocksShowTheirBeginningAndSayTheyWereTruncated) {
    struct Case {
        const char* name;
        std::string markdown;
        QString beginning;
    };
    const Case cases[] = {
        {"5,000 empty bullets", repeatedText(5000, [](int) { return std::string("-"); }, "\n"), ""},
        {"5,000 task items", repeatedText(5000, [](int n) { return "- [ ] task " + std::to_string(n); }, "\n"), QString::fromUtf8("\u2610 task 0")},
        {"3,000 numbered items", repeatedText(3000, [](int n) { return std::to_string(n + 1) + ". step"; }, "\n"), "1. step"},
        {"3,000 code fences", repeatedText(3000, [](int n) { return "```\ncode " + std::to_string(n) + "\n```"; }, "\n"), "code 0"},
        {"3,000 image paragraphs", repeatedText(3000, [](int n) { return "![shot](https://example.org/" + std::to_string(n) + ".png)"; }, "\n\n"), ""},
    };
    for (const auto& item : cases) {
        const auto document = build(item.markdown);
        EXPECT_TRUE(document->toPlainText().trimmed().startsWith(item.beginning)) << item.name;
        EXPECT_EQ(document->lastBlock().text(), "Truncated") << item.name;
        EXPECT_LE(document->rootFrame()->childFrames().size(), DocumentLimits::frames) << item.name;
        // Counts list items over the whole document, while the check inside the loop looks at each
        // list by itself. Splitting a long list into short ones must not become a way past the
        // limit on blocks.
        int listed = 0;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            if (block.textList()) {
                ++listed;
                // Qt marks a whole list for layout again at each item added: lists stay short.
                EXPECT_LE(block.textList()->count(), 100) << item.name;
            }
        }
        EXPECT_LE(listed, DocumentLimits::blocks) << item.name;
    }
}

// A wide table shows the columns that fit a bubble; its header reaches the parser cut to them, so
// a header of thousands of columns costs the parser no more than one of twelve.
TEST(MarkdownDocumentTest, AWideTableShowsItsFirstColumns) {
    const std::string wide = "|" + repeatedText(3000, [](int n) { return "c" + std::to_string(n); }, "|") + "|\n|" +
                             repeatedText(3000, [](int) { return std::string("-"); }, "|") + "|\n" +
                             repeatedText(1000, [](int n) { return "|x" + std::to_string(n) + "|"; }, "\n") + "\n";
    // The first table is extreme in its header, with 3,000 columns over rows of a single cell. The
    // second has just 160 small cells, fewer than the table of 60 rows and 5 columns that shows
    // whole above, so its notice can come from nothing but the columns left out.
    for (const std::string& markdown : {wide, table(3, 40)}) {
        const auto document = build(markdown);
        QTextTable* shown = nullptr;
        for (QTextFrame* frame : document->rootFrame()->childFrames()) {
            if ((shown = qobject_cast<QTextTable*>(frame))) break;
        }
        ASSERT_NE(shown, nullptr) << document->toPlainText().left(100).toStdString();
        EXPECT_EQ(shown->columns(), DocumentLimits::tableColumns);
        EXPECT_EQ(document->lastBlock().text(), "Truncated");
    }
}

// The parser's time grows with the square of some texts of pieces with spaces between them (a
// message of the first took it a minute): what reaches it is cut by its brackets, and the message
// shows its beginning and "Truncated". Bracket-heavy answers of ordinary size show whole.
TEST(MarkdownDocumentTest, TextsThatCostTheParserMinutesReachItCut) {
    struct Case {
        const char* name;
        std::string markdown;
        bool truncated;
    };
    // Repeats one piece without a separator; the index is ignored. pieces(2, \"a[i] \") gives
    // \"a[i] a[i] \", so any space between the pieces has to be part of the piece.
    const auto pieces = [](int count, const char* piece) { return repeatedText(count, [&](int) { return std::string(piece); }, ""); };
    // Each \"![[]() \" has five brackets, so even the smallest of the cut texts holds 100,000. The
    // fenced case has 20,000 and still shows whole, and 1,500 links have 6,000. The cases that
    // must not be cut are there to keep the bound from being tightened until it harms ordinary
    // answers.
    const Case cases[] = {
        {"\"![[]() \" x 73,000", pieces(73000, "![[]() "), true},
        {"\"![[]()\\t\" x 70,000", pieces(70000, "![[]()\t"), true},
        {"\"![[]() \" x 20,000", pieces(20000, "![[]() "), true},
        // A fence line that raw HTML or a list item may hold opens no code for the bound.
        {"brackets after a fence line inside raw HTML", "<div>\n```\n\n" + pieces(20000, "![[]() "), true},
        {"brackets after an item's fence", "- ```\n  x\n  ```\n" + pieces(20000, "![[]() "), true},
        {"10,000 brackets in fenced code", "```\n" + pieces(10000, "a[i] ") + "\n```\n", false},
        {"1,500 links", repeatedText(1500, [](int n) { return "[p" + std::to_string(n) + "](https://example.org/" + std::to_string(n) + ")"; }, " "), false},
        {"1,000 task items", repeatedText(1000, [](int n) { return "- [ ] check [item " + std::to_string(n) + "](#" + std::to_string(n) + ")"; }, "\n"), false},
    };
    for (const auto& item : cases) {
        const auto document = build(item.markdown);
        EXPECT_EQ(document->lastBlock().text() == "Truncated", item.truncated) << item.name;
        EXPECT_LT(document->toPlainText().size(), DocumentLimits::characters + 100) << item.name;
    }
}

// The autolink extension scans from each "://", "www." or "@" to the end of its run without
// white space ("<ftp://é" repeated to 64 Ki characters cost the parser a second): past a budget,
// what would start a scan reaches the parser defused. Each run shows as written, in prose and in
// code, and only the first of its would-be links are links. Each run fits the longest run without
// a break that its kind of text shows.
TEST(MarkdownDocumentTest, RunsFullOfAutolinksShowAsWritten) {
    const auto pieces = [](int count, const char* piece) { return repeatedText(count, [&](int) { return std::string(piece); }, ""); };
    struct Case {
        const char* name;
        std::string run;
        const char* fence;
    };
    // In characters rather than bytes the four prose runs are 8,000, 7,800, 8,000 and 8,000 long,
    // and the fenced one is 9 * 1,300 = 11,700. Raising a count may push its run over the limit
    // for text without a break, and the case would then fail for that reason instead of for its
    // links.
    const Case cases[] = {
        {"\"<ftp://\u00e9\" x 1,000", pieces(1000, "<ftp://\xc3\xa9"), ""},
        {"\"(www.\u00e9\" x 1,300", pieces(1300, "(www.\xc3\xa9"), ""},
        {"\"x@y.z\" x 1,600", pieces(1600, "x@y.z"), ""},
        {"\"<https://\u6f22\" x 800", pieces(800, "<https://\xe6\xbc\xa2"), ""},
        {"\"http://a/\" x 1,300 in a fence", pieces(1300, "http://a/"), "```"},
    };
    for (const auto& item : cases) {
        const std::string fence = item.fence;
        const auto document = build(fence.empty() ? item.run : fence + "\n" + item.run + "\n" + fence + "\n");
        // The whole text is compared, so whatever is done to keep the parser from scanning must
        // leave no character behind in the document, nor lose one.
        EXPECT_EQ(document->toPlainText().trimmed(), QString::fromStdString(item.run)) << item.name;
        int links = 0;
        // Adds one for each fragment that carries a link, so this counts linked pieces of text and
        // not distinct addresses.
        for (const auto& fragment : fragmentsOf(*document)) links += fragment.format.isAnchor();
        EXPECT_LT(links, 200) << item.name;
    }
}

// Short words without spaces, one to a block: a block ends a run without a break, so a list of
// file paths shows whole.
TEST(MarkdownDocumentTest, ShortWordsWithoutSpacesInManyBlocksShowWhole) {
    const auto path = [](int n) { return "src/module/file_name_" + std::to_string(n) + ".cpp"; };
    struct Case {
        const char* name;
        std::string markdown;
        int words;
        std::function<std::string(int)> word;
    };
    // The expected words are generated again by the same function that wrote them, so words must
    // match the number used in the text. For the table each row n holds paths 2n and 2n + 1: the
    // last of 150 rows has 298 and 299, which makes 300.
    const Case cases[] = {
        {"700 paths as items", repeatedText(700, [&](int n) { return "- " + path(n); }, "\n"), 700, path},
        {"700 paths as paragraphs", repeatedText(700, path, "\n\n"), 700, path},
        {"400 identifiers as paragraphs", repeatedText(400, [](int n) { return "identifier_number_" + std::to_string(n); }, "\n\n"), 400,
         [](int n) { return "identifier_number_" + std::to_string(n); }},
        {"300 paths in table cells", "| a | b |\n|---|---|\n" + repeatedText(150, [&](int n) { return "| " + path(2 * n) + " | " + path(2 * n + 1) + " |"; }, "\n"), 300, path},
    };
    for (const auto& item : cases) {
        const auto document = build(item.markdown);
        const QString text = document->toPlainText();
        EXPECT_NE(document->lastBlock().text(), "Truncated") << item.name;
        for (int n = 0; n < item.words; ++n) {
            // An assertion rather than an expectation, so that a document cut early reports its
            // first missing word and not hundreds of them.
            ASSERT_TRUE(text.contains(QString::fromStdString(item.word(n)))) << item.name << ": " << item.word(n);
        }
    }
}

// Code reads left to right whatever script its first line starts with; prose keeps the direction
// of its own first letters.
TEST(MarkdownDocumentTest, CodeReadsLeftToRightWhateverItsFirstLine) {
    const std::string hebrew = "\xd7\x94\xd7\xa2\xd7\xa8\xd7\x94";  // "note"
    const std::string arabic = "\xd9\x85\xd9\x84\xd8\xa7\xd8\xad\xd8\xb8\xd8\xa9";
    // Holds a finished document instead of Markdown because the tool output comes from
    // buildPlainDocument and the rest from build; both can then go through the same checks.
    struct Case {
        const char* name;
        std::unique_ptr<QTextDocument> document;
        Qt::LayoutDirection direction;
    };
    const QFont monospaced = DesignFonts::monospaced(13);
    Case cases[] = {
        {"a fence whose first line is a Hebrew comment", build("```\n// " + hebrew + "\nint x = 1;\n```\n"), Qt::LeftToRight},
        {"a fence whose first line ends in a Hebrew comment", build("```\nint x = 1; /* " + hebrew + " */\n```\n"), Qt::LeftToRight},
        {"a fence whose first line is Arabic", build("```python\n# " + arabic + "\nx = 1\n```\n"), Qt::LeftToRight},
        {"tool output whose first line is Hebrew", buildPlainDocument("// " + hebrew + "\nint x = 1;", monospaced).document, Qt::LeftToRight},
        {"prose in Hebrew", build(hebrew + " int x"), Qt::RightToLeft},
    };
    for (auto& item : cases) {
        // The width decides what the check on x means: half of 400 is 200, so text that starts at
        // the left edge lies below it and text that starts at the right edge above it. Asking for
        // the size lays the lines out, without which lineAt(0) would have no line to give.
        item.document->setTextWidth(400);
        item.document->documentLayout()->documentSize();
        for (QTextBlock block = item.document->begin(); block.isValid(); block = block.next()) {
            // An empty block, such as the one before a code frame, has no letters to take a
            // direction from.
            if (block.text().isEmpty()) continue;
            EXPECT_EQ(block.textDirection(), item.direction) << item.name << ": " << block.text().toStdString();
            // Where the first character is drawn: at the left edge, or at the right one.
            const qreal x = block.layout()->lineAt(0).cursorToX(0);
            EXPECT_EQ(x < 200, item.direction == Qt::LeftToRight) << item.name << ": x " << x;
        }
    }
}

// Code and tool text too long to show whole show their beginning and say so, as messages do.
TEST(MarkdownDocumentTest, PlainTextShowsItsBeginningWithinTheLimits) {
    struct Case {
        const char* name;
        std::string text;
        bool truncated;
    };
    const Case cases[] = {
        {"a 2.4 MB line of JSON", "{\"content\":\"" + prose(2400 * 1000) + "\"}", true},
        {"a 1 MB word", lettersWithoutBreaks(1024 * 1024), true},
        {"5,000 short lines", repeatedText(5000, [](int n) { return "line " + std::to_string(n); }, "\n"), true},
        {"a 40 KB file of 1,500 lines", repeatedText(1500, [](int n) { return "    let value_" + std::to_string(n) + " = 1;"; }, "\n"), false},
    };
    for (const auto& item : cases) {
        const PlainDocument shown = buildPlainDocument(item.text, DesignFonts::monospaced(10));
        const QString text = shown.document->toPlainText();
        EXPECT_EQ(shown.truncated, item.truncated) << item.name;
        // What is shown must be an exact beginning of the input, so the notice cannot be part of
        // this document. A caller learns of the cut from the truncated flag and has to show it
        // itself.
        EXPECT_TRUE(QString::fromStdString(item.text).startsWith(text)) << item.name;
        // toPlainText puts a line break between blocks. Those are taken off here, so lines count
        // against the limit on blocks and only their characters against the limit on characters.
        EXPECT_LE(text.size() - text.count(QLatin1Char('\n')), DocumentLimits::characters) << item.name;
        EXPECT_LE(shown.document->blockCount(), DocumentLimits::blocks) << item.name;
        if (!item.truncated) {
            // A shortened text would also pass the check for a beginning, so a case that must be
            // whole is compared in full.
            EXPECT_EQ(text.toStdString(), item.text) << item.name;
        }
    }
}

// List items that do not begin with a paragraph, and the paragraph after the list.
TEST(MarkdownDocumentTest, ItemsThatDoNotStartWithAParagraphKeepTheirMarkerAndWhatFollows) {
    struct Case {
        const char* name;
        std::string markdown;
    };
    // Every item starts with something other than a plain paragraph: a fence, nothing, indented
    // code, a table, another list or a rule. All end in the same \"Done.\", so one set of checks
    // serves them all.
    const Case cases[] = {
        {"numbered step starting with a fence", "Steps:\n\n1. ```bash\n   npm i\n   ```\n\nDone.\n"},
        {"empty bullet", "- \n- b\n\nDone.\n"},
        {"only an empty bullet", "-\n\nDone.\n"},
        {"indented code in a bullet", "-     code\n\nDone.\n"},
        {"table in a bullet", "- | a | b |\n  |---|---|\n  | 1 | 2 |\n\nDone.\n"},
        {"nested list first", "- - inner\n\nDone.\n"},
        {"rule in a bullet", "- ***\n\nDone.\n"},
    };
    for (const auto& item : cases) {
        const auto document = build(item.markdown);
        const QString text = document->toPlainText();
        EXPECT_TRUE(text.endsWith("Done.")) << item.name << ": " << text.toStdString();
        // The paragraph after the list has to stand on its own, outside any list and without
        // indent. An item still waiting for its first paragraph when the list ends could otherwise
        // claim this one.
        const QTextBlock last = document->lastBlock();
        EXPECT_EQ(last.textList(), nullptr) << item.name;
        EXPECT_EQ(last.blockFormat().indent(), 0) << item.name;
    }
}

TEST(MarkdownDocumentTest, CodeBlockIsVerbatimMonospacedAndShaded) {
    const auto document = build("```html\n<b>not bold</b>\n  **kept**\n```\n");
    // An assertion, since front() on an empty list of frames would be undefined. Exactly one also
    // means that the HTML in the code made no frame of its own.
    ASSERT_EQ(document->rootFrame()->childFrames().size(), 1);
    QTextFrame* frame = document->rootFrame()->childFrames().front();
    EXPECT_TRUE(frame->frameFormat().background().style() != Qt::NoBrush);
    const QTextBlock block = frame->firstCursorPosition().block();
    // The whole fence is one block whose lines are joined by line separators, so a search by block
    // finds one entry for it and not one per line. The word after the fence, the tags, the stars
    // and the two leading spaces show what verbatim means: the first is left out and the others
    // stay.
    EXPECT_EQ(block.text(), QString("<b>not bold</b>") + QChar::LineSeparator + "  **kept**");
    // The monospaced face the design asks for, whatever fonts this machine has.
    EXPECT_EQ(block.begin().fragment().charFormat().font().family(), DesignFonts::monospaced(14).family());
    EXPECT_EQ(block.begin().fragment().charFormat().font().pixelSize(), 14);
}

TEST(MarkdownDocumentTest, ThemesDifferOnlyInTextColour) {
    const std::string markdown = "Some *text* with `code`";
    const auto agent = fragmentsOf(*build(markdown, false));
    const auto user = fragmentsOf(*build(markdown, true));
    // The loop indexes both lists by the size of the first, so unequal sizes have to end the test
    // here.
    ASSERT_EQ(agent.size(), user.size());
    for (size_t index = 0; index < agent.size(); ++index) {
        EXPECT_EQ(agent[index].text, user[index].text);
        EXPECT_EQ(agent[index].format.font(), user[index].format.font());
        // The smallest text is the inline code, 14 pixels beside a body of 16; nothing in either
        // theme may be smaller.
        EXPECT_EQ(agent[index].format.font().pixelSize() >= 14, true);
    }
}

// Stands in for the real opener while it lives and only notes the addresses. The destructor passes
// null to replace, so UrlOpener is not left pointing at a destroyed object. Two at once would not
// work: the first to go would also remove the other.
class RecordingOpener : public UrlOpener {
public:
    RecordingOpener() { UrlOpener::replace(this); }
    ~RecordingOpener() override { UrlOpener::replace(nullptr); }
    void open(const QUrl& url) override { opened.push_back(url.toString()); }
    std::vector<QString> opened;
};

// Whatever an agent or a pasted file put into a message: shown as text, nothing loaded or opened.
struct HostileCase {
    const char* name;
    std::string markdown;
    QString shownText;  // must appear literally
};

// Has no state of its own; it lets every HostileCase run and fail as a separate test.
class HostileMarkdownTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileMarkdownTest, RendersAsTextAndLoadsOrOpensNothing) {
    // Declared before the view, and so destroyed after it: whatever the view does up to its end is
    // still recorded.
    RecordingOpener opener;
    std::shared_ptr<QTextDocument> document = build(GetParam().markdown);
    EXPECT_TRUE(document->toPlainText().contains(GetParam().shownText)) << document->toPlainText().left(200).toStdString();

    TextDocumentView view(document);
    // The full height for this width, so that grab paints the whole document and an image far down
    // cannot go unasked for.
    view.resize(480, view.heightForWidth(480));
    view.grab();  // lays out and paints, which is when a document asks for its images
    for (const auto& fragment : fragmentsOf(*document)) {
        if (fragment.format.isImageFormat()) {
            // A picture may appear only as the placeholder, whose name has no path or address from
            // the message in it.
            EXPECT_EQ(fragment.format.toImageFormat().name(), "vellowstrand-placeholder:photo");
        }
        if (fragment.format.isAnchor()) {
            // Does what a click on the link would do, for each link in the document. The check
            // after the loop then covers all of them at once.
            TextDocumentView::activate(QUrl(fragment.format.anchorHref()));
        }
    }
    EXPECT_TRUE(opener.opened.empty());
    // By default QTextDocument reads a local file when asked for it as a resource, so a valid
    // result here would mean that a message can pull in files by name. Style sheets are asked for
    // as well as images because both go through the same call.
    for (const char* path : {"file:///etc/hostname", "/etc/hostname", "/etc/passwd", "file:///"}) {
        EXPECT_FALSE(document->resource(QTextDocument::ImageResource, QUrl(path)).isValid()) << path;
        EXPECT_FALSE(document->resource(QTextDocument::StyleSheetResource, QUrl(path)).isValid()) << path;
    }
}

// The function at the end names each test after its case, so names must be unique and made of
// letters and digits only, as GoogleTest requires. The expected text is a piece that must survive
// literally: the tag itself for raw HTML, the replacement text for an image on its own, the label
// for a link.
INSTANTIATE_TEST_SUITE_P(
    Hostile, HostileMarkdownTest,
    ::testing::Values(HostileCase{"RawImageTag", "look <img src=/etc/passwd> here", "<img src=/etc/passwd>"},
                      HostileCase{"RawHtmlBlock", "<div>\n<img src=\"file:///etc/hostname\">\n</div>",
                                  "<img src=\"file:///etc/hostname\">"},
                      HostileCase{"LocalImage", "![x](file:///etc/hostname)", omittedImageText},
                      HostileCase{"RelativeImage", "![x](../../etc/hostname)", omittedImageText},
                      HostileCase{"InlineImage", "before ![x](/etc/hostname) after", "before"},
                      HostileCase{"ScriptLink", "[a](javascript:x)", "a"},
                      HostileCase{"FileAnchorTag", "<a href=file:///>root</a>", "<a href=file:///>"},
                      HostileCase{"RelativeLink", "[b](etc/passwd) [c](//host/x)", "b"},
                      HostileCase{"StyleTag", "<style>body{background:url(file:///etc/hostname)}</style>",
                                  "<style>"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(LinkPolicyTest, OpensOnlyAbsoluteWebAndMailAddresses) {
    struct Case {
        const char* address;
        bool openable;
    };
    // Upper case in HTTPS must not matter, since QUrl lowers the scheme. A known scheme is not
    // enough either: an https address without a host and a mailto without a recipient are refused.
    const Case cases[] = {{"https://example.org/a?b", true}, {"http://example.org", true},
                          {"mailto:someone@example.org", true}, {"HTTPS://EXAMPLE.ORG", true},
                          {"javascript:x", false}, {"file:///etc/passwd", false}, {"/etc/passwd", false},
                          {"etc/passwd", false}, {"//host/path", false}, {"data:text/html,x", false},
                          {"ftp://example.org", false}, {"https:///nohost", false}, {"mailto:", false},
                          {"vscode://file/x", false}, {"", false}};
    RecordingOpener opener;
    for (const auto& item : cases) {
        EXPECT_EQ(isOpenableLink(QUrl(item.address)), item.openable) << item.address;
        // The refused addresses are activated too, so this covers the route a click takes and not
        // just the rule in isLinkOpenable's answer.
        TextDocumentView::activate(QUrl(item.address));
    }
    // Of the 15 addresses, the two https, the http and the mailto one get through.
    EXPECT_EQ(opener.opened.size(), 4u);
}

}  // namespace
}  // namespace vellowstrand
