/*
 * Builds the pane's three pages once, then switches between them and refills them as the detail
 * model signals changes. `refresh` picks the page from content, loading state and error, and
 * passes content it has not yet shown to `showContent`, which fills the header, gives the
 * transcript its rows and schedules the scroll. A changed highlight takes a path of its own that
 * leaves the rows alone. `shownContent_` and `shownHighlight_` record what is on screen, because
 * the model also signals when nothing has changed.
 */
#include "views/SessionDetailView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/AppLog.hpp"
#include "ui/CardBorder.hpp"
#include "ui/DesignFonts.hpp"
#include "ui/DesignTokens.hpp"
#include "ui/DialogPresenter.hpp"
#include "ui/ErrorDescription.hpp"
#include "ui/Hairline.hpp"
#include "ui/SourceBadge.hpp"
#include "ui/SymbolImage.hpp"
#include "views/BusyIndicator.hpp"
#include "views/PlaceholderView.hpp"
#include "views/ElidedTextView.hpp"
#include "views/PlainLabel.hpp"
#include "views/SessionDetailModel.hpp"
#include "views/SessionHeaderText.hpp"
#include "views/SessionResumer.hpp"
#include "views/ShapingBound.hpp"
#include "views/TranscriptView.hpp"

namespace vellowstrand {
namespace {

// One line of text cut in the middle when it does not fit, in the tertiary text colour.
class MiddleElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    // The text is kept beside QLabel's own, which stays empty, because the cut depends on the
    // width at paint time.
    void setFullText(const QString& text) {
        full_ = text;
        setToolTip(QString());
        update();
    }
    // A minimum width of zero lets the layout squeeze the label; otherwise a long path would set
    // the least width of the whole pane.
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(full_), fontMetrics().height()}; }

protected:
    // The cut is worked out anew for the current width, so a resize needs no extra step. The
    // middle goes, and the start and end of the path stay readable.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(DesignTokens::tertiaryLabel(palette()));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(full_, Qt::ElideMiddle, width()));
    }

private:
    QString full_;
};

// The progress pill over an old transcript while the next session loads.
class LoadingPill : public QWidget {
public:
    // The indicator carries no text, so the accessible name tells a screen reader what is going
    // on.
    explicit LoadingPill(QWidget* parent) : QWidget(parent) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->addWidget(new BusyIndicator(16, this));
        setAccessibleName(QStringLiteral("Loading selected session"));
        adjustSize();
    }

protected:
    // Only the rounded shape is filled; the corners outside it stay unpainted and show the
    // transcript beneath.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 4, 4);
        painter.fillPath(shape, DesignTokens::surface(palette()));
        paintCardBorder(painter, QRectF(rect()), palette());
    }
};

// The orange strip below the header for a session that is gone at its source. Its text is fixed;
// `showContent` only shows or hides it for each session.
class Banner : public QWidget {
public:
    explicit Banner(QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(18, 9, 18, 9);
        row->setSpacing(6);
        row->addWidget(new PaintedView<SymbolImage>({QStringLiteral("archivebox"), 12, DesignTokens::orange}, this));
        QLabel* text = makePlainLabel(QString(), DesignFonts::caption(), DesignTokens::orange, this);
        text->setText(QStringLiteral("The original source session is unavailable. This local archive remains readable."));
        text->setWordWrap(true);
        row->addWidget(text, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // A faint tint over the surface colour that the view itself paints below.
        QPainter(this).fillRect(rect(), DesignTokens::withOpacity(DesignTokens::orange(palette()), 0.08));
    }
};


}  // namespace

