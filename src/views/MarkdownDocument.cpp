#include "views/MarkdownDocument.hpp"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "ui/Artwork.hpp"
#include "ui/DesignFonts.hpp"
#include "ui/DesignTokens.hpp"

namespace vellowstrand {
namespace {

const QUrl inlinePlaceholderName(QStringLiteral("vellowstrand-placeholder:photo"));

namespace limits = DocumentLimits;

// Deeper quotes and lists than this are drawn at this depth, so indentation stays on screen.
constexpr int deepestIndentation = 8;
// Qt's list marks every item of a list for layout again when one is added: a long list is made of
// lists this long, which look the same.
constexpr int listItemsPerQtList = 100;

// Where a line may break for this count: at white space, and between the characters of the
// scripts written without spaces (CJK ideographs, kana, hangul).
bool allowsBreak(QChar character) {
    const char16_t code = character.unicode();
    return character.isSpace() || (code >= 0x2E80 && code <= 0xD7FF);
}

// Counts what a document has taken of the limits, and says how much more of a text fits.
class ShownBudget {
public:
    // A new block ends the row without a break. False when no further block fits.
    bool admitBlock(bool isFrame) {
        run_ = 0;
        if (++blocks_ > limits::blocks) return false;
        return !isFrame || ++frames_ <= limits::frames;
    }

