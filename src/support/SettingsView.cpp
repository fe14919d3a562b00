/*
 * Assembles the settings window, a sidebar beside a scrolling page, and keeps both in step with
 * the view model. A sidebar click sets the selection there, and its change signal makes showPage()
 * replace the page; changes in the model or the preferences refresh the open page in place. The
 * feedback category works in a similar way, with showFeedbackSheet() opening, replacing or closing
 * the sheet to match it. The sidebar and the content must be built before the first showPage(),
 * which writes to their widgets.
 */
#include "support/SettingsView.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "platform/AppInfo.hpp"
#include "support/FeedbackFormView.hpp"
#include "support/LayoutFrameCollector.hpp"
#include "support/SettingsGeneralPage.hpp"
#include "support/SettingsModel.hpp"
#include "support/SettingsSourcesPage.hpp"
#include "support/SettingsSupportPage.hpp"
#include "support/SettingsTexts.hpp"
#include "support/ToneLabel.hpp"
#include "ui/AppNotifications.hpp"
#include "ui/DesignFonts.hpp"
#include "ui/DesignTokens.hpp"
#include "ui/Preferences.hpp"

namespace vellowstrand {

// A sidebar entry: the page's title across the sidebar's width, a soft fill behind the selected
// one. It never takes the keyboard focus.
class SettingsPageButton : public QAbstractButton {
public:
    SettingsPageButton(SettingsPage page, QWidget* parent = nullptr) : QAbstractButton(parent), page_(page) {
        setText(QString::fromStdString(title(page)));
        // data() is read up to a terminating zero, which is there because rawValue() returns views
        // of whole string literals.
        setObjectName(QStringLiteral("page.") + QString::fromUtf8(rawValue(page).data()));
        setCheckable(true);
        setFocusPolicy(Qt::NoFocus);
        setFixedHeight(34);
        setFont(DesignFonts::body());
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    SettingsPage page() const { return page_; }
    // The 34 taken off the width is the sidebar's left and right margins, 17 each; the second 34
    // is the button's height.
    QSize sizeHint() const override { return {SettingsView::sidebarWidth - 34, 34}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            QColor fill = DesignTokens::label(palette());
            fill.setAlphaF(0.075f);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 3, 3);
            painter.fillPath(shape, fill);
        }
        painter.setPen(DesignTokens::label(palette()));
        painter.drawText(rect().adjusted(9, 0, -9, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }

private:
    SettingsPage page_;
};

namespace {

// A widget filled with one of the design's background colours, looked up when painted.
class Backdrop : public QWidget {
public:
    using Colour = QColor (*)(const QPalette&);
    explicit Backdrop(Colour colour, QWidget* parent = nullptr) : QWidget(parent), colour_(colour) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_(palette())); }

private:
    // Keeping the function instead of a colour lets a changed palette take effect at the next
    // repaint.
    Colour colour_;
};

QWidget* verticalDivider() {
    auto* line = new Backdrop(DesignTokens::hairline);
    line->setFixedWidth(1);
    return line;
}

// Starts from zero margins, so the column has none of the style's defaults; callers that want an
// inset set it afterwards.
QVBoxLayout* column(QWidget* owner, int spacing) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace

SettingsView::SettingsView(SettingsModel& model, Preferences& preferences, const FeedbackService* service,
                           SettingsViewModel::Addresses addresses, QWidget* parent)
    : QWidget(parent),
      model_(model),
      preferences_(preferences),
      service_(service),
      viewModel_(std::move(addresses)),
      frames_(new LayoutFrameCollector(*this, [this](const LayoutFrames& frames) {
          // The callback goes through viewModel_, so the view model has to be alive whenever the
          // collector delivers frames.
          viewModel_.layoutLog().logIfChanged(frames);
      }, this)) {
    setObjectName(QStringLiteral("SettingsView"));
    setMinimumSize(minimumWidth, minimumHeight);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildSidebar());
    layout->addWidget(verticalDivider());
    layout->addWidget(buildContent(), 1);

