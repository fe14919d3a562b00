#include "views/ToolActivityFooter.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <memory>

#include "ui/Artwork.hpp"
#include "ui/CardBorder.hpp"
#include "ui/DesignFonts.hpp"
#include "ui/DesignTokens.hpp"
#include "ui/SymbolImage.hpp"
#include "views/BusyIndicator.hpp"
#include "views/MarkdownDocument.hpp"
#include "views/PlainLabel.hpp"
#include "views/TextDocumentView.hpp"
#include "views/TranscriptViewState.hpp"

namespace vellowstrand {
namespace {

// A tool's name is shown as written: an "&" in it is no keyboard shortcut.
void setLiteralText(QAbstractButton& button, const QString& text) {
    button.setText(text);
    button.setShortcut(QKeySequence());
}

// A capsule button: symbol, title and a chevron that turns when the chip is selected.
class ToolChip : public QAbstractButton {
public:
    ToolChip(QString symbol, const QString& title, bool red, bool selected, QWidget* parent)
        : QAbstractButton(parent), symbol_(std::move(symbol)), red_(red) {
        setLiteralText(*this, title);
        setCheckable(true);
        setChecked(selected);
        setCursor(Qt::PointingHandCursor);
        setFont(DesignFonts::caption2(QFont::DemiBold));
        setAccessibleName(title + (selected ? QStringLiteral(", expanded") : QStringLiteral(", collapsed")));
    }

    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {9 + 11 + 4 + metrics.horizontalAdvance(text()) + 4 + 8 + 9, 5 + std::max(metrics.height(), 11) + 5};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor tint = red_ ? DesignTokens::red(palette()) : DesignTokens::secondaryLabel(palette());
        const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = shape.height() / 2;
        QPainterPath capsule;
        capsule.addRoundedRect(shape, radius, radius);
        painter.fillPath(capsule, isChecked() ? DesignTokens::withOpacity(tint, 0.16)
                                              : DesignTokens::withOpacity(DesignTokens::label(palette()), 0.055));
        painter.setPen(QPen(isChecked() ? DesignTokens::withOpacity(tint, 0.35) : DesignTokens::hairline(palette()), 1));
        painter.drawPath(capsule);
        const QFontMetrics metrics(font());
        qreal x = 9;
        const qreal middle = height() / 2.0;
        Artwork::paint(painter, symbol_, QRectF(x, middle - 5.5, 11, 11), tint);
        x += 11 + 4;
        painter.setPen(tint);
        painter.setFont(font());
        painter.drawText(QRectF(x, 0, metrics.horizontalAdvance(text()) + 1, height()), Qt::AlignVCenter, text());
        x += metrics.horizontalAdvance(text()) + 4;
        painter.translate(x + 4, middle);
        if (isChecked()) painter.rotate(90);
        Artwork::paint(painter, QStringLiteral("chevron.right"), QRectF(-4, -4, 8, 8), tint);
    }

private:
    QString symbol_;
    bool red_;
};

// The whole row is the button: chevron, tool name, and the status at the trailing edge.
class DisclosureHeader : public QAbstractButton {
public:
    DisclosureHeader(const ToolInvocation& invocation, bool expanded, QWidget* parent)
        : QAbstractButton(parent), status_(invocationStatus(invocation)), expanded_(expanded) {
        setLiteralText(*this, QString::fromStdString(invocation.toolName));
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(text());
    }

    static QFont nameFont() { return DesignFonts::monospaced(DesignFonts::captionPixelSize, QFont::DemiBold); }
    static QFont statusFont() { return DesignFonts::caption2(QFont::Medium); }

