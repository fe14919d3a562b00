#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <string>
#include <vector>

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
    EXPECT_TRUE(QFontInfo(block.begin().fragment().charFormat().font()).fixedPitch());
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

TEST(HostileMarkdownTest, FiveMegabyteLineRendersAsText) {
    std::string line(5 * 1024 * 1024, 'a');
    for (size_t index = 100; index < line.size(); index += 101) line[index] = ' ';
    line += " <img src=/etc/passwd>";
    const auto document = build(line);
    EXPECT_TRUE(document->toPlainText().endsWith("<img src=/etc/passwd>"));
    EXPECT_GT(document->toPlainText().size(), 5 * 1024 * 1024);
}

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
