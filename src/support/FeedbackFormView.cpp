/*
 * Builds the feedback sheet as a dialog with two stacked pages, the form and the thanks page,
 * around a model it owns. Edits flow one way: a changed widget calls fieldsChanged, which copies
 * the widgets into the model's fields and rechecks the submit button. Sending flows back through
 * the model's stateChanged to showState, which updates the buttons, the failure notice and the
 * page. Whether the model can send decides which widgets exist at all, so code that touches the
 * contact, consent, notice, spinner or submit widgets must check canSend() first.
 */
#include "support/FeedbackFormView.hpp"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "support/FeedbackEditor.hpp"
#include "support/FeedbackForm.hpp"
#include "support/LinkButton.hpp"
#include "support/ToneLabel.hpp"
#include "ui/Artwork.hpp"
#include "ui/DesignFonts.hpp"
#include "ui/DesignTokens.hpp"
#include "views/BusyIndicator.hpp"

namespace vellowstrand {

namespace {

// The checkmark over the success text, in the accent colour.
class SuccessMark : public QWidget {
public:
    explicit SuccessMark(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(42, 42); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour is read from the palette at each paint, so the mark follows a palette change
        // without being told.
        Artwork::paint(painter, QStringLiteral("checkmark.circle.fill"), QRectF(rect()),
                       DesignTokens::accentForeground(palette()));
    }
};

// A one-pixel hairline across the sheet.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent = nullptr) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), DesignTokens::hairline(palette()));
    }
};

// A label whose click toggles a checkbox, so the two lines beside the box answer like its text.
class CheckLabel : public QWidget {
public:
    // Keeps a reference to the box, so the box must live as long as this label; the sheet places
    // both in the same fields widget.
    CheckLabel(QCheckBox& box, QWidget* parent = nullptr) : QWidget(parent), box_(box) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Acts on release and only inside the label, so dragging off before letting go cancels the
        // click, as on a button.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            // toggle() emits the box's toggled signal, so fieldsChanged runs just as it does for a
            // click on the box itself.
            box_.toggle();
        }
    }

private:
    QCheckBox& box_;
};

// With an owner the layout is installed on that widget; without one it must be added to another
// layout, which then takes ownership. Margins are cleared because Qt otherwise applies the style's
// own, which would add up in nested columns.
QVBoxLayout* column(int spacing, QWidget* owner = nullptr) {
    auto* layout = owner ? new QVBoxLayout(owner) : new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The privacy notice: fixed text only, so it may be rich text; the link words are accent and
// underlined, but not a link (the footer holds the link).
QString privacyNoticeMarkup(const QPalette& palette) {
    return QStringLiteral("<span style=\"color:%1\">%2</span><span style=\"color:%3; text-decoration:underline\">%4</span>")
        .arg(DesignTokens::secondaryLabel(palette).name(QColor::HexArgb),
             (qText(FeedbackForm::privacyAdvice) + qText(FeedbackForm::privacyAgreement)).toHtmlEscaped(),
             DesignTokens::accentForeground(palette).name(QColor::HexArgb), qText(FeedbackForm::privacyPolicy));
}

// The privacy notice label, re-coloured when the palette changes.
class PrivacyNotice : public QLabel {
public:
    explicit PrivacyNotice(QWidget* parent = nullptr) : QLabel(parent) {
        setTextFormat(Qt::RichText);
        setWordWrap(true);
        setFont(TextStyles::caption());
        setText(privacyNoticeMarkup(palette()));
    }

protected:
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        // The colours are written into the markup, so the label can't pick up a new palette by
        // itself and the text has to be built again.
        if (event->type() == QEvent::PaletteChange) {
            setText(privacyNoticeMarkup(palette()));
        }
    }
};

}  // namespace