SessionDetailView::SessionDetailView(SessionDetailModel& model, SessionResumer& resumer, QWidget* parent)
    : QWidget(parent), model_(model), resumer_(resumer) {
    // Window-modal, without a nested event loop, as the application's other alerts.
    alert_ = [this](const QString& title, const QString& message) {
        // `window()` is asked when the alert appears, so the box belongs to whichever window holds
        // the pane by then.
        MessageBoxPresenter().alert(window(), {title.toStdString(), message.toStdString(), "OK"}, [] {});
    };
    pages_ = new QStackedLayout(this);
    placeholder_ = new PlaceholderView(this);
    pages_->addWidget(placeholder_);

    loadingPage_ = new QWidget(this);
    auto* loading = new QVBoxLayout(loadingPage_);
    loading->addStretch(1);
    loading->addWidget(new BusyIndicator(28, loadingPage_), 0, Qt::AlignHCenter);
    loading->addSpacing(12);
    QLabel* loadingText =
        makePlainLabel(QString(), DesignFonts::body(), DesignTokens::secondaryLabel, loadingPage_);
    loadingText->setText(QString::fromUtf8("Loading conversation\u2026"));
    loading->addWidget(loadingText, 0, Qt::AlignHCenter);
    loading->addStretch(1);
    pages_->addWidget(loadingPage_);

    transcriptPage_ = new QWidget(this);
    auto* detail = new QVBoxLayout(transcriptPage_);
    detail->setContentsMargins(0, 0, 0, 0);
    detail->setSpacing(0);
    // `buildHeader` parents its widgets to `transcriptPage_`, so that page has to exist first.
    detail->addWidget(buildHeader());
    detail->addWidget(new Hairline(Qt::Horizontal, transcriptPage_));
    banner_ = new Banner(transcriptPage_);
    detail->addWidget(banner_);
    transcript_ = new TranscriptView(transcriptPage_);
    detail->addWidget(transcript_, 1);
    pages_->addWidget(transcriptPage_);

    // The pill is a plain child outside the stacked layout, so it can lie over a page instead of
    // replacing it; `resizeEvent` places it.
    loadingPill_ = new LoadingPill(this);
    loadingPill_->hide();

    connect(&model_, &SessionDetailModel::contentChanged, this, &SessionDetailView::refresh);
    connect(&model_, &SessionDetailModel::isLoadingChanged, this, &SessionDetailView::refresh);
    connect(&model_, &SessionDetailModel::errorChanged, this, &SessionDetailView::refresh);
    connect(&model_, &SessionDetailModel::highlightedBlockIDChanged, this, &SessionDetailView::highlightChanged);
    // The model may already be loading or hold content, and signals sent before the connections
    // above were missed.
    refresh();
}

// The widgets are children and go with the QWidget base; the view's own share of the content is
// let go just before.
SessionDetailView::~SessionDetailView() = default;

// Creates the header's widgets empty and sets the members that `showContent` later fills, so it
// must run before the first `refresh`.
QWidget* SessionDetailView::buildHeader() {
    auto* header = new QWidget(transcriptPage_);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(28, 20, 28, 20);
    row->setSpacing(20);
    auto* titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(8);
    badge_ = new PaintedView<SourceBadge>(SourceBadge{}, header);
    titleBlock->addWidget(badge_, 0, Qt::AlignLeft);
    // The second title style: 17 pixels, serif, semibold.
    const QFont titleFont = DesignFonts::serif(17, QFont::DemiBold);
    // At most two lines, as tall as the fonts that draw them, the second cut when the title goes on.
    title_ = new ElidedTextView(titleFont, DesignTokens::label, 2, header);
    titleBlock->addWidget(title_);
    // The meta parts sit in a widget of their own, so they can be thrown away and rebuilt without
    // touching the rest of the title block.
    metaLine_ = new QWidget(header);
    auto* meta = new QHBoxLayout(metaLine_);
    meta->setContentsMargins(0, 0, 0, 0);
    meta->setSpacing(7);
    titleBlock->addWidget(metaLine_);
    auto* cwd = new MiddleElidedLabel(header);
    cwd->setFont(DesignFonts::monospaced(DesignFonts::captionPixelSize));
    // The member is a plain QLabel because the label's class is local here; `showContent` casts it
    // back.
    cwd_ = cwd;
    titleBlock->addWidget(cwd_);
    row->addLayout(titleBlock, 1);
    row->addSpacing(12);
    resumeButton_ = new QPushButton(QString::fromUtf8("Resume \u2197"), header);
    QPalette accent = resumeButton_->palette();
    accent.setColor(QPalette::Button, DesignTokens::accent());
    accent.setColor(QPalette::ButtonText, Qt::white);
    resumeButton_->setPalette(accent);
    resumeButton_->setCursor(Qt::PointingHandCursor);
    connect(resumeButton_, &QPushButton::clicked, this, &SessionDetailView::resume);
    // The button waits while any launch runs, also one started from the search list.
    resumeButton_->setEnabled(!resumer_.isLaunching());
    // With the button as context the connection ends when the button is destroyed, even if the
    // resumer lives on.
    connect(&resumer_, &SessionResumer::isLaunchingChanged, resumeButton_,
            [button = resumeButton_](bool launching) { button->setEnabled(!launching); });
    row->addWidget(resumeButton_, 0, Qt::AlignTop);
    header->setAutoFillBackground(false);
    return header;
}

SessionDetailView::Page SessionDetailView::page() const {
    if (pages_->currentWidget() == transcriptPage_) return Page::transcript;
    return pages_->currentWidget() == loadingPage_ ? Page::loading : Page::placeholder;
}

// `isHidden` reflects only an explicit hide, so the answer holds even while the window or the
// transcript page is not on screen.
bool SessionDetailView::showsBanner() const { return !banner_->isHidden(); }
bool SessionDetailView::showsLoadingPill() const { return !loadingPill_->isHidden(); }