    // How many characters of `text`, from its start, fit; counts them as shown.
    qsizetype admitText(QStringView text, qsizetype unbrokenRun) {
        qsizetype length = std::min(text.size(), limits::characters - shown_);
        for (qsizetype index = 0; index < length; ++index) {
            run_ = allowsBreak(text[index]) ? 0 : run_ + 1;
            if (run_ > unbrokenRun) length = index;
        }
        shown_ += length;
        return length;
    }

private:
    qsizetype shown_ = 0;
    qsizetype run_ = 0;
    int blocks_ = 0;
    int frames_ = 0;
};

// A line's table cells as GitHub-flavoured Markdown counts them: split at each pipe that no
// backslash escapes, leading and trailing pipes left out.
int tableCellCount(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty()) return 0;
    int pipes = 0;
    bool trailing = false;
    for (std::size_t index = 0; index < line.size(); ++index) {
        if (line[index] == '\\') {
            ++index;
        } else if (line[index] == '|') {
            ++pipes;
            trailing = index + 1 == line.size();
        }
    }
    return pipes + 1 - (line.front() == '|' ? 1 : 0) - (trailing && line.size() > 1 ? 1 : 0);
}

// The line up to the end of its `cells`-th table cell.
std::string_view firstTableCells(std::string_view line, int cells) {
    std::size_t index = line.find_first_not_of(" \t");
    if (index == std::string_view::npos) return line;
    if (line[index] == '|') ++index;
    for (int ended = 0; index < line.size(); ++index) {
        if (line[index] == '\\') {
            ++index;
        } else if (line[index] == '|' && ++ended == cells) {
            return line.substr(0, index + 1);
        }
    }
    return line;
}

bool isTableDelimiterRow(std::string_view line) {
    return line.find('-') != std::string_view::npos && line.find('|') != std::string_view::npos &&
           line.find_first_not_of("|-: \t\r") == std::string_view::npos;
}

// A line that opens or closes a fence of code, as the parser reads one at the top level: three or
// more backticks or tildes (a backtick fence's info string has no backtick). Zero for any other.
struct Fence {
    char mark = 0;
    std::size_t length = 0;
};

Fence fenceOf(std::string_view line, std::size_t indentation) {
    if (line.size() < indentation + 3) return {};
    const char mark = line[indentation];
    if (mark != '`' && mark != '~') return {};
    const std::size_t length = line.find_first_not_of(mark, indentation) == std::string_view::npos
                                   ? line.size() - indentation
                                   : line.find_first_not_of(mark, indentation) - indentation;
    if (length < 3) return {};
    if (mark == '`' && line.find('`', indentation + length) != std::string_view::npos) return {};
    return {mark, length};
}

// Which lines the parser reads as code, so that their brackets cost it nothing, erring towards
// "not code": a fence opens only at the start of a line (one indented could belong to a list
// item whose fence it closes) and before any line that may start raw HTML (whose block can
// hold a fence line); it closes at any fence line of its mark at least as long, indented up to
// three spaces.
class FencedCode {
public:
    // Whether `line` (without its line end) is inside a fence: its fence lines are not.
    bool take(std::string_view line) {
        const std::size_t indentation = std::min(line.find_first_not_of(' '), line.size());
        if (open_.mark) {
            const Fence fence = indentation <= 3 ? fenceOf(line, indentation) : Fence{};
            if (fence.mark == open_.mark && fence.length >= open_.length &&
                line.find_first_not_of(" \t\r", indentation + fence.length) == std::string_view::npos) {
                open_ = {};
                return false;
            }
            return true;
        }
        if (indentation <= 3 && indentation < line.size() && line[indentation] == '<') mayHoldHtml_ = true;
        if (!mayHoldHtml_) open_ = fenceOf(line, 0);
        return false;
    }

private:
    Fence open_;
    bool mayHoldHtml_ = false;
};

// The bytes of the longest beginning within the parser's bounds on characters and on brackets
// outside code.
std::size_t parsedLength(std::string_view markdown) {
    qsizetype characters = 0;
    int brackets = 0;
    FencedCode fenced;
    for (std::size_t start = 0; start < markdown.size();) {
        const std::size_t end = std::min(markdown.find('\n', start), markdown.size());
        const bool code = fenced.take(markdown.substr(start, end - start));
        for (std::size_t index = start; index < std::min(end + 1, markdown.size()); ++index) {
            const auto byte = static_cast<unsigned char>(markdown[index]);
            if ((byte & 0xC0) != 0x80 && ++characters > limits::markdownCharacters) return index;
            if (byte == '[' && !code && ++brackets > limits::markdownBrackets) return index;
        }
        start = end + 1;
    }
    return markdown.size();
}

// The autolink extension scans from each "://", "www." and "@" to the end of the run of text
// without white space around it: a run of thousands of them costs it the square of the run's
// length ("<ftp://é" repeated to 64 Ki characters took it a second). Once the runs it would scan
// add up to `autolinkScanBudget` bytes, what would start a scan in a run longer than a word
// reaches it as a stand-in character, which the document shows as the character it replaced.
constexpr std::size_t autolinkScanBudget = 1024 * 1024;
constexpr std::size_t wordLength = 64;
constexpr char16_t standIns[] = {0xFDD0, 0xFDD1, 0xFDD2};
constexpr char standing[] = {':', 'w', '@'};
constexpr std::string_view standInBytes[] = {"\xEF\xB7\x90", "\xEF\xB7\x91", "\xEF\xB7\x92"};

bool isAutolinkSpace(char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

// Which stand-in replaces the character at `index`, if it starts a scan; -1 if it does not.
int scanStart(std::string_view text, std::size_t index) {
    const std::string_view rest = text.substr(index);
    if (rest.starts_with("://")) return 0;
    if (rest.starts_with("www.")) return 1;
    return rest.front() == '@' ? 2 : -1;
}

// True when a stand-in was put in.
bool defuseAutolinks(std::string& text) {
    std::string defused;
    std::size_t copied = 0;
    std::size_t scanned = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = start;
        while (end < text.size() && !isAutolinkSpace(text[end])) ++end;
        const std::size_t run = end - start;
        for (std::size_t index = start; index < end; ++index) {
            const int standIn = scanStart(text, index);
            if (standIn < 0) continue;
            if (scanned < autolinkScanBudget || run <= wordLength) {
                scanned += run;
                continue;
            }
            defused.append(text, copied, index - copied);
            defused += standInBytes[standIn];
            copied = index + 1;
        }
        start = end + 1;
    }
    if (copied == 0) return false;
    defused.append(text, copied);
    text = std::move(defused);
    return true;
}

// The text as the message has it: every stand-in back to the character it replaced.
QString withoutStandIns(QString text) {
    for (std::size_t index = 0; index < std::size(standIns); ++index) {
        text.replace(QChar(standIns[index]), QLatin1Char(standing[index]));
    }
    return text;
}

// What of a message reaches the parser, and whether that is less than all of it.
struct ReadableMarkdown {
    std::string text;
    bool cut = false;
    // Some characters reach the parser as stand-ins.
    bool defused = false;
};

// The parser's time grows with the square of some texts' length: runs without a space full of
// what starts an autolink, brackets of links and images outside code, and tables whose header has
// thousands of columns (every row gets that many cells). What reaches it is bounded so that it
// shows no less than the limits let a document show: the beginning of the message (up to the last
// line end in the second half of the limit, else the limit itself, stepping back off a split
// character), with tables cut to the columns shown and autolinks defused past a budget.
ReadableMarkdown readablePart(std::string_view markdown) {
    ReadableMarkdown readable;
    std::string_view part = markdown.substr(0, parsedLength(markdown));
    if (part.size() < markdown.size()) {
        if (const auto lineEnd = part.rfind('\n'); lineEnd != std::string_view::npos && lineEnd >= part.size() / 2) {
            part = part.substr(0, lineEnd + 1);
        } else {
            std::size_t end = part.size();
            while (end > 0 && (static_cast<unsigned char>(markdown[end]) & 0xC0) == 0x80) --end;
            part = part.substr(0, end);
        }
    }
    readable.cut = part.size() < markdown.size();
    readable.text.reserve(part.size());
    std::string_view previous;
    bool previousCopied = false;
    while (!part.empty()) {
        const std::size_t end = part.find('\n');
        const std::string_view withEnd = part.substr(0, end == std::string_view::npos ? part.size() : end + 1);
        part.remove_prefix(withEnd.size());
        const std::string_view line = withEnd.substr(0, end == std::string_view::npos ? withEnd.size() : end);
        const int cells = isTableDelimiterRow(line) ? tableCellCount(line) : 0;
        if (cells > limits::tableColumns && previousCopied && tableCellCount(previous) == cells) {
            // The header, already copied, and its delimiter row keep the columns shown; rows drop
            // the cells past them.
            readable.text.resize(readable.text.size() - previous.size() - 1);
            readable.text += firstTableCells(previous, limits::tableColumns);
            readable.text += '\n';
            readable.text += firstTableCells(line, limits::tableColumns);
            readable.text += '\n';
            readable.cut = true;
            previousCopied = false;
            continue;
        }
        readable.text += withEnd;
        previous = line;
        previousCopied = end != std::string_view::npos;
    }
    readable.defused = defuseAutolinks(readable.text);
    return readable;
}

// Only the syntax tree is used: no renderer runs, so the tag filter has nothing to filter and
// raw HTML reaches us as literal nodes.
class MarkdownTree {
public:
    explicit MarkdownTree(std::string_view markdown) {
        // The parser marks the characters its extensions react to in a table of its own globals
        // while it parses, and clears them at the end: two parses at once would spoil each other.
        static std::mutex parsing;
        const std::lock_guard<std::mutex> oneAtATime(parsing);
        cmark_gfm_core_extensions_ensure_registered();
        parser_ = cmark_parser_new(CMARK_OPT_DEFAULT);
        for (const char* name : {"table", "strikethrough", "autolink", "tasklist", "tagfilter"}) {
            if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name)) {
                cmark_parser_attach_syntax_extension(parser_, extension);
            }
        }
        cmark_parser_feed(parser_, markdown.data(), markdown.size());
        root_ = cmark_parser_finish(parser_);
    }
    ~MarkdownTree() {
        cmark_node_free(root_);
        cmark_parser_free(parser_);
    }
    MarkdownTree(const MarkdownTree&) = delete;
    MarkdownTree& operator=(const MarkdownTree&) = delete;

    cmark_node* root() const { return root_; }

