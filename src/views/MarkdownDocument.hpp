#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QTextDocument>
#include <QUrl>

#include <memory>
#include <string_view>

namespace vellowstrand {

// A text document that never fetches anything: every resource it has not been given up front
// (an image address, a style sheet) reads as absent, so no text can make it read a file.
class ClosedTextDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl& name) override;
};

// The colours and fonts one rendering uses: the agent's bubble takes the primary text colour, the
// user's bubble the label colour; both at 16 pixels. Make it on the UI thread: the documents below
// may be built on any thread from it, and take nothing else from the desktop.
struct MarkdownTheme {
    QColor text;
    QColor secondary;
    QColor link;
    QColor codeBackground;
    QColor hairline;
    // The "Truncated" label of a message too large to show whole.
    QColor notice;
    int bodyPixelSize = 16;
    QFont body;
    QFont monospaced;
    QFont caption;
    // The symbol that stands for an image inside a line.
    QImage imageSymbol;

    // The theme of a bubble under `palette`.
    static MarkdownTheme forBubble(const class QPalette& palette, bool usesUserBubbleColors);
};

// How much of one text a document shows. Qt lays documents out on the UI thread, and its layout
// grows faster than the text on long lines without a break, on many blocks and on big tables;
// past these limits a document shows the beginning and says it was truncated (the archive keeps
// it all, and the text's menu copies it whole). Every bound costs the layout in proportion to
// what it lets through, so each sits just above an ordinary long answer, which shows whole: a
// pasted log of 1,800 lines (89-91 KB), 12 KB of minified JSON, a checklist of 2,100 items, a table
// of 60 rows and 7 columns, a listing with 2,250 code spans (bench/README.md has the costs).
namespace DocumentLimits {
inline constexpr qsizetype characters = 92 * 1024;
// Characters in a row without a place to break the line; a new block starts a new row. Code is
// set in a monospaced font, whose long runs cost Qt's layout far less: minified JSON shows whole.
inline constexpr qsizetype unbrokenRun = 8 * 1024;
inline constexpr qsizetype unbrokenRunInCode = 13 * 1024;
// Paragraphs, headings, list items, code blocks, images, rules and tables (a plain text's lines).
inline constexpr int blocks = 2200;
// Code blocks, images and tables: each is a frame, which Qt lays out at many times a line's cost.
inline constexpr int frames = 500;
inline constexpr int tableCells = 440;
// A table wider than this shows its first columns, so that it fits a bubble.
inline constexpr int tableColumns = 12;
// Each emphasis, link or code span starts a run of its own format in Qt's layout.
inline constexpr int styledSpans = 2300;
// The beginning of the Markdown that reaches the parser: no more characters than a document
// shows, and no more opening brackets outside fenced code (where they cost the parser nothing)
// than this. The parser's time grows with the product of the images left
// open and the links after them ("![[]() " repeated 73,000 times took it a minute); with this
// many brackets its worst case stays near 20 ms.
inline constexpr qsizetype markdownCharacters = characters;
inline constexpr int markdownBrackets = 4000;
}  // namespace DocumentLimits

// GitHub-flavoured Markdown (tables, strikethrough, autolinks, task lists, tag filter) parsed by
// cmark-gfm: the part of a build whose time the limits do not bound, since some texts cost the
// parser far more than their size. Safe on any thread; parses run one at a time.
class ParsedMarkdown {
public:
    explicit ParsedMarkdown(std::string_view markdown);
    ~ParsedMarkdown();
    ParsedMarkdown(const ParsedMarkdown&) = delete;
    ParsedMarkdown& operator=(const ParsedMarkdown&) = delete;

    // Writes the document by walking the syntax tree, within the limits. It never goes through
    // HTML: raw HTML shows as its text, an image shows as the omitted-image placeholder, and links
    // only carry their address for a click to check. Safe on any thread.
    std::unique_ptr<QTextDocument> document(const MarkdownTheme& theme) const;

private:
    struct Tree;
    std::unique_ptr<Tree> tree_;
};

// Parses and writes in one go; the transcript does this on a worker (MarkdownBuilder).
std::unique_ptr<QTextDocument> buildMarkdownDocument(std::string_view markdown, const MarkdownTheme& theme);

// The Markdown as it was written, line by line in the body font, within the same limits: what a
// message shows until its rendering is built, and for good when the rendering takes too long.
// Cheap enough for the UI thread whatever the text.
std::unique_ptr<QTextDocument> buildMarkdownSourceDocument(std::string_view markdown, const MarkdownTheme& theme);

// A document of plain text in one font, left to right, for code and tool content: nothing in it
// is markup. Within the limits; `truncated` says it shows only the beginning.
struct PlainDocument {
    std::unique_ptr<QTextDocument> document;
    bool truncated = false;
};
PlainDocument buildPlainDocument(std::string_view text, const QFont& font);

// The text of the block placeholder that stands for an image.
inline constexpr const char* omittedImageText = "Remote image omitted";

// Only absolute http, https and mailto addresses are ever opened, and only on a click.
bool isOpenableLink(const QUrl& url);

}  // namespace vellowstrand