    QSize sizeHint() const override { return {200, QFontMetrics(nameFont()).height() + 2}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal middle = height() / 2.0;
        const QColor secondary = DesignTokens::secondaryLabel(palette());
        painter.save();
        painter.translate(5, middle);
        if (expanded_) painter.rotate(90);
        Artwork::paint(painter, QStringLiteral("chevron.right"), QRectF(-5, -5, 10, 10), secondary);
        painter.restore();

        const QColor statusColour = status_ == InvocationStatus::failed ? DesignTokens::red(palette()) : secondary;
        const QString status = QString::fromUtf8(statusText(status_));
        const int statusWidth = QFontMetrics(statusFont()).horizontalAdvance(status);
        const qreal statusX = width() - statusWidth;
        Artwork::paint(painter, QString::fromUtf8(statusSymbolName(status_)), QRectF(statusX - 15, middle - 5.5, 11, 11),
                       statusColour);
        painter.setFont(statusFont());
        painter.setPen(statusColour);
        painter.drawText(QRectF(statusX, 0, statusWidth + 1, height()), Qt::AlignVCenter, status);

        painter.setFont(nameFont());
        painter.setPen(DesignTokens::label(palette()));
        const QRectF nameRect(17, 0, std::max(0.0, statusX - 17 - 15 - 8), height());
        painter.drawText(nameRect, Qt::AlignVCenter,
                         QFontMetrics(nameFont()).elidedText(text(), Qt::ElideRight, static_cast<int>(nameRect.width())));
    }

private:
    InvocationStatus status_;
    bool expanded_;
};

// The box of one invocation: a faint fill inside the card border, red when the invocation failed.
// Colours are taken when it paints, so a switch between light and dark shows at once.
class InvocationBox : public QWidget {
public:
    InvocationBox(bool failed, QWidget* parent) : QWidget(parent), failed_(failed) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        QPainterPath shape;
        shape.addRoundedRect(box, 4, 4);
        painter.fillPath(shape, DesignTokens::withOpacity(DesignTokens::label(palette()), 0.035));
        if (failed_) {
            paintCardBorder(painter, box, DesignTokens::withOpacity(DesignTokens::red(palette()), 0.25));
        } else {
            paintCardBorder(painter, box, palette());
        }
    }

private:
    bool failed_;
};