private:
    cmark_parser* parser_ = nullptr;
    cmark_node* root_ = nullptr;
};

bool hasTypeName(cmark_node* node, const char* name) {
    const char* type = cmark_node_get_type_string(node);
    return type && std::strcmp(type, name) == 0;
}

QString literalOf(cmark_node* node) {
    const char* literal = cmark_node_get_literal(node);
    return literal ? QString::fromUtf8(literal) : QString();
}

bool isStyledSpan(cmark_node* node) {
    switch (cmark_node_get_type(node)) {
        case CMARK_NODE_EMPH:
        case CMARK_NODE_STRONG:
        case CMARK_NODE_LINK:
        case CMARK_NODE_CODE:
        case CMARK_NODE_IMAGE: return true;
        default: return hasTypeName(node, "strikethrough");
    }
}

bool hasTaskItem(cmark_node* list) {
    for (cmark_node* item = cmark_node_first_child(list); item; item = cmark_node_next(item)) {
        if (hasTypeName(item, "tasklist")) return true;
    }
    return false;
}

// An image that stands as a paragraph of its own.
bool isBlockImage(cmark_node* paragraph) {
    cmark_node* child = cmark_node_first_child(paragraph);
    return child && cmark_node_get_type(child) == CMARK_NODE_IMAGE && !cmark_node_next(child);
}