// The order in the body matters. Both pages must exist before fieldsChanged and showState run, as
// these use the widgets the builders create. The two calls at the end bring the model and the
// widgets into step: the empty message disables submit, and the idle state hides the spinner and
// the failure notice.
FeedbackFormView::FeedbackFormView(FeedbackCategory category, const FeedbackService* service,
                                   std::function<void()> openPrivacyPolicy, std::string supportEmail, QWidget* parent)
    : QDialog(parent),
      model_(category, service, FeedbackFormModel::currentSystem()),
      openPrivacyPolicy_(std::move(openPrivacyPolicy)),
      supportEmail_(std::move(supportEmail)) {
    setObjectName(QStringLiteral("FeedbackFormView"));
    setWindowTitle(qText(FeedbackForm::texts(category).title));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(sheetWidth);
    setMinimumHeight(sheetMinimumHeight);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);

    pages_ = new QStackedLayout(this);
    // The form is page 0 and the thanks page is page 1; showState switches by that index.
    pages_->addWidget(buildForm());
    pages_->addWidget(buildSuccess());

    connect(&model_, &FeedbackFormModel::stateChanged, this, &FeedbackFormView::showState);
    fieldsChanged();
    showState();
}

// Stacks header, scrolling fields, notice, divider and footer. Only the fields scroll, so the
// title, a failure and the buttons stay in sight however small the sheet is.
QWidget* FeedbackFormView::buildForm() {
    auto* form = new QWidget;
    auto* layout = column(0, form);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->addWidget(buildHeader());
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setBackgroundRole(QPalette::Base);
    scroll->setWidget(buildFields());
    // QScrollArea::setWidget turns on background filling for its widget, so the role makes that
    // fill match the sheet.
    scroll->widget()->setBackgroundRole(QPalette::Base);
    // The stretch of 1 gives the spare height to the fields; the other rows keep their natural
    // height.
    layout->addWidget(scroll, 1);
    if (model_.canSend()) {
        layout->addWidget(buildNotice());
    }
    layout->addWidget(new Divider);
    layout->addWidget(buildFooter());
    return form;
}