    connect(&viewModel_, &SettingsViewModel::selectionChanged, this, &SettingsView::showPage);
    connect(&viewModel_, &SettingsViewModel::feedbackCategoryChanged, this, &SettingsView::showFeedbackSheet);
    connect(&model_, &SettingsModel::changed, this, &SettingsView::refreshPage);
    connect(&preferences_, &Preferences::showMenuBarExtraChanged, this, &SettingsView::refreshPage);
    // The notifications object is shared, so `this` is given as the receiver: Qt then drops the
    // connection when the view is destroyed.
    connect(&AppNotifications::shared(), &AppNotifications::showFeedbackForm, this,
            [this](FeedbackCategory category) { viewModel_.handleShowFeedbackForm(category); });
    // Connecting does not replay the current selection, so the first page is shown by hand.
    showPage();
}

// The sheet's parent is the top-level window, which may outlive this view, and the sheet's privacy
// callback captures this view. It is therefore dismissed while the members are still intact.
SettingsView::~SettingsView() { closeFeedbackSheet(); }

QWidget* SettingsView::buildSidebar() {
    auto* sidebar = new Backdrop(DesignTokens::sidebarBackground);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setFixedWidth(sidebarWidth);
    auto* layout = column(sidebar, 3);
    layout->setContentsMargins(17, 26, 17, 26);

    auto* product = new ToneLabel(qText(SettingsTexts::productName), TextStyles::title3Serif(), ToneLabel::Tone::primary);
    product->setContentsMargins(10, 0, 10, 0);
    layout->addWidget(product);
    // The layout adds its own spacing of 3 between the name and the first button, so 19 - 3 = 16
    // of extra space makes the gap 19.
    layout->addSpacing(19 - layout->spacing());

    for (std::size_t index = 0; index < std::size(allSettingsPages); ++index) {
        auto* button = new SettingsPageButton(allSettingsPages[index]);
        connect(button, &QAbstractButton::clicked, this, [this, button] {
            viewModel_.setSelection(button->page());
        });
        // Filled in the order of allSettingsPages, so pageButtons_ needs a slot for each page
        // listed there.
        pageButtons_[index] = button;
        layout->addWidget(button);
    }
    layout->addStretch(1);

    auto* footer = new ToneLabel(QString::fromStdString(SettingsTexts::sidebarFooter(AppInfo::version(), AppInfo::build())),
                                 TextStyles::eyebrow(9, QFont::Medium, 0.8), ToneLabel::Tone::secondary);
    footer->setObjectName(QStringLiteral("sidebarFooter"));
    footer->setWordWrap(true);
    footer->setContentsMargins(10, 0, 10, 0);
    layout->addWidget(footer);
    return sidebar;
}

QWidget* SettingsView::buildContent() {
    content_ = new QScrollArea;
    content_->setObjectName(QStringLiteral("content"));
    content_->setFrameShape(QFrame::NoFrame);
    // The document follows the width of the viewport, so long details wrap; with the horizontal
    // bar off, there would be no bar to reach text that ran past the edge.
    content_->setWidgetResizable(true);
    content_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content_->setBackgroundRole(QPalette::Base);

    auto* document = new Backdrop(DesignTokens::surface);
    auto* layout = column(document, 0);
    layout->setContentsMargins(38, 30, 38, 30);
    eyebrow_ = new ToneLabel(QString(), TextStyles::eyebrow(10, QFont::Bold, 1), ToneLabel::Tone::accent);
    eyebrow_->setObjectName(QStringLiteral("eyebrow"));
    layout->addWidget(eyebrow_);
    layout->addSpacing(8);
    title_ = new ToneLabel(QString(), TextStyles::title2Serif(), ToneLabel::Tone::primary);
    title_->setObjectName(QStringLiteral("pageTitle"));
    layout->addWidget(title_);
    layout->addSpacing(24);
    // Marks the page's place between the title and the closing stretch, so showPage() can swap
    // pages without knowing where they go.
    pageHolder_ = new QVBoxLayout;
    pageHolder_->setContentsMargins(0, 0, 0, 0);
    pageHolder_->setSpacing(0);
    layout->addLayout(pageHolder_);
    layout->addStretch(1);
    content_->setWidget(document);
    // Scrolling moves the rows within the root without moving them within their page.
    frames_->watch(*document);
    return content_;
}