// The inline stand-in for an image: the shared "photo.badge.exclamationmark" symbol, drawn at
// twice the size for sharp text on dense screens.
QImage placeholderSymbol(const QColor& colour, int size) {
    QImage image(size * 2, size * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    Artwork::paint(painter, QStringLiteral("photo.badge.exclamationmark"), QRectF(0, 0, size, size), colour);
    return image;
}

QFont sized(QFont font, int pixelSize) {
    font.setPixelSize(std::max(1, pixelSize));
    return font;
}

// GitHub's link blue, the one colour of the Markdown look that the shared tokens do not carry.
QColor linkColour(const QPalette& palette) {
    return DesignTokens::appearance(palette) == Appearance::dark ? QColor(68, 147, 248) : QColor(9, 105, 218);
}

// Walks the tree once, in document order, appending to the end of the document.
class DocumentWriter {
public:
    DocumentWriter(QTextDocument& document, const MarkdownTheme& theme)
        : document_(document), theme_(theme), cursor_(&document) {
        QTextCharFormat base;
        base.setFont(sized(theme.body, theme.bodyPixelSize));
        base.setForeground(theme.text);
        formats_.push_back(base);
        document.setDefaultFont(base.font());
        document.addResource(QTextDocument::ImageResource, inlinePlaceholderName, theme.imageSymbol);
    }

    // `readable` is what of the message reached the parser.
    void write(cmark_node* root, const ReadableMarkdown& readable) {
        truncated_ = readable.cut;
        defused_ = readable.defused;
        // One edit: Qt lays the document out once at the end instead of after every insert.
        QTextCursor edit(&document_);
        edit.beginEditBlock();
        writeTree(root);
        finish();
        if (truncated_) writeTruncatedNotice();
        edit.endEditBlock();
    }

    // The text as written, one block per line, as one edit.
    void writeSource(const QString& text, bool cut) {
        truncated_ = cut;
        QTextCursor edit(&document_);
        edit.beginEditBlock();
        QTextBlockFormat line;
        for (qsizetype start = 0; start <= text.size() && !full_;) {
            qsizetype end = text.indexOf(QLatin1Char('\n'), start);
            if (end < 0) end = text.size();
            startBlock(line);
            insertText(text.mid(start, end - start - (end > start && text[end - 1] == QLatin1Char('\r') ? 1 : 0)));
            start = end + 1;
        }
        finish();
        if (truncated_) writeTruncatedNotice();
        edit.endEditBlock();
    }

private:
    void writeTree(cmark_node* root) {
        cmark_iter* iter = cmark_iter_new(root);
        cmark_event_type event;
        while (!full_ && (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
            cmark_node* node = cmark_iter_get_node(iter);
            if (event == CMARK_EVENT_ENTER) {
                enter(iter, node);
            } else {
                exit(node);
            }
        }
        cmark_iter_free(iter);
    }

    // No space below the last line: the bubble pads the text itself.
    void finish() {
        QTextBlockFormat format = cursor_.blockFormat();
        format.setBottomMargin(0);
        if (reuseBlock_ && cursor_.block().length() <= 1 && cursor_.block().previous().isValid()) {
            // The empty line a frame or table leaves behind it.
            format.setLineHeight(0, QTextBlockFormat::FixedHeight);
            QTextCharFormat tiny;
            tiny.setFont(sized(theme_.body, 1));
            cursor_.setBlockCharFormat(tiny);
        }
        cursor_.setBlockFormat(format);
    }

    // The last line, below everything else and outside any list, quote, frame or table.
    void writeTruncatedNotice() {
        cursor_ = document_.rootFrame()->lastCursorPosition();
        QTextCharFormat notice;
        QFont font = theme_.caption;
        font.setWeight(QFont::DemiBold);
        notice.setFont(font);
        notice.setForeground(theme_.notice);
        QTextBlockFormat block;
        // The empty line a frame or table leaves behind it takes the label.
        if (cursor_.block().length() <= 1) {
            cursor_.setBlockFormat(block);
            cursor_.setBlockCharFormat(notice);
        } else {
            block.setTopMargin(theme_.bodyPixelSize * 0.6);
            cursor_.insertBlock(block, notice);
        }
        cursor_.insertText(QStringLiteral("Truncated"), notice);
    }

    struct ListLevel {
        QTextListFormat format;
        QTextList* list = nullptr;
        // The number of the next item of an ordered list, written as its text: this Qt numbers
        // every list from 1.
        std::optional<int> nextNumber;
        char delimiter = '.';
        // Items in `list`.
        int items = 0;
    };

    void enter(cmark_iter* iter, cmark_node* node) {
        if (isStyledSpan(node) && ++spans_ > limits::styledSpans) return stopTruncated();
        if (hasTypeName(node, "table")) return enterTable(node);
        if (hasTypeName(node, "table_row") || hasTypeName(node, "table_header")) return enterRow(node);
        if (hasTypeName(node, "table_cell")) return enterCell();
        if (hasTypeName(node, "strikethrough")) return pushFormat([](QTextCharFormat& f) { f.setFontStrikeOut(true); });
        switch (cmark_node_get_type(node)) {
            case CMARK_NODE_PARAGRAPH:
                if (isBlockImage(node)) {
                    writeImagePlaceholder();
                    // The image's own text is its label; it is not shown.
                    cmark_iter_reset(iter, node, CMARK_EVENT_EXIT);
                    return;
                }
                return startBlock(paragraphFormat());
            case CMARK_NODE_HEADING: return enterHeading(node);
            case CMARK_NODE_BLOCK_QUOTE:
                ++quoteDepth_;
                return pushFormat([this](QTextCharFormat& f) { f.setForeground(theme_.secondary); });
            case CMARK_NODE_LIST: return enterList(node);
            case CMARK_NODE_ITEM: return enterItem(node);
            case CMARK_NODE_CODE_BLOCK: return writeCodeBlock(literal(node));
            case CMARK_NODE_HTML_BLOCK: return writeLiteralBlock(literal(node));
            case CMARK_NODE_THEMATIC_BREAK: return writeRule();
            case CMARK_NODE_TEXT:
            case CMARK_NODE_HTML_INLINE: return insertText(literal(node));
            case CMARK_NODE_SOFTBREAK: return insertText(QStringLiteral(" "));
            case CMARK_NODE_LINEBREAK: return insertText(QString(QChar::LineSeparator));
            case CMARK_NODE_CODE: return writeInlineCode(literal(node));
            case CMARK_NODE_EMPH: return pushFormat([](QTextCharFormat& f) { f.setFontItalic(true); });
            case CMARK_NODE_STRONG: return pushFormat([](QTextCharFormat& f) { f.setFontWeight(QFont::DemiBold); });
            case CMARK_NODE_LINK: return enterLink(node);
            case CMARK_NODE_IMAGE:
                insertInlinePlaceholder(theme_.bodyPixelSize);
                cmark_iter_reset(iter, node, CMARK_EVENT_EXIT);
                return;
            default: return;
        }
    }

    void exit(cmark_node* node) {
        if (hasTypeName(node, "table")) {
            table_ = nullptr;
            popFormat();
            return leaveFrame();
        }
        if (hasTypeName(node, "strikethrough")) return popFormat();
        switch (cmark_node_get_type(node)) {
            case CMARK_NODE_HEADING:
            case CMARK_NODE_EMPH:
            case CMARK_NODE_STRONG: return popFormat();
            case CMARK_NODE_LINK: return popFormat();
            case CMARK_NODE_BLOCK_QUOTE:
                --quoteDepth_;
                return popFormat();
            case CMARK_NODE_ITEM: return writePendingMarker();
            case CMARK_NODE_LIST: lists_.pop_back(); return;
            default: return;
        }
    }

    // ---- Blocks ----

    QTextBlockFormat paragraphFormat() const {
        QTextBlockFormat format;
        format.setBottomMargin(theme_.bodyPixelSize * 0.6);
        format.setLeftMargin(shownDepth(quoteDepth_) * 14.0);
        format.setIndent(shownDepth(static_cast<int>(lists_.size())));
        return format;
    }

    static int shownDepth(int depth) { return std::min(depth, deepestIndentation); }

    // The left margin of a frame or table: its quotes' and lists' indentation.
    qreal blockIndentation() const {
        return shownDepth(quoteDepth_) * 14.0 + shownDepth(static_cast<int>(lists_.size())) * 40.0;
    }

    // Starts a block at the end of the document; the first block, and the one a frame or table
    // leaves behind it, are reused rather than followed by another.
    void startBlock(const QTextBlockFormat& format) {
        if (!budget_.admitBlock(false)) return stopTruncated();
        if (reuseBlock_) {
            cursor_.setBlockFormat(format);
            cursor_.setBlockCharFormat(formats_.back());
            reuseBlock_ = false;
        } else {
            cursor_.insertBlock(format, formats_.back());
        }
        if (pendingItem_) {
            attachToList();
        }
    }

    void attachToList() {
        pendingItem_ = false;
        ListLevel& level = lists_.back();
        if (level.list && level.items < listItemsPerQtList) {
            level.list->add(cursor_.block());
        } else {
            level.list = cursor_.createList(level.format);
            level.items = 0;
        }
        ++level.items;
        QString marker;
        if (level.nextNumber) {
            marker += QString::number((*level.nextNumber)++) + QLatin1Char(level.delimiter) + QLatin1Char(' ');
        }
        if (pendingTask_) {
            marker += *pendingTask_ ? QStringLiteral("\u2611 ") : QStringLiteral("\u2610 ");
            pendingTask_.reset();
        }
        // A marker written as text hangs before the item's lines, so a wrapped line starts under
        // the item's text rather than under its number.
        const qreal hang = QFontMetricsF(formats_.back().font()).horizontalAdvance(marker);
        QTextBlockFormat format = cursor_.blockFormat();
        format.setIndent(0);
        format.setLeftMargin(format.leftMargin() + hang);
        format.setTextIndent(-hang);
        cursor_.setBlockFormat(format);
        if (!marker.isEmpty()) insertText(marker);
    }

    // An item whose first child is not a paragraph (a code block, a table, a nested list, or
    // nothing at all) gets a line of its own for its marker, so the item stays in its list and
    // nothing after the list is taken for one.
    void writePendingMarker() {
        if (pendingItem_ && !full_) startBlock(paragraphFormat());
    }

    void enterHeading(cmark_node* node) {
        static constexpr double scale[] = {2.0, 1.5, 1.25, 1.0, 0.875, 0.85};
        const int level = std::clamp(cmark_node_get_heading_level(node), 1, 6);
        QTextBlockFormat format = paragraphFormat();
        format.setTopMargin(theme_.bodyPixelSize * 0.5);
        format.setHeadingLevel(level);
        pushFormat([&](QTextCharFormat& f) {
            QFont font = f.font();
            font.setPixelSize(static_cast<int>(theme_.bodyPixelSize * scale[level - 1] + 0.5));
            font.setWeight(QFont::DemiBold);
            f.setFont(font);
        });
        startBlock(format);
    }

    void enterList(cmark_node* node) {
        writePendingMarker();
        ListLevel level;
        const bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
        static constexpr QTextListFormat::Style bullets[] = {QTextListFormat::ListDisc, QTextListFormat::ListCircle,
                                                             QTextListFormat::ListSquare};
        // A list of tasks shows its check boxes in place of bullets, as GitHub does.
        // A list of numbers or of tasks writes its markers as text, in place of Qt's.
        const bool textMarkers = ordered || hasTaskItem(node);
        level.format.setStyle(textMarkers ? QTextListFormat::ListStyleUndefined : bullets[lists_.size() % 3]);
        level.format.setIndent(shownDepth(static_cast<int>(lists_.size()) + 1));
        if (ordered) {
            level.nextNumber = cmark_node_get_list_start(node);
            level.delimiter = cmark_node_get_list_delim(node) == CMARK_PAREN_DELIM ? ')' : '.';
        }
        lists_.push_back(level);
    }

    void enterItem(cmark_node* node) {
        pendingItem_ = true;
        if (hasTypeName(node, "tasklist")) {
            pendingTask_ = cmark_gfm_extensions_get_tasklist_item_checked(node);
        }
    }

    // Code is shown verbatim in a shaded frame, in the monospaced face at 0.85 of the body size,
    // wrapped at the frame's edge rather than widening the bubble. It reads left to right
    // whatever its first letters: a comment in Hebrew does not turn the code around.
    void writeCodeBlock(QString code) {
        if (code.endsWith(QLatin1Char('\n'))) code.chop(1);
        writePendingMarker();
        if (!enterFrame(shadedFrame(theme_.codeBackground, 12))) return;
        QTextCharFormat format = formats_.back();
        format.setFont(sized(theme_.monospaced, codePixelSize()));
        format.setFontStrikeOut(false);
        QTextBlockFormat block;
        block.setLineHeight(125, QTextBlockFormat::ProportionalHeight);
        block.setLayoutDirection(Qt::LeftToRight);
        cursor_.setBlockFormat(block);
        cursor_.setBlockCharFormat(format);
        insertLimited(code.replace(QLatin1Char('\n'), QChar::LineSeparator), format, limits::unbrokenRunInCode);
        leaveFrame();
    }

    void writeLiteralBlock(QString html) {
        if (html.endsWith(QLatin1Char('\n'))) html.chop(1);
        startBlock(paragraphFormat());
        insertText(html.replace(QLatin1Char('\n'), QChar::LineSeparator));
    }

    void writeRule() {
        QTextBlockFormat format = paragraphFormat();
        format.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
        format.setProperty(QTextFormat::BackgroundBrush, QBrush(theme_.hairline));
        startBlock(format);
    }

    void writeImagePlaceholder() {
        if (!enterFrame(shadedFrame(DesignTokens::withOpacity(theme_.secondary, 0.08), 8))) return;
        QTextCharFormat format = formats_.back();
        format.setFont(theme_.caption);
        format.setForeground(theme_.secondary);
        cursor_.setBlockCharFormat(format);
        if (pendingItem_) attachToList();
        // The symbol as tall as the caption's line, so the frame pads it evenly.
        insertInlinePlaceholder(QFontMetrics(format.font()).height());
        cursor_.insertText(QStringLiteral(" ") + QString::fromUtf8(omittedImageText), format);
        leaveFrame();
    }

    // A block set off by its fill, indented like the paragraphs around it.
    QTextFrameFormat shadedFrame(const QColor& fill, qreal padding) const {
        QTextFrameFormat frame;
        frame.setBackground(fill);
        frame.setPadding(padding);
        frame.setBorder(0);
        frame.setLeftMargin(blockIndentation());
        frame.setBottomMargin(theme_.bodyPixelSize * 0.6);
        return frame;
    }

    // The space a frame or table keeps from the text block above it: the layout leaves out that
    // block's own bottom margin. Behind another frame or table, whose bottom margin holds, none.
    qreal gapAbove() const { return reuseBlock_ ? 0 : theme_.bodyPixelSize * 0.6; }

    // False, with the document ended, when no further block fits.
    bool enterFrame(QTextFrameFormat format) {
        if (!budget_.admitBlock(true)) {
            stopTruncated();
            return false;
        }
        format.setTopMargin(gapAbove());
        if (reuseBlock_ && cursor_.block().length() <= 1 && cursor_.block().previous().isValid() == false) {
            // The document's first block stays as an empty line above the frame; hide it.
            QTextBlockFormat none;
            none.setLineHeight(0, QTextBlockFormat::FixedHeight);
            cursor_.setBlockFormat(none);
        }
        cursor_.insertFrame(format);
        reuseBlock_ = false;
        return true;
    }

    void leaveFrame() {
        cursor_ = document_.rootFrame()->lastCursorPosition();
        reuseBlock_ = true;
    }

    // ---- Tables ----

    void enterTable(cmark_node* node) {
        writePendingMarker();
        if (full_) return;
        if (!budget_.admitBlock(true)) return stopTruncated();
        int rows = 0;
        for (cmark_node* row = cmark_node_first_child(node); row; row = cmark_node_next(row)) ++rows;
        const int allColumns = std::max<int>(1, cmark_gfm_extensions_get_table_columns(node));
        const int columns = std::min(allColumns, limits::tableColumns);
        if (columns < allColumns) truncated_ = true;
        alignments_.assign(columns, Qt::AlignLeft);
        if (const uint8_t* marks = cmark_gfm_extensions_get_table_alignments(node)) {
            for (int column = 0; column < columns; ++column) {
                alignments_[column] = marks[column] == 'c' ? Qt::AlignHCenter : marks[column] == 'r' ? Qt::AlignRight : Qt::AlignLeft;
            }
        }
        QTextTableFormat format;
        format.setBorder(1);
        format.setBorderBrush(theme_.hairline);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        format.setBorderCollapse(true);
        format.setCellPadding(6);
        format.setCellSpacing(0);
        format.setLeftMargin(blockIndentation());
        format.setBottomMargin(theme_.bodyPixelSize * 0.6);
        format.setTopMargin(gapAbove());
        if (reuseBlock_ && !cursor_.block().previous().isValid()) {
            QTextBlockFormat none;
            none.setLineHeight(0, QTextBlockFormat::FixedHeight);
            cursor_.setBlockFormat(none);
        }
        tableRowsShown_ = std::max(1, std::min(rows, limits::tableCells / columns));
        table_ = cursor_.insertTable(tableRowsShown_, columns, format);
        reuseBlock_ = false;
        // The top of the stack is the cell's format, replaced at every cell.
        pushFormat([](QTextCharFormat&) {});
        row_ = -1;
    }

    void enterRow(cmark_node* node) {
        if (++row_ >= tableRowsShown_) return stopTruncated();
        column_ = -1;
        header_ = hasTypeName(node, "table_header") || cmark_gfm_extensions_get_table_row_is_header(node);
    }

    void enterCell() {
        ++column_;
        if (!table_ || row_ >= table_->rows() || column_ >= table_->columns()) return;
        QTextTableCell cell = table_->cellAt(row_, column_);
        cursor_ = cell.firstCursorPosition();
        budget_.admitBlock(false);
        QTextBlockFormat block;
        block.setAlignment(alignments_[column_]);
        cursor_.setBlockFormat(block);
        QTextCharFormat format = formats_[formats_.size() - 2];
        if (header_) format.setFontWeight(QFont::DemiBold);
        formats_.back() = format;
    }

    // ---- Inlines ----

    template <typename Change>
    void pushFormat(Change change) {
        QTextCharFormat format = formats_.back();
        change(format);
        formats_.push_back(format);
    }

    void popFormat() {
        if (formats_.size() > 1) formats_.pop_back();
    }

    void insertText(const QString& text) { insertLimited(text, formats_.back(), limits::unbrokenRun); }

    // Inserts what fits within the limits; where the text does not fit, its beginning, and the
    // document ends there.
    void insertLimited(const QString& text, const QTextCharFormat& format, qsizetype unbrokenRun) {
        if (full_) return;
        const qsizetype length = budget_.admitText(text, unbrokenRun);
        cursor_.insertText(length == text.size() ? text : text.left(length), format);
        if (length < text.size()) stopTruncated();
    }

    // A text of the tree as the message has it.
    QString shown(QString text) const { return defused_ ? withoutStandIns(std::move(text)) : text; }
    QString literal(cmark_node* node) const { return shown(literalOf(node)); }

    void stopTruncated() {
        truncated_ = true;
        full_ = true;
    }

    int codePixelSize() const {
        const int size = formats_.back().font().pixelSize();
        return static_cast<int>((size > 0 ? size : theme_.bodyPixelSize) * 0.85 + 0.5);
    }

    void writeInlineCode(const QString& code) {
        QTextCharFormat format = formats_.back();
        format.setFont(sized(theme_.monospaced, codePixelSize()));
        format.setFontItalic(formats_.back().fontItalic());
        format.setFontStrikeOut(formats_.back().fontStrikeOut());
        format.setBackground(theme_.codeBackground);
        insertLimited(code, format, limits::unbrokenRun);
    }

    void enterLink(cmark_node* node) {
        const QString address = shown(QString::fromUtf8(cmark_node_get_url(node) ? cmark_node_get_url(node) : ""));
        pushFormat([&](QTextCharFormat& f) {
            f.setAnchor(true);
            f.setAnchorHref(address);
            f.setForeground(theme_.link);
            f.setFontUnderline(true);
        });
    }

    void insertInlinePlaceholder(int size) {
        QTextImageFormat image;
        image.setName(inlinePlaceholderName.toString());
        image.setWidth(size);
        image.setHeight(size);
        image.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        cursor_.insertImage(image);
    }

    QTextDocument& document_;
    const MarkdownTheme& theme_;
    QTextCursor cursor_;
    bool reuseBlock_ = true;
    std::vector<QTextCharFormat> formats_;
    std::vector<ListLevel> lists_;
    bool pendingItem_ = false;
    std::optional<bool> pendingTask_;
    int quoteDepth_ = 0;
    QTextTable* table_ = nullptr;
    int row_ = -1;
    int column_ = -1;
    bool header_ = false;
    int tableRowsShown_ = 0;
    std::vector<Qt::Alignment> alignments_;
    ShownBudget budget_;
    int spans_ = 0;
    bool truncated_ = false;
    bool defused_ = false;
    // Set when the limits are reached: nothing more is written.
    bool full_ = false;
};

std::unique_ptr<QTextDocument> newDocument() {
    auto document = std::make_unique<ClosedTextDocument>();
    document->setDocumentMargin(0);
    document->setUndoRedoEnabled(false);
    return document;
}

// The first bytes that can hold the characters shown; a character split at the end shows as a
// replacement character past what is shown.
QString shownPrefix(std::string_view text, bool& cut) {
    const std::size_t bytes = std::min(text.size(), static_cast<std::size_t>(limits::characters) * 4);
    cut = bytes < text.size();
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(bytes));
}

}  // namespace