// Content wins over everything, so an old transcript stays up while the next session loads.
// Loading comes before the error: on a retry after a failure the model sets loading first and
// clears the error after, and the old message must not show in between.
void SessionDetailView::refresh() {
    const auto& content = model_.content();
    if (model_.isLoading() && !content) {
        pages_->setCurrentWidget(loadingPage_);
    } else if (content) {
        // Compared by pointer. Without the test each loading or error signal would rebuild the
        // rows and scroll the reader away.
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
    // With nothing shown, `resume` does nothing and a new highlight no longer scrolls; the view's
    // share of the old content is released too.
    if (!content) shownContent_.reset();
    loadingPill_->setVisible(model_.isLoading() && content);
    loadingPill_->raise();
}

void SessionDetailView::showContent() {
    shownContent_ = model_.content();
    const SessionPreview& session = shownContent_->session();
    badge_->setView(SourceBadge{session.source, true});
    title_->setText(QString::fromStdString(session.title));
    QLayout* meta = metaLine_->layout();
    // Empties the row from the front, including the stretch added last time, whose `widget()` is
    // null and harmless to delete.
    while (QLayoutItem* item = meta->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& part : sessionMetaParts(session)) {
        QLabel* label = makePlainLabel(QString(), DesignFonts::caption(), DesignTokens::secondaryLabel, metaLine_);
        label->setText(ShapingBound::shapedText(QString::fromStdString(part)));
        meta->addWidget(label);
    }
    static_cast<QHBoxLayout*>(meta)->addStretch(1);
    cwd_->setVisible(session.cwd.has_value());
    static_cast<MiddleElidedLabel*>(cwd_)->setFullText(QString::fromStdString(session.cwd.value_or("")));
    banner_->setVisible(session.isDeletedAtSource);
    // Visibility says whether this session can be resumed; whether the button is enabled depends
    // separately on a running launch.
    const bool resumable = resumer_.canResume(session);
    resumeButton_->setVisible(resumable);
    resumeButton_->setToolTip(QStringLiteral("Resume in ") + QString::fromStdString(std::string(displayName(session.source))));

    SessionProvider& provider = model_.provider();
    // The loader holds a copy of the session's id, not the view or the model, so its requests keep
    // naming this session after the pane moves on.
    ToolBlockLoader loader = [&provider, sessionID = session.id](std::vector<std::string> ids,
                                                                 Completion<std::vector<PreviewBlock>> done) {
        provider.loadToolBlocks(sessionID, std::move(ids), std::move(done));
    };
    // Recorded before the scroll, which reads it, and so that a later signal with the same
    // highlight is ignored.
    shownHighlight_ = model_.highlightedBlockID();
    transcript_->setContent(shownContent_, std::move(loader), shownHighlight_);
    scrollToTarget(shownHighlight_.has_value());
}

// The model publishes a new highlight before it loads another session, so this can run on the
// previous transcript; `showContent` then applies the highlight again to the new rows.
void SessionDetailView::highlightChanged() {
    if (model_.highlightedBlockID() == shownHighlight_) return;
    shownHighlight_ = model_.highlightedBlockID();
    transcript_->setHighlightedBlockID(shownHighlight_);
    if (shownContent_) scrollToTarget(true);
}

void SessionDetailView::scrollToTarget(bool animated) {
    // One turn later, so that the rows just built are in place.
    QTimer::singleShot(0, transcript_, [this, animated] {
        // The target is read when the timer fires, so several calls in one turn all go to the
        // latest highlight. `animated` matters only for a block.
        if (shownHighlight_) {
            transcript_->scrollToBlock(*shownHighlight_, animated);
        } else {
            transcript_->scrollToBottom();
        }
    });
}

void SessionDetailView::resume() {
    if (!shownContent_) return;
    // The launch may finish after the pane is gone, hence the guarded pointer, tested before
    // anything else. Success needs no message here.
    resumer_.resume(shownContent_->session(), [view = QPointer<SessionDetailView>(this)](Outcome<void> outcome) {
        if (!view || outcome.hasValue()) return;
        const std::string description = describeError(outcome.error());
        AppLog::resume().error("launch_failed source=detail");
        view->alert_(QStringLiteral("Unable to resume session"),
                     description.empty() ? QStringLiteral("Unknown error") : QString::fromStdString(description));
    });
}

void SessionDetailView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    loadingPill_->adjustSize();
    // Centres the pill: one 40 pixels wide in a pane of 600 starts at x = 280.
    loadingPill_->move((width() - loadingPill_->width()) / 2, (height() - loadingPill_->height()) / 2);
}

void SessionDetailView::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), DesignTokens::surface(palette())); }

}  // namespace vellowstrand