void SettingsView::showPage() {
    const SettingsPage selection = viewModel_.selection();
    // The checks are set from the selection, not from the click, so a selection made elsewhere
    // also moves the highlight. setChecked() does not emit clicked, so this does not lead back to
    // setSelection().
    for (SettingsPageButton* button : pageButtons_) {
        button->setChecked(button->page() == selection);
    }
    eyebrow_->setText(QString::fromStdString(eyebrow(selection)));
    title_->setText(QString::fromStdString(title(selection)));
    // The page before goes at once, so its reporters leave the measured frames.
    delete page_;
    switch (selection) {
        case SettingsPage::general:
            page_ = new SettingsGeneralPage(model_, preferences_, *frames_);
            break;
        case SettingsPage::sources:
            page_ = new SettingsSourcesPage(model_);
            break;
        case SettingsPage::support:
            page_ = new SettingsSupportPage(viewModel_, *frames_);
            break;
    }
    // The page was created without a parent; adding it here makes the scrolled document its
    // parent, which must happen before show(), or it would open as a window of its own.
    pageHolder_->addWidget(page_);
    // Shown now rather than on the next turn, so that no measurement finds the column without
    // a page.
    page_->show();
    frames_->scheduleCollection();
}

// The support page is left out because it reads neither the model nor the preferences and follows
// the view model's notice by itself.
void SettingsView::refreshPage() {
    if (auto* general = dynamic_cast<SettingsGeneralPage*>(page_)) {
        general->refresh();
    } else if (auto* sources = dynamic_cast<SettingsSourcesPage*>(page_)) {
        sources->refresh();
    }
}

void SettingsView::showFeedbackSheet() {
    const std::optional<FeedbackCategory> category = viewModel_.feedbackCategory();
    // The sheet's identity is its category: the same one again leaves the open form as it is,
    // brought back over the settings window that was just raised.
    if (sheet_ && category && sheet_->model().category() == *category) {
        sheet_->raise();
        sheet_->activateWindow();
        return;
    }
    // Reached when the category is gone or differs from the open sheet's. With bug open and
    // feature asked for, the bug form is dismissed here and a new form is made below.
    closeFeedbackSheet();
    if (!category) {
        return;
    }
    // Stays empty when there is no policy address.
    std::function<void()> openPrivacyPolicy;
    if (viewModel_.addresses().privacyPolicyURL) {
        openPrivacyPolicy = [this] { viewModel_.openPrivacyPolicy(); };
    }
    FeedbackFormView* sheet = new FeedbackFormView(*category, service_, std::move(openPrivacyPolicy),
                                                   viewModel_.addresses().supportEmail, window());
    sheet_ = sheet;
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        // The captured pointer ties the handler to its own sheet, so a sheet that has been
        // replaced cannot close its successor. The sheet is let go before the category is cleared,
        // so a showFeedbackSheet() run by that change finds nothing left to close.
        if (sheet_ == sheet) {
            closeFeedbackSheet();
            viewModel_.setFeedbackCategory(std::nullopt);
        }
    });
    sheet->open();
}

void SettingsView::closeFeedbackSheet() {
    FeedbackFormView* sheet = sheet_;
    if (!sheet) {
        return;
    }
    // Cleared and disconnected before hiding, so the sheet's finished handler cannot run for this
    // dismissal and a nested call returns early.
    sheet_ = nullptr;
    sheet->disconnect(this);
    sheet->hide();
    // A report on its way holds the sheet's model; the sheet goes once the answer is in, so the
    // UI thread never waits for the request.
    FeedbackFormModel& model = sheet->model();
    // While submitting, the hidden sheet waits for the next state change. Both branches use
    // deleteLater(), because this can run inside the sheet's own finished signal, where deleting
    // it at once would destroy the sender in mid-call.
    if (model.state() == FeedbackFormModel::State::submitting) {
        connect(&model, &FeedbackFormModel::stateChanged, sheet, &QObject::deleteLater);
    } else {
        sheet->deleteLater();
    }
}

}  // namespace vellowstrand