QVariant ClosedTextDocument::loadResource(int, const QUrl&) { return {}; }

// The agent's bubble takes the primary text colour and the user's the label token; on this
// desktop both are the palette's text colour, so the two themes differ only by the bubble's fill.
MarkdownTheme MarkdownTheme::forBubble(const QPalette& palette, [[maybe_unused]] bool usesUserBubbleColors) {
    MarkdownTheme theme;
    theme.text = DesignTokens::label(palette);
    theme.secondary = DesignTokens::secondaryLabel(palette);
    theme.link = linkColour(palette);
    theme.codeBackground = DesignTokens::withOpacity(DesignTokens::label(palette), 0.06);
    theme.hairline = DesignTokens::hairline(palette);
    theme.notice = DesignTokens::orange(palette);
    theme.body = DesignFonts::system(theme.bodyPixelSize);
    theme.monospaced = DesignFonts::monospaced(theme.bodyPixelSize);
    theme.caption = DesignFonts::caption();
    theme.imageSymbol = placeholderSymbol(theme.secondary, theme.bodyPixelSize);
    return theme;
}

struct ParsedMarkdown::Tree {
    explicit Tree(std::string_view markdown) : readable(readablePart(markdown)), tree(readable.text) {}
    const ReadableMarkdown readable;
    const MarkdownTree tree;
};