// "Input", "Result" or "Error" with its "Truncated" badge, over the block's text verbatim: the
// text as stored, or its beginning when it is too long to show whole.
QWidget* blockDetail(const QString& title, const PreviewBlock& block, bool isError, QWidget* parent) {
    const std::string stored = block.type == ContentBlockType::toolCall ? withUnescapedSlashes(block.content) : block.content;
    PlainDocument shown = buildPlainDocument(stored, DesignFonts::monospaced(DesignFonts::captionPixelSize));
    auto* detail = new QWidget(parent);
    auto* column = new QVBoxLayout(detail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    const DesignTokens::PaletteColor titleColour = isError ? DesignTokens::red : DesignTokens::secondaryLabel;
    titleRow->addWidget(makePlainLabel(title, DesignFonts::caption2(QFont::DemiBold), titleColour, detail));
    if (block.truncated || shown.truncated) {
        titleRow->addWidget(makePlainLabel(QStringLiteral("Truncated"), DesignFonts::caption2(), DesignTokens::orange, detail));
    }
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    auto* text = new TextDocumentView(std::move(shown.document), detail);
    text->setWholeText([whole = std::make_shared<const std::string>(stored)] { return QString::fromStdString(*whole); });
    QPalette palette = text->palette();
    palette.setColor(QPalette::Text, isError ? DesignTokens::red(palette) : DesignTokens::label(palette));
    text->setPalette(palette);
    column->addWidget(text);
    return detail;
}

QWidget* disclosure(const std::string& itemID, const ToolInvocation& invocation, TranscriptViewState& state,
                    QWidget* parent) {
    const DisclosureState shown = state.disclosure(itemID, invocation.id);
    auto* box = new InvocationBox(invocation.failed(), parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(9, 9, 9, 9);
    column->setSpacing(8);
    auto* header = new DisclosureHeader(invocation, shown.isExpanded, box);
    QObject::connect(header, &QAbstractButton::clicked, box,
                     [&state, itemID, invocation] { state.toggleDisclosure(itemID, invocation); });
    column->addWidget(header);
    if (!shown.isExpanded) return box;

    auto* details = new QWidget(box);
    auto* detailColumn = new QVBoxLayout(details);
    detailColumn->setContentsMargins(17, 0, 0, 0);
    detailColumn->setSpacing(9);
    if (shown.isLoading) {
        detailColumn->addWidget(new BusyIndicator(14, details));
    } else if (shown.loadError) {
        auto* row = new QHBoxLayout;
        row->setSpacing(5);
        row->addWidget(new PaintedView<SymbolImage>({QStringLiteral("exclamationmark.triangle"), 11, DesignTokens::red}, details));
        row->addWidget(
            makePlainLabel(QString::fromStdString(*shown.loadError), DesignFonts::caption(), DesignTokens::red, details));
        row->addStretch(1);
        detailColumn->addLayout(row);
    } else if (shown.loadedBlocks) {
        struct Group {
            ContentBlockType type;
            const char* title;
            bool isError;
        };
        for (const Group group : {Group{ContentBlockType::toolCall, "Input", false},
                                  Group{ContentBlockType::toolResult, "Result", false},
                                  Group{ContentBlockType::error, "Error", true}}) {
            for (const auto& block : *shown.loadedBlocks) {
                if (block.type == group.type) {
                    detailColumn->addWidget(blockDetail(QString::fromUtf8(group.title), block, group.isError, details));
                }
            }
        }
    }
    column->addWidget(details);
    return box;
}

// Removes a layout's widgets later: the click that asked for the change may come from one.
void discardItems(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

}  // namespace

ToolActivityFooter::ToolActivityFooter(std::string itemID, const ToolActivitySummary& activity, bool isPending,
                                       TranscriptViewState& state, QWidget* parent)
    : QWidget(parent), itemID_(std::move(itemID)), activity_(activity), state_(state) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    if (isPending) {
        column->addWidget(makePlainLabel(QStringLiteral("Tool activity in progress"), DesignFonts::caption(QFont::DemiBold),
                                         DesignTokens::secondaryLabel, this));
    }
    // The chips scroll sideways rather than wrap, without a visible scroller.
    auto* scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidgetResizable(false);
    scroller->viewport()->setAutoFillBackground(false);
    scroller->setAutoFillBackground(false);
    chipStrip_ = new QWidget;
    chipStrip_->setAutoFillBackground(false);
    new QHBoxLayout(chipStrip_);
    chipStrip_->layout()->setContentsMargins(0, 0, 0, 0);
    chipStrip_->layout()->setSpacing(6);
    scroller->setWidget(chipStrip_);
    // The scroll area paints its widget's background; the chips sit on the card's own fill.
    chipStrip_->setAutoFillBackground(false);
    column->addWidget(scroller);
    list_ = new QWidget(this);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(7);
    column->addWidget(list_);
    refresh();
    scroller->setFixedHeight(chipStrip_->sizeHint().height());
}

void ToolActivityFooter::refresh() {
    const ToolFooterState footer = state_.footer(itemID_);
    // Chips.
    discardItems(chipStrip_->layout());
    auto addChip = [&](const QString& symbol, const std::string& title, bool red, const ToolActivityFilter& filter) {
        auto* chip = new ToolChip(symbol, QString::fromStdString(title), red, isChipSelected(footer, filter), chipStrip_);
        connect(chip, &QAbstractButton::clicked, this, [this, filter] { state_.clickChip(itemID_, activity_, filter); });
        chipStrip_->layout()->addWidget(chip);
        // Shown now, so that the strip below is sized with it.
        chip->show();
    };
    addChip(QStringLiteral("hammer"), callChipTitle(static_cast<int>(activity_.invocations.size())), false,
            ToolActivityFilter::all());
    for (const auto& count : activity_.counts) {
        addChip(QString::fromStdString(toolSymbolName(count.toolName)), toolChipTitle(count), false,
                ToolActivityFilter::tool(count.toolName));
    }
    if (const int failed = failedCount(activity_); failed > 0) {
        addChip(QStringLiteral("exclamationmark.triangle.fill"), failedChipTitle(failed), true, ToolActivityFilter::failed());
    }
    chipStrip_->adjustSize();
    // Invocations.
    discardItems(listLayout_);
    list_->setVisible(footer.isExpanded);
    if (footer.isExpanded) {
        for (const auto* invocation : filteredInvocations(activity_, footer.filter)) {
            QWidget* box = disclosure(itemID_, *invocation, state_, list_);
            // At the list's width from the start: a box lays itself out when shown, and at a
            // width it never keeps that would lay its texts out in vain.
            box->resize(width(), box->height());
            listLayout_->addWidget(box);
        }
    }
}

}  // namespace vellowstrand
