#pragma once

#include <QColor>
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

// The colours one rendering uses: the agent's bubble takes the primary text colour, the user's
// bubble the label colour; both at 16 pixels.
struct MarkdownTheme {
    QColor text;
    QColor secondary;
    QColor link;
    QColor codeBackground;
    QColor hairline;
    // The "Truncated" label of a message too large to show whole.
    QColor notice;
    int bodyPixelSize = 16;

    // The theme of a bubble under `palette`.
    static MarkdownTheme forBubble(const class QPalette& palette, bool usesUserBubbleColors);
};

// Builds a document from GitHub-flavoured Markdown (tables, strikethrough, autolinks, task
// lists, tag filter) by walking cmark-gfm's syntax tree. It never goes through HTML: raw HTML
// shows as its text, an image shows as the omitted-image placeholder, and links only carry
// their address for a click to check.
std::unique_ptr<QTextDocument> buildMarkdownDocument(std::string_view markdown, const MarkdownTheme& theme);

// A document of plain text in one font, for code and tool content: nothing in it is markup.
std::unique_ptr<QTextDocument> buildPlainDocument(std::string_view text, const QFont& font);

// The text of the block placeholder that stands for an image.
inline constexpr const char* omittedImageText = "Remote image omitted";

// Only absolute http, https and mailto addresses are ever opened, and only on a click.
bool isOpenableLink(const QUrl& url);

}  // namespace vellowstrand