ParsedMarkdown::ParsedMarkdown(std::string_view markdown) : tree_(std::make_unique<Tree>(markdown)) {}

ParsedMarkdown::~ParsedMarkdown() = default;

std::unique_ptr<QTextDocument> ParsedMarkdown::document(const MarkdownTheme& theme) const {
    auto document = newDocument();
    DocumentWriter(*document, theme).write(tree_->tree.root(), tree_->readable);
    return document;
}

std::unique_ptr<QTextDocument> buildMarkdownDocument(std::string_view markdown, const MarkdownTheme& theme) {
    return ParsedMarkdown(markdown).document(theme);
}

std::unique_ptr<QTextDocument> buildMarkdownSourceDocument(std::string_view markdown, const MarkdownTheme& theme) {
    auto document = newDocument();
    bool cut = false;
    const QString text = shownPrefix(markdown, cut);
    DocumentWriter(*document, theme).writeSource(text, cut);
    return document;
}

// The lines that fit, set as the document's plain text in one go.
PlainDocument buildPlainDocument(std::string_view text, const QFont& font) {
    PlainDocument plain{newDocument()};
    QTextDocument& document = *plain.document;
    document.setDefaultFont(font);
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Code and tool text read left to right, whatever script their lines start with.
    option.setTextDirection(Qt::LeftToRight);
    document.setDefaultTextOption(option);
    bool cut = false;
    const QString prefix = shownPrefix(text, cut);
    ShownBudget budget;
    qsizetype end = 0;
    bool shortened = false;
    for (qsizetype start = 0; start <= prefix.size();) {
        qsizetype lineEnd = prefix.indexOf(QLatin1Char('\n'), start);
        if (lineEnd < 0) lineEnd = prefix.size();
        if (!budget.admitBlock(false)) {
            shortened = true;
            break;
        }
        const qsizetype fits = budget.admitText(QStringView(prefix).mid(start, lineEnd - start), limits::unbrokenRunInCode);
        end = start + fits;
        if (fits < lineEnd - start) {
            shortened = true;
            break;
        }
        start = lineEnd + 1;
    }
    plain.truncated = cut || shortened;
    document.setPlainText(shortened ? prefix.left(end) : prefix);
    return plain;
}

bool isOpenableLink(const QUrl& url) {
    if (!url.isValid() || url.isRelative()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return !url.host().isEmpty();
    return scheme == QLatin1String("mailto") && !url.path().isEmpty();
}

}  // namespace vellowstrand
