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
#include <optional>
#include <vector>

#include "ui/Artwork.hpp"
#include "ui/DesignFonts.hpp"
#include "ui/DesignTokens.hpp"

namespace vellowstrand {
namespace {

const QUrl inlinePlaceholderName(QStringLiteral("vellowstrand-placeholder:photo"));

// Only the syntax tree is used: no renderer runs, so the tag filter has nothing to filter and
// raw HTML reaches us as literal nodes.
class MarkdownTree {
public:
    explicit MarkdownTree(std::string_view markdown) {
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
        base.setFont(DesignFonts::system(theme.bodyPixelSize));
        base.setForeground(theme.text);
        formats_.push_back(base);
        document.setDefaultFont(base.font());
        document.addResource(QTextDocument::ImageResource, inlinePlaceholderName,
                             placeholderSymbol(theme.secondary, theme.bodyPixelSize));
    }

    void write(cmark_node* root) {
        cmark_iter* iter = cmark_iter_new(root);
        cmark_event_type event;
        while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
            cmark_node* node = cmark_iter_get_node(iter);
            if (event == CMARK_EVENT_ENTER) {
                enter(iter, node);
            } else {
                exit(node);
            }
        }
        cmark_iter_free(iter);
        finish();
    }

private:
    // No space below the last line: the bubble pads the text itself.
    void finish() {
        QTextBlockFormat format = cursor_.blockFormat();
        format.setBottomMargin(0);
        if (reuseBlock_ && cursor_.block().length() <= 1 && cursor_.block().previous().isValid()) {
            // The empty line a frame or table leaves behind it.
            format.setLineHeight(0, QTextBlockFormat::FixedHeight);
            QTextCharFormat tiny;
            tiny.setFont(DesignFonts::system(1));
            cursor_.setBlockCharFormat(tiny);
        }
        cursor_.setBlockFormat(format);
    }

    struct ListLevel {
        QTextListFormat format;
        QTextList* list = nullptr;
    };

    void enter(cmark_iter* iter, cmark_node* node) {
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
            case CMARK_NODE_CODE_BLOCK: return writeCodeBlock(literalOf(node));
            case CMARK_NODE_HTML_BLOCK: return writeLiteralBlock(literalOf(node));
            case CMARK_NODE_THEMATIC_BREAK: return writeRule();
            case CMARK_NODE_TEXT:
            case CMARK_NODE_HTML_INLINE: return insertText(literalOf(node));
            case CMARK_NODE_SOFTBREAK: return insertText(QStringLiteral(" "));
            case CMARK_NODE_LINEBREAK: return insertText(QString(QChar::LineSeparator));
            case CMARK_NODE_CODE: return writeInlineCode(literalOf(node));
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
        format.setLeftMargin(quoteDepth_ * 14.0);
        format.setIndent(static_cast<int>(lists_.size()));
        return format;
    }

    // Starts a block at the end of the document; the first block, and the one a frame or table
    // leaves behind it, are reused rather than followed by another.
    void startBlock(const QTextBlockFormat& format) {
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
        if (level.list) {
            level.list->add(cursor_.block());
        } else {
            level.list = cursor_.createList(level.format);
        }
        QTextBlockFormat format = cursor_.blockFormat();
        format.setIndent(0);
        cursor_.setBlockFormat(format);
        if (pendingTask_) {
            insertText(*pendingTask_ ? QStringLiteral("\u2611 ") : QStringLiteral("\u2610 "));
            pendingTask_.reset();
        }
    }

    // An item whose first child is not a paragraph (a code block, a table, a nested list, or
    // nothing at all) gets a line of its own for its marker, so the item stays in its list and
    // nothing after the list is taken for one.
    void writePendingMarker() {
        if (pendingItem_) startBlock(paragraphFormat());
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
        const QTextListFormat::Style bullet = hasTaskItem(node) ? QTextListFormat::ListStyleUndefined : bullets[lists_.size() % 3];
        level.format.setStyle(ordered ? QTextListFormat::ListDecimal : bullet);
        // This Qt numbers every list from 1: a list's own start number is not kept.
        level.format.setIndent(static_cast<int>(lists_.size()) + 1);
        lists_.push_back(level);
    }

    void enterItem(cmark_node* node) {
        pendingItem_ = true;
        if (hasTypeName(node, "tasklist")) {
            pendingTask_ = cmark_gfm_extensions_get_tasklist_item_checked(node);
        }
    }

