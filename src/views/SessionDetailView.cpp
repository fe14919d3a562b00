#include "views/SessionDetailView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/AppLog.hpp"
#include "ui/ErrorDescription.hpp"
#include "views/BusyIndicator.hpp"
#include "views/PlaceholderView.hpp"
#include "views/PlainLabel.hpp"
#include "views/SessionDetailModel.hpp"
#include "views/SessionHeaderText.hpp"
#include "views/SessionResumer.hpp"
#include "views/SymbolPainter.hpp"
#include "views/TranscriptTokens.hpp"
#include "views/TranscriptView.hpp"

namespace vellowstrand {
namespace {

// One line of text cut in the middle when it does not fit.
class MiddleElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    void setFullText(const QString& text) {
        full_ = text;
        setToolTip(QString());
        update();
    }
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(full_), fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(full_, Qt::ElideMiddle, width()));
    }

private:
    QString full_;
};

// A small symbol drawn beside a label.
class SymbolView : public QWidget {
public:
    SymbolView(QString name, QColor colour, int size, QWidget* parent)
        : QWidget(parent), name_(std::move(name)), colour_(std::move(colour)) {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintSymbol(painter, name_, QRectF(rect()), colour_);
    }

private:
    QString name_;
    QColor colour_;
};

// The progress pill over an old transcript while the next session loads.
class LoadingPill : public QWidget {
public:
    explicit LoadingPill(QWidget* parent) : QWidget(parent) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->addWidget(new BusyIndicator(16, this));
        setAccessibleName(QStringLiteral("Loading selected session"));
        adjustSize();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        painter.fillPath(shape, TranscriptTokens::surface(palette()));
        painter.setPen(QPen(TranscriptTokens::hairline(palette()), 1));
        painter.drawPath(shape);
    }
};

class Banner : public QWidget {
public:
    explicit Banner(QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(18, 9, 18, 9);
        row->setSpacing(6);
        const QColor orange = TranscriptTokens::orange(palette());
        row->addWidget(new SymbolView(QStringLiteral("archivebox"), orange, 13, this));
        QLabel* text = makePlainLabel(QString(), TranscriptTokens::caption(), orange, this);
        text->setText(QStringLiteral("The original source session is unavailable. This local archive remains readable."));
        text->setWordWrap(true);
        row->addWidget(text, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), TranscriptTokens::withAlpha(TranscriptTokens::orange(palette()), 0.08));
    }
};

QWidget* divider(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, TranscriptTokens::hairline(palette));
    line->setPalette(palette);
    return line;
}

void presentAlert(const QString& title, const QString& message) {
    QMessageBox box(QMessageBox::Warning, title, QString(), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setText(title + QStringLiteral("\n\n") + message);
    box.exec();
}

}  // namespace

SessionDetailView::SessionDetailView(SessionDetailModel& model, SessionResumer& resumer, QWidget* parent)
    : QWidget(parent), model_(model), resumer_(resumer), alert_(presentAlert) {
    pages_ = new QStackedLayout(this);
    placeholder_ = new PlaceholderView(this);
    pages_->addWidget(placeholder_);

    loadingPage_ = new QWidget(this);
    auto* loading = new QVBoxLayout(loadingPage_);
    loading->addStretch(1);
    loading->addWidget(new BusyIndicator(28, loadingPage_), 0, Qt::AlignHCenter);
    loading->addSpacing(12);
    QLabel* loadingText = makePlainLabel(QString(), TranscriptTokens::body(), TranscriptTokens::secondary(palette()), loadingPage_);
    loadingText->setText(QString::fromUtf8("Loading conversation\u2026"));
    loading->addWidget(loadingText, 0, Qt::AlignHCenter);
    loading->addStretch(1);
    pages_->addWidget(loadingPage_);

    transcriptPage_ = new QWidget(this);
    auto* detail = new QVBoxLayout(transcriptPage_);
    detail->setContentsMargins(0, 0, 0, 0);
    detail->setSpacing(0);
    detail->addWidget(buildHeader());
    detail->addWidget(divider(transcriptPage_));
    banner_ = new Banner(transcriptPage_);
    detail->addWidget(banner_);
    transcript_ = new TranscriptView(transcriptPage_);
    detail->addWidget(transcript_, 1);
    pages_->addWidget(transcriptPage_);

    loadingPill_ = new LoadingPill(this);
    loadingPill_->hide();

    connect(&model_, &SessionDetailModel::contentChanged, this, &SessionDetailView::refresh);
    connect(&model_, &SessionDetailModel::isLoadingChanged, this, &SessionDetailView::refresh);
    connect(&model_, &SessionDetailModel::errorChanged, this, &SessionDetailView::refresh);
    connect(&model_, &SessionDetailModel::highlightedBlockIDChanged, this, &SessionDetailView::highlightChanged);
    refresh();
}

SessionDetailView::~SessionDetailView() = default;

