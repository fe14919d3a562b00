#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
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

struct Fragment {
    QString text;
    QTextCharFormat format;
};

std::vector<Fragment> fragmentsOf(const QTextDocument& document) {
    std::vector<Fragment> fragments;
    for (QTextBlock block = document.begin(); block != document.end(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            fragments.push_back({it.fragment().text(), it.fragment().charFormat()});
        }
    }
    return fragments;
}

std::unique_ptr<QTextDocument> build(const std::string& markdown, bool user = false) {
    return buildMarkdownDocument(markdown, MarkdownTheme::forBubble(QApplication::palette(), user));
}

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
    QTextTable* table = nullptr;
    for (QTextFrame* frame : document->rootFrame()->childFrames()) {
        if ((table = qobject_cast<QTextTable*>(frame))) break;
    }
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows(), 2);
    EXPECT_EQ(table->columns(), 2);
    EXPECT_EQ(table->cellAt(0, 0).firstCursorPosition().block().text(), "a");
    EXPECT_EQ(table->cellAt(0, 0).firstCursorPosition().charFormat().fontWeight(), QFont::DemiBold);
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
    document->documentLayout()->documentSize();
    QTextBlock step = document->begin();
    while (step.isValid() && !step.text().startsWith(QStringLiteral("12. "))) step = step.next();
    ASSERT_TRUE(step.isValid());
    QTextLayout& layout = *step.layout();
    ASSERT_GE(layout.lineCount(), 2);
    const qreal numberWidth = QFontMetricsF(step.charFormat().font()).horizontalAdvance(QStringLiteral("12. "));
    EXPECT_NEAR(layout.lineAt(1).x() - layout.lineAt(0).x(), numberWidth, 2.0);
}

TEST(MarkdownDocumentTest, ManyInlinePiecesAreWrittenAsOneEdit) {
    std::string markdown;
    for (int index = 0; index < 300; ++index) markdown += "*word" + std::to_string(index) + "* [link](https://example.org/" + std::to_string(index) + ") ";
    const auto document = build(markdown);
    EXPECT_LE(document->revision(), 2);
}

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
            EXPECT_LE(frame->frameFormat().leftMargin(), 8 * 14.0 + 8 * 40.0);
        }
    }
}

std::string repeatedText(int count, const std::function<std::string(int)>& piece, const std::string& separator) {
    std::string text;
    for (int index = 0; index < count; ++index) text += (index ? separator : "") + piece(index);
    return text;
}

std::string lettersWithoutBreaks(size_t size) {
    std::string word(size, 'a');
    for (size_t index = 0; index < size; ++index) word[index] = static_cast<char>('a' + index * 7 % 26);
    return word;
}

std::string prose(size_t size) {
    std::string text;
    for (int word = 0; text.size() < size; ++word) text += word % 80 == 79 ? "again.\n\n" : "the importer reads ";
    return text;
}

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
        EXPECT_TRUE(text.trimmed().startsWith(item.beginning)) << item.name << ": " << text.left(40).toStdString();
        EXPECT_EQ(document->lastBlock().text() == "Truncated", item.truncated) << item.name;
        EXPECT_LT(text.size(), 70 * 1024) << item.name;
        if (item.truncated) {
            EXPECT_EQ(document->lastBlock().charFormat().foreground().color(),
                      MarkdownTheme::forBubble(QApplication::palette(), false).notice) << item.name;
        }
    }
}

// List items that do not begin with a paragraph, and the paragraph after the list.
TEST(MarkdownDocumentTest, ItemsThatDoNotStartWithAParagraphKeepTheirMarkerAndWhatFollows) {
    struct Case {
        const char* name;
        std::string markdown;
    };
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
        const QTextBlock last = document->lastBlock();
        EXPECT_EQ(last.textList(), nullptr) << item.name;
        EXPECT_EQ(last.blockFormat().indent(), 0) << item.name;
    }
}

TEST(MarkdownDocumentTest, CodeBlockIsVerbatimMonospacedAndShaded) {
    const auto document = build("```html\n<b>not bold</b>\n  **kept**\n```\n");
    ASSERT_EQ(document->rootFrame()->childFrames().size(), 1);
    QTextFrame* frame = document->rootFrame()->childFrames().front();
    EXPECT_TRUE(frame->frameFormat().background().style() != Qt::NoBrush);
    const QTextBlock block = frame->firstCursorPosition().block();
    EXPECT_EQ(block.text(), QString("<b>not bold</b>") + QChar::LineSeparator + "  **kept**");
    // The monospaced face the design asks for, whatever fonts this machine has.
    EXPECT_EQ(block.begin().fragment().charFormat().font().family(), DesignFonts::monospaced(14).family());
    EXPECT_EQ(block.begin().fragment().charFormat().font().pixelSize(), 14);
}

TEST(MarkdownDocumentTest, ThemesDifferOnlyInTextColour) {
    const std::string markdown = "Some *text* with `code`";
    const auto agent = fragmentsOf(*build(markdown, false));
    const auto user = fragmentsOf(*build(markdown, true));
    ASSERT_EQ(agent.size(), user.size());
    for (size_t index = 0; index < agent.size(); ++index) {
        EXPECT_EQ(agent[index].text, user[index].text);
        EXPECT_EQ(agent[index].format.font(), user[index].format.font());
        EXPECT_EQ(agent[index].format.font().pixelSize() >= 14, true);
    }
}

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

class HostileMarkdownTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileMarkdownTest, RendersAsTextAndLoadsOrOpensNothing) {
    RecordingOpener opener;
    std::shared_ptr<QTextDocument> document = build(GetParam().markdown);
    EXPECT_TRUE(document->toPlainText().contains(GetParam().shownText)) << document->toPlainText().left(200).toStdString();

    TextDocumentView view(document);
    view.resize(480, view.heightForWidth(480));
    view.grab();  // lays out and paints, which is when a document asks for its images
    for (const auto& fragment : fragmentsOf(*document)) {
        if (fragment.format.isImageFormat()) {
            EXPECT_EQ(fragment.format.toImageFormat().name(), "vellowstrand-placeholder:photo");
        }
        if (fragment.format.isAnchor()) {
            TextDocumentView::activate(QUrl(fragment.format.anchorHref()));
        }
    }
    EXPECT_TRUE(opener.opened.empty());
    for (const char* path : {"file:///etc/hostname", "/etc/hostname", "/etc/passwd", "file:///"}) {
        EXPECT_FALSE(document->resource(QTextDocument::ImageResource, QUrl(path)).isValid()) << path;
        EXPECT_FALSE(document->resource(QTextDocument::StyleSheetResource, QUrl(path)).isValid()) << path;
    }
}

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
    const Case cases[] = {{"https://example.org/a?b", true}, {"http://example.org", true},
                          {"mailto:someone@example.org", true}, {"HTTPS://EXAMPLE.ORG", true},
                          {"javascript:x", false}, {"file:///etc/passwd", false}, {"/etc/passwd", false},
                          {"etc/passwd", false}, {"//host/path", false}, {"data:text/html,x", false},
                          {"ftp://example.org", false}, {"https:///nohost", false}, {"mailto:", false},
                          {"vscode://file/x", false}, {"", false}};
    RecordingOpener opener;
    for (const auto& item : cases) {
        EXPECT_EQ(isOpenableLink(QUrl(item.address)), item.openable) << item.address;
        TextDocumentView::activate(QUrl(item.address));
    }
    EXPECT_EQ(opener.opened.size(), 4u);
}

}  // namespace
}  // namespace vellowstrand