    // Code is shown verbatim in a shaded frame, in the monospaced face at 0.85 of the body size,
    // wrapped at the frame's edge rather than widening the bubble.
    void writeCodeBlock(QString code) {
        if (code.endsWith(QLatin1Char('\n'))) code.chop(1);
        writePendingMarker();
        enterFrame(shadedFrame(theme_.codeBackground, 12));
        QTextCharFormat format = formats_.back();
        format.setFont(DesignFonts::monospaced(codePixelSize()));
        format.setFontStrikeOut(false);
        QTextBlockFormat block;
        block.setLineHeight(125, QTextBlockFormat::ProportionalHeight);
        cursor_.setBlockFormat(block);
        cursor_.setBlockCharFormat(format);
        cursor_.insertText(code.replace(QLatin1Char('\n'), QChar::LineSeparator), format);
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
        enterFrame(shadedFrame(DesignTokens::withOpacity(theme_.secondary, 0.08), 8));
        QTextCharFormat format = formats_.back();
        format.setFont(DesignFonts::caption());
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
        frame.setLeftMargin(quoteDepth_ * 14.0 + lists_.size() * 40.0);
        frame.setBottomMargin(theme_.bodyPixelSize * 0.6);
        return frame;
    }

    // The space a frame or table keeps from the text block above it: the layout leaves out that
    // block's own bottom margin. Behind another frame or table, whose bottom margin holds, none.
    qreal gapAbove() const { return reuseBlock_ ? 0 : theme_.bodyPixelSize * 0.6; }

    void enterFrame(QTextFrameFormat format) {
        format.setTopMargin(gapAbove());
        if (reuseBlock_ && cursor_.block().length() <= 1 && cursor_.block().previous().isValid() == false) {
            // The document's first block stays as an empty line above the frame; hide it.
            QTextBlockFormat none;
            none.setLineHeight(0, QTextBlockFormat::FixedHeight);
            cursor_.setBlockFormat(none);
        }
        cursor_.insertFrame(format);
        reuseBlock_ = false;
    }

    void leaveFrame() {
        cursor_ = document_.rootFrame()->lastCursorPosition();
        reuseBlock_ = true;
    }

    // ---- Tables ----

    void enterTable(cmark_node* node) {
        writePendingMarker();
        int rows = 0;
        for (cmark_node* row = cmark_node_first_child(node); row; row = cmark_node_next(row)) ++rows;
        const int columns = std::max<int>(1, cmark_gfm_extensions_get_table_columns(node));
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
        format.setLeftMargin(quoteDepth_ * 14.0 + lists_.size() * 40.0);
        format.setBottomMargin(theme_.bodyPixelSize * 0.6);
        format.setTopMargin(gapAbove());
        if (reuseBlock_ && !cursor_.block().previous().isValid()) {
            QTextBlockFormat none;
            none.setLineHeight(0, QTextBlockFormat::FixedHeight);
            cursor_.setBlockFormat(none);
        }
        table_ = cursor_.insertTable(std::max(rows, 1), columns, format);
        reuseBlock_ = false;
        // The top of the stack is the cell's format, replaced at every cell.
        pushFormat([](QTextCharFormat&) {});
        row_ = -1;
    }

    void enterRow(cmark_node* node) {
        ++row_;
        column_ = -1;
        header_ = hasTypeName(node, "table_header") || cmark_gfm_extensions_get_table_row_is_header(node);
    }

    void enterCell() {
        ++column_;
        if (!table_ || row_ >= table_->rows() || column_ >= table_->columns()) return;
        QTextTableCell cell = table_->cellAt(row_, column_);
        cursor_ = cell.firstCursorPosition();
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

    void insertText(const QString& text) { cursor_.insertText(text, formats_.back()); }

    int codePixelSize() const {
        const int size = formats_.back().font().pixelSize();
        return static_cast<int>((size > 0 ? size : theme_.bodyPixelSize) * 0.85 + 0.5);
    }

    void writeInlineCode(const QString& code) {
        QTextCharFormat format = formats_.back();
        format.setFont(DesignFonts::monospaced(codePixelSize()));
        format.setFontItalic(formats_.back().fontItalic());
        format.setFontStrikeOut(formats_.back().fontStrikeOut());
        format.setBackground(theme_.codeBackground);
        cursor_.insertText(code, format);
    }

    void enterLink(cmark_node* node) {
        const QString address = QString::fromUtf8(cmark_node_get_url(node) ? cmark_node_get_url(node) : "");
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
    std::vector<Qt::Alignment> alignments_;
};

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
    return theme;
}

std::unique_ptr<QTextDocument> buildMarkdownDocument(std::string_view markdown, const MarkdownTheme& theme) {
    auto document = std::make_unique<ClosedTextDocument>();
    document->setDocumentMargin(0);
    document->setUndoRedoEnabled(false);
    const MarkdownTree tree(markdown);
    DocumentWriter(*document, theme).write(tree.root());
    return document;
}

std::unique_ptr<QTextDocument> buildPlainDocument(std::string_view text, const QFont& font) {
    auto document = std::make_unique<ClosedTextDocument>();
    document->setDocumentMargin(0);
    document->setUndoRedoEnabled(false);
    document->setDefaultFont(font);
    QTextOption option = document->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document->setDefaultTextOption(option);
    document->setPlainText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    return document;
}

bool isOpenableLink(const QUrl& url) {
    if (!url.isValid() || url.isRelative()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return !url.host().isEmpty();
    return scheme == QLatin1String("mailto") && !url.path().isEmpty();
}

}  // namespace vellowstrand