QWidget* SessionDetailView::buildHeader() {
    auto* header = new QWidget(transcriptPage_);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(28, 20, 28, 20);
    row->setSpacing(20);
    auto* titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(8);
    QFont badgeFont = TranscriptTokens::monospaced(10, QFont::DemiBold);
    badgeFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    badge_ = makePlainLabel(QString(), badgeFont, TranscriptTokens::secondary(palette()), header);
    titleBlock->addWidget(badge_);
    QFont titleFont = TranscriptTokens::font(17, QFont::DemiBold);
    titleFont.setFamily(QStringLiteral("DejaVu Serif"));
    titleFont.setStyleHint(QFont::Serif);
    title_ = makePlainLabel(QString(), titleFont, TranscriptTokens::primary(palette()), header);
    title_->setWordWrap(true);
    title_->setMaximumHeight(QFontMetrics(titleFont).lineSpacing() * 2 + 2);
    title_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    titleBlock->addWidget(title_);
    metaLine_ = new QWidget(header);
    auto* meta = new QHBoxLayout(metaLine_);
    meta->setContentsMargins(0, 0, 0, 0);
    meta->setSpacing(7);
    titleBlock->addWidget(metaLine_);
    auto* cwd = new MiddleElidedLabel(header);
    cwd->setFont(TranscriptTokens::monospaced(11));
    QPalette cwdPalette = cwd->palette();
    cwdPalette.setColor(QPalette::WindowText, TranscriptTokens::tertiary(cwdPalette));
    cwd->setPalette(cwdPalette);
    cwd_ = cwd;
    titleBlock->addWidget(cwd_);
    row->addLayout(titleBlock, 1);
    row->addSpacing(12);
    resumeButton_ = new QPushButton(QString::fromUtf8("Resume \u2197"), header);
    QPalette accent = resumeButton_->palette();
    accent.setColor(QPalette::Button, TranscriptTokens::accent());
    accent.setColor(QPalette::ButtonText, Qt::white);
    resumeButton_->setPalette(accent);
    resumeButton_->setCursor(Qt::PointingHandCursor);
    connect(resumeButton_, &QPushButton::clicked, this, &SessionDetailView::resume);
    row->addWidget(resumeButton_, 0, Qt::AlignTop);
    header->setAutoFillBackground(false);
    return header;
}

SessionDetailView::Page SessionDetailView::page() const {
    if (pages_->currentWidget() == transcriptPage_) return Page::transcript;
    return pages_->currentWidget() == loadingPage_ ? Page::loading : Page::placeholder;
}

bool SessionDetailView::showsBanner() const { return !banner_->isHidden(); }
bool SessionDetailView::showsLoadingPill() const { return !loadingPill_->isHidden(); }

void SessionDetailView::refresh() {
    const auto& content = model_.content();
    if (model_.isLoading() && !content) {
        pages_->setCurrentWidget(loadingPage_);
    } else if (content) {
        if (content != shownContent_) showContent();
        pages_->setCurrentWidget(transcriptPage_);
    } else if (model_.error()) {
        placeholder_->show(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Unable to load session"),
                           QString::fromStdString(*model_.error()));
        pages_->setCurrentWidget(placeholder_);
    } else {
        placeholder_->show(QStringLiteral("bubble.left.and.bubble.right"), QStringLiteral("Select a session"),
                           QStringLiteral("Choose a conversation from the list to preview it."));
        pages_->setCurrentWidget(placeholder_);
    }
    if (!content) shownContent_.reset();
    loadingPill_->setVisible(model_.isLoading() && content);
    loadingPill_->raise();
}

void SessionDetailView::showContent() {
    shownContent_ = model_.content();
    const SessionPreview& session = shownContent_->session();
    badge_->setText(QString::fromStdString(std::string(displayName(session.source))).toUpper());
    title_->setText(QString::fromStdString(session.title));
    QLayout* meta = metaLine_->layout();
    while (QLayoutItem* item = meta->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& part : sessionMetaParts(session)) {
        QLabel* label = makePlainLabel(QString(), TranscriptTokens::caption(), TranscriptTokens::secondary(palette()), metaLine_);
        label->setText(QString::fromStdString(part));
        meta->addWidget(label);
    }
    static_cast<QHBoxLayout*>(meta)->addStretch(1);
    cwd_->setVisible(session.cwd.has_value());
    static_cast<MiddleElidedLabel*>(cwd_)->setFullText(QString::fromStdString(session.cwd.value_or("")));
    banner_->setVisible(session.isDeletedAtSource);
    const bool resumable = resumer_.canResume(session);
    resumeButton_->setVisible(resumable);
    resumeButton_->setToolTip(QStringLiteral("Resume in ") + QString::fromStdString(std::string(displayName(session.source))));

    SessionProvider& provider = model_.provider();
    ToolBlockLoader loader = [&provider, sessionID = session.id](std::vector<std::string> ids,
                                                                 Completion<std::vector<PreviewBlock>> done) {
        provider.loadToolBlocks(sessionID, std::move(ids), std::move(done));
    };
    shownHighlight_ = model_.highlightedBlockID();
    transcript_->setContent(shownContent_, std::move(loader), shownHighlight_);
    scrollToTarget(shownHighlight_.has_value());
}

void SessionDetailView::highlightChanged() {
    if (model_.highlightedBlockID() == shownHighlight_) return;
    shownHighlight_ = model_.highlightedBlockID();
    transcript_->setHighlightedBlockID(shownHighlight_);
    if (shownContent_) scrollToTarget(true);
}

void SessionDetailView::scrollToTarget(bool animated) {
    // One turn later, so that the rows just built are in place.
    QTimer::singleShot(0, transcript_, [this, animated] {
        if (shownHighlight_) {
            transcript_->scrollToBlock(*shownHighlight_, animated);
        } else {
            transcript_->scrollToBottom();
        }
    });
}

void SessionDetailView::resume() {
    if (!shownContent_) return;
    try {
        resumer_.resume(shownContent_->session());
    } catch (...) {
        const std::string description = describeError(std::current_exception());
        AppLog::resume().error("launch_failed source=detail");
        alert_(QStringLiteral("Unable to resume session"),
               description.empty() ? QStringLiteral("Unknown error") : QString::fromStdString(description));
    }
}

void SessionDetailView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    loadingPill_->adjustSize();
    loadingPill_->move((width() - loadingPill_->width()) / 2, (height() - loadingPill_->height()) / 2);
}

void SessionDetailView::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), TranscriptTokens::surface(palette())); }

}  // namespace vellowstrand