QWidget* FeedbackFormView::buildHeader() {
    const FeedbackForm::Texts texts = FeedbackForm::texts(model_.category());
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto* titles = column(7);
    auto* title = new ToneLabel(qText(texts.title), TextStyles::title2Serif(), ToneLabel::Tone::primary);
    title->setObjectName(QStringLiteral("title"));
    titles->addWidget(title);
    // The header says up front whether pressing the button will send anything. Without a service
    // the text points to copying, and to the support address if there is one.
    const std::string notice = model_.canSend() ? FeedbackForm::sendNotice(model_.category())
                                                : FeedbackForm::cannotSendNotice(supportEmail_);
    auto* noticeLabel = new ToneLabel(QString::fromStdString(notice), TextStyles::caption(), ToneLabel::Tone::secondary);
    noticeLabel->setObjectName(QStringLiteral("sendNotice"));
    noticeLabel->setWordWrap(true);
    titles->addWidget(noticeLabel);
    row->addLayout(titles, 1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    cancel_->setObjectName(QStringLiteral("cancel"));
    // Push buttons in a QDialog are auto-default, so Enter could otherwise press Cancel while it
    // has the focus.
    cancel_->setAutoDefault(false);
    // Goes through the reject() override below, so Cancel obeys the same rule as Escape during a
    // send.
    connect(cancel_, &QPushButton::clicked, this, &FeedbackFormView::reject);
    row->addWidget(cancel_, 0, Qt::AlignTop);
    return header;
}

// Creates the inputs that exist in both modes, then adds either the sending fields or just the
// privacy advice. The model isn't filled here; that waits for the first fieldsChanged at the end
// of the constructor.
QWidget* FeedbackFormView::buildFields() {
    const FeedbackForm::Texts texts = FeedbackForm::texts(model_.category());
    auto* fields = new QWidget;
    auto* layout = column(20, fields);
    // A little room on the right keeps the fields off the scroll bar.
    layout->setContentsMargins(0, 24, 6, 24);

    message_ = new FeedbackEditor(qText(texts.messageLabel), FeedbackForm::messageLimit, QStringLiteral("message"));
    expectedBehavior_ = new FeedbackEditor(qText(texts.secondLabel), FeedbackForm::secondLimit,
                                           QStringLiteral("expectedBehavior"));
    layout->addWidget(message_);
    layout->addWidget(expectedBehavior_);
    connect(message_, &FeedbackEditor::textChanged, this, &FeedbackFormView::fieldsChanged);
    connect(expectedBehavior_, &FeedbackEditor::textChanged, this, &FeedbackFormView::fieldsChanged);
    // Only the bug category has a steps label. In the others no editor is made, and fieldsChanged
    // tests the pointer and stores an empty string.
    if (texts.stepsLabel) {
        reproductionSteps_ = new FeedbackEditor(qText(*texts.stepsLabel), FeedbackForm::stepsLimit,
                                                QStringLiteral("reproductionSteps"));
        layout->addWidget(reproductionSteps_);
        connect(reproductionSteps_, &FeedbackEditor::textChanged, this, &FeedbackFormView::fieldsChanged);
    }

    auto* sourceBlock = column(7);
    sourceBlock->addWidget(new ToneLabel(qText(FeedbackForm::sourceLabel), TextStyles::subheadline(QFont::DemiBold),
                                         ToneLabel::Tone::primary));
    source_ = new QComboBox;
    source_->setObjectName(QStringLiteral("source"));
    source_->setAccessibleName(qText(FeedbackForm::sourceLabel));
    source_->setMaximumWidth(260);
    for (const FeedbackSource source : allFeedbackSources) {
        // Each item carries its enum value as data, so fieldsChanged gets the source from the data
        // and the list order can change freely.
        source_->addItem(qText(displayName(source)), static_cast<int>(source));
    }
    // Selected before the signal is connected. Adding items and selecting one both change the
    // index, and fieldsChanged would then reach for the contact and submit widgets, which are
    // built later.
    source_->setCurrentIndex(source_->findData(static_cast<int>(FeedbackSource::notSure)));
    connect(source_, &QComboBox::currentIndexChanged, this, &FeedbackFormView::fieldsChanged);
    sourceBlock->addWidget(source_, 0, Qt::AlignLeft);
    layout->addLayout(sourceBlock);

    if (model_.canSend()) {
        addSendingFields(*layout);
    } else {
        auto* advice = new ToneLabel(qText(FeedbackForm::privacyAdvice), TextStyles::caption(), ToneLabel::Tone::secondary);
        advice->setWordWrap(true);
        layout->addWidget(advice);
    }

    layout->addStretch(1);
    return fields;
}

// Runs only when the model can send. It creates the contact line, its hint and the consent box,
// which fieldsChanged uses without a null check once canSend() is true.
void FeedbackFormView::addSendingFields(QVBoxLayout& layout) {
    auto* contactBlock = column(7);
    contactBlock->addWidget(new ToneLabel(qText(FeedbackForm::contactLabel),
                                          TextStyles::subheadline(QFont::DemiBold), ToneLabel::Tone::primary));
    contactEmail_ = new QLineEdit;
    contactEmail_->setObjectName(QStringLiteral("contactEmail"));
    contactEmail_->setAccessibleName(qText(FeedbackForm::contactLabel));
    contactEmail_->setPlaceholderText(qText(FeedbackForm::contactPlaceholder));
    connect(contactEmail_, &QLineEdit::textChanged, this, &FeedbackFormView::fieldsChanged);
    contactBlock->addWidget(contactEmail_);
    // Its text is fixed and only its visibility changes. The first fieldsChanged hides it, since
    // an empty address counts as valid.
    contactHint_ = new ToneLabel(qText(FeedbackForm::contactHint), TextStyles::caption(), ToneLabel::Tone::red);
    contactHint_->setObjectName(QStringLiteral("contactHint"));
    contactBlock->addWidget(contactHint_);
    layout.addLayout(contactBlock);

    auto* consent = new QHBoxLayout;
    consent->setContentsMargins(0, 0, 0, 0);
    consent->setSpacing(8);
    includeSystemInformation_ = new QCheckBox;
    includeSystemInformation_->setObjectName(QStringLiteral("includeSystemInformation"));
    includeSystemInformation_->setAccessibleName(qText(FeedbackForm::systemInformationLabel));
    // Matches the default in Fields. It is set before the connection below because submit_ doesn't
    // exist yet and fieldsChanged would use it.
    includeSystemInformation_->setChecked(true);
    connect(includeSystemInformation_, &QCheckBox::toggled, this, &FeedbackFormView::fieldsChanged);
    consent->addWidget(includeSystemInformation_, 0, Qt::AlignTop);
    // The text sits in its own widget rather than in the checkbox, so the title and the detail can
    // have different fonts and the detail can wrap.
    auto* consentText = new CheckLabel(*includeSystemInformation_);
    auto* consentLines = column(3, consentText);
    consentLines->addWidget(new ToneLabel(qText(FeedbackForm::systemInformationLabel),
                                          TextStyles::subheadline(QFont::DemiBold), ToneLabel::Tone::primary));
    auto* consentDetail =
        new ToneLabel(qText(FeedbackForm::systemInformationDetail), TextStyles::caption(), ToneLabel::Tone::secondary);
    consentDetail->setWordWrap(true);
    consentLines->addWidget(consentDetail);
    consent->addWidget(consentText, 1);
    layout.addLayout(consent);

    layout.addWidget(new PrivacyNotice);
}

// Under the fields rather than after them, so a failure shows without scrolling.
QWidget* FeedbackFormView::buildNotice() {
    // Shown only in the failure state; showState fills in the text and switches the visibility.
    noticeBlock_ = new QWidget;
    noticeBlock_->setObjectName(QStringLiteral("noticeBlock"));
    auto* notice = column(8, noticeBlock_);
    notice->setContentsMargins(0, 12, 0, 12);
    noticeText_ = new ToneLabel(QString(), TextStyles::caption(), ToneLabel::Tone::red);
    noticeText_->setObjectName(QStringLiteral("noticeText"));
    noticeText_->setWordWrap(true);
    // Lets the user select the error text and quote it elsewhere.
    noticeText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    notice->addWidget(noticeText_);
    auto* copy = new LinkButton(qText(FeedbackForm::copyFeedback), TextStyles::caption(QFont::DemiBold));
    // The footer's copy button has the same object name, but the two don't meet: this one needs a
    // model that can send, the other one that can't.
    copy->setObjectName(QStringLiteral("copyFeedback"));
    connect(copy, &QPushButton::clicked, this, [this] { model_.copyFeedback(); });
    notice->addWidget(copy, 0, Qt::AlignLeft);
    return noticeBlock_;
}

QWidget* FeedbackFormView::buildFooter() {
    auto* footer = new QWidget;
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 16, 0, 0);
    row->setSpacing(10);
    // Without a callback there is no link, which also keeps the lambda from calling an empty
    // std::function, as that would throw.
    if (openPrivacyPolicy_) {
        auto* link = new LinkButton(qText(FeedbackForm::privacyPolicy), TextStyles::caption());
        link->setObjectName(QStringLiteral("privacyPolicy"));
        connect(link, &QPushButton::clicked, this, [this] { openPrivacyPolicy_(); });
        row->addWidget(link, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
    if (model_.canSend()) {
        addSendButton(*row);
    } else {
        auto* copy = new QPushButton(qText(FeedbackForm::copyFeedback));
        copy->setObjectName(QStringLiteral("copyFeedback"));
        // Where nothing can be sent, copying is the main action and takes Enter.
        copy->setDefault(true);
        connect(copy, &QPushButton::clicked, this, [this] { model_.copyFeedback(); });
        row->addWidget(copy, 0, Qt::AlignVCenter);
    }
    return footer;
}

// The spinner comes before the button in the row, and the stretch already added keeps both at the
// right edge. Both start in a neutral state and are set by the constructor's last two calls.
void FeedbackFormView::addSendButton(QHBoxLayout& row) {
    spinner_ = new BusyIndicator(16);
    spinner_->setObjectName(QStringLiteral("spinner"));
    row.addWidget(spinner_, 0, Qt::AlignVCenter);
    submit_ = new QPushButton(qText(FeedbackForm::texts(model_.category()).submitButton));
    submit_->setObjectName(QStringLiteral("submit"));
    submit_->setDefault(true);
    // No check is needed here, since submit() returns by itself when canSubmit() is false.
    connect(submit_, &QPushButton::clicked, this, [this] { model_.submit(); });
    row.addWidget(submit_, 0, Qt::AlignVCenter);
}

// Built together with the form and kept hidden behind it. The reference label starts empty,
// because its text is known only after the server has answered.
QWidget* FeedbackFormView::buildSuccess() {
    auto* success = new QWidget;
    auto* layout = column(16, success);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->addStretch(1);
    layout->addWidget(new SuccessMark, 0, Qt::AlignHCenter);
    auto* title = new ToneLabel(qText(FeedbackForm::successTitle), TextStyles::title2Serif(), ToneLabel::Tone::primary);
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    reference_ = new ToneLabel(QString(), TextStyles::captionMonospaced(), ToneLabel::Tone::secondary);
    reference_->setObjectName(QStringLiteral("reference"));
    // The reference can be selected, so the user can copy it into a later message.
    reference_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(reference_, 0, Qt::AlignHCenter);
    done_ = new QPushButton(QStringLiteral("Done"));
    done_->setObjectName(QStringLiteral("done"));
    connect(done_, &QPushButton::clicked, this, &FeedbackFormView::accept);
    layout->addSpacing(8);
    layout->addWidget(done_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return success;
}

// Copies all the widgets on any change instead of just the one that changed, so the model can't
// hold a partly updated set. In a bug report, typing "ab" leaves submit disabled and the third
// letter enables it.
void FeedbackFormView::fieldsChanged() {
    FeedbackForm::Fields& fields = model_.fields();
    fields.message = message_->text();
    fields.expectedBehavior = expectedBehavior_->text();
    fields.reproductionSteps = reproductionSteps_ ? reproductionSteps_->text() : std::string();
    fields.source = static_cast<FeedbackSource>(source_->currentData().toInt());
    // The widgets used below exist only when the model can send; the fields copied so far are
    // enough for copiedReport.
    if (!model_.canSend()) {
        return;
    }
    fields.contactEmail = contactEmail_->text().toStdString();
    fields.includeSystemInformation = includeSystemInformation_->isChecked();
    contactHint_->setVisible(!FeedbackForm::isContactEmailValid(fields.contactEmail));
    submit_->setEnabled(model_.canSubmit());
}

// Puts the sheet in line with the model's state. Without a service there is nothing to show, as
// the state can't leave idle.
void FeedbackFormView::showState() {
    if (!model_.canSend()) {
        return;
    }
    const FeedbackFormModel::State state = model_.state();
    const bool submitting = state == FeedbackFormModel::State::submitting;
    // Matches reject() and closeEvent(), which also refuse to close the sheet while a request is
    // running.
    cancel_->setEnabled(!submitting);
    spinner_->setVisible(submitting);
    // canSubmit() is false while submitting, so this blocks a second press, and it turns the
    // button on again after a failure if the fields still pass.
    submit_->setEnabled(model_.canSubmit());
    // Set in every state. During a retry it may still be the previous failure's text, but the
    // block around it is hidden then.
    noticeText_->setText(QString::fromStdString(model_.failureText()));
    noticeBlock_->setVisible(state == FeedbackFormModel::State::failure);
    if (state == FeedbackFormModel::State::success) {
        reference_->setText(QString::fromStdString(FeedbackForm::referenceText(model_.reference())));
        // The page is switched before focus is given, because a button on a hidden page can't take
        // the focus yet. Making Done the default also takes Enter away from the submit button.
        pages_->setCurrentIndex(1);
        done_->setDefault(true);
        done_->setFocus();
    }
}

// QDialog calls this for Escape as well as for Cancel. While a request is running it does nothing,
// so the user stays to see the reference or the error.
void FeedbackFormView::reject() {
    if (model_.state() != FeedbackFormModel::State::submitting) {
        QDialog::reject();
    }
}

void FeedbackFormView::closeEvent(QCloseEvent* event) {
    if (model_.state() == FeedbackFormModel::State::submitting) {
        // Refuses the window's own close button during a send. Ignoring the event is what keeps
        // the window open; returning alone would not, since a close event starts out accepted.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

}  // namespace vellowstrand
