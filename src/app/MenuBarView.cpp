/*
 * Builds the tray panel once and then refills it from the state it is given. The constructor
 * creates the header, the counters, an empty source list and the action rows, and setState stores
 * a new state and passes it to the three show methods. Those use the widget pointers without a
 * check, so the parts must be built before the first setState. A timer repeats the header step
 * alone while the panel is visible, and a click on an action row leaves the panel as a signal.
 */
#include "app/MenuBarView.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/Artwork.hpp"
#include "ui/DesignFonts.hpp"
#include "ui/DesignTokens.hpp"
#include "ui/PaintedView.hpp"
#include "ui/QuietStatistic.hpp"
#include "ui/SourceStatusRow.hpp"

namespace vellowstrand {

namespace {

constexpr int headerHeight = 50;
constexpr int rowDividerInset = 52;
constexpr int counterDividerHeight = 34;
constexpr int actionRowHeight = 32;

// The hints and the ready count: captions with digits of one width.
QFont monospacedCaption() { return DesignFonts::monospaced(DesignFonts::caption().pixelSize()); }

// The format is fixed to plain so that a text holding markup characters is shown as it stands.
QLabel* plainLabel(QWidget* parent, const QFont& font) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

// Changes one role in a copy of the label's palette. The label then keeps that colour by itself
// when the surrounding palette changes, which is why showHeader sets it again on each run.
void setTextColour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// A filled circle in one colour.
class Dot : public QWidget {
public:
    explicit Dot(QWidget* parent) : QWidget(parent) { setFixedSize(7, 7); }
    void setColour(const QColor& colour) {
        colour_ = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour_);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    // Invalid until setColour runs; the panel's constructor sets it through setState before
    // anything is painted.
    QColor colour_;
};

// A one-line label that gives way first when the line is too long, ending in an ellipsis.
class ElidingLabel : public QLabel {
public:
    using QLabel::QLabel;
    // A zero minimum width lets the layout make this label narrower than its text; QLabel's own
    // minimum would keep room for the whole line.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    // Shortens the text only for drawing, so text() still returns the whole line. The pen comes
    // from the label's palette, which is how setTextColour reaches it.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        painter.setFont(font());
        painter.drawText(contentsRect(), static_cast<int>(alignment()),
                         fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()));
    }
};

// The application's tray picture, in the colour of the text around it.
class TrayPicture : public QWidget {
public:
    explicit TrayPicture(QWidget* parent) : QWidget(parent) { setFixedSize(18, 18); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Artwork::paint(painter, QStringLiteral("MenuBarIcon"), QRectF(rect()), DesignTokens::label(palette()));
    }
};

// A hairline across the width it is given, or a vertical one of a fixed height.
class Divider : public QWidget {
public:
    // A horizontal divider fixes only its height and takes its width from the layout, while a
    // vertical one fixes both.
    Divider(Qt::Orientation orientation, QWidget* parent) : QWidget(parent) {
        if (orientation == Qt::Horizontal) {
            setFixedHeight(1);
        } else {
            setFixedSize(1, counterDividerHeight);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), DesignTokens::hairline(palette()));
    }
};

// One action row: the title at the leading edge, the hint, only shown, at the trailing edge; the
// whole row takes clicks and lights up under the pointer.
class ActionRow : public QAbstractButton {
public:
    ActionRow(const MenuBarAction& action, QWidget* parent) : QAbstractButton(parent), hint_(QString::fromUtf8(action.hint)) {
        setText(QString::fromUtf8(action.title));
        setAccessibleName(text());
        setFixedHeight(actionRowHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        // Repaints the row when the pointer enters or leaves; without it the underMouse() test in
        // paintEvent could show an outdated highlight.
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::NoFocus);
    }

    // The 10 is the left and right margin of 5 that makeActions sets, so a row asks for 360 - 10 =
    // 350.
    QSize sizeHint() const override { return {MenuBarView::panelWidth - 10, actionRowHeight}; }

protected:
    // QAbstractButton draws nothing itself, so highlight, title and hint are all painted here, the
    // highlight first to stay behind the text.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(DesignTokens::hairline(palette()));
            painter.drawRoundedRect(QRectF(rect()), 5, 5);
        }
        const QRect content = rect().adjusted(10, 0, -10, 0);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(DesignFonts::system(13));
        painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter, text());
        painter.setPen(DesignTokens::secondaryLabel(palette()));
        painter.setFont(monospacedCaption());
        painter.drawText(content, Qt::AlignRight | Qt::AlignVCenter, hint_);
    }

private:
    QString hint_;
};

// The wrapper owns the painted row, so deleting the wrapper in showSources removes both. Its
// margins leave 360 - 28 = 332 for the row.
QWidget* sourceRowView(const SourceOverview& overview, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 0, 14, 0);
    layout->addWidget(new PaintedView<SourceStatusRow>(SourceStatusRow{overview}, row));
    return row;
}

}  // namespace

// Only the preparing colour depends on the palette. The switch has no default, so a compiler can
// warn when a new status is left out.
QColor menuBarStatusColor(MenuBarStatus status, const QPalette& palette) {
    switch (status) {
        case MenuBarStatus::degraded:
            return QColor::fromRgbF(0.72f, 0.43f, 0.18f);
        case MenuBarStatus::indexing:
            return DesignTokens::accent();
        case MenuBarStatus::ready:
            return QColor::fromRgbF(0.31f, 0.5f, 0.35f);
        case MenuBarStatus::preparing:
            break;
    }
    return DesignTokens::secondaryLabel(palette);
}

// The clock function is called during construction, through setState, so whatever it refers to
// must already exist. The timer is a child of the panel and needs no delete.
MenuBarView::MenuBarView(std::function<Timestamp()> now, QWidget* parent)
    : QWidget(parent), now_(std::move(now)), clock_(new QTimer(this)) {
    setObjectName(QStringLiteral("Vellowstrand.MenuBarPanel"));
    setFixedWidth(panelWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeHeader());
    layout->addWidget(new Divider(Qt::Horizontal, this));
    layout->addWidget(makeCounters());
    layout->addWidget(new Divider(Qt::Horizontal, this));
    auto* sources = new QWidget(this);
    sourceRows_ = new QVBoxLayout(sources);
    sourceRows_->setContentsMargins(0, 6, 0, 6);
    sourceRows_->setSpacing(0);
    layout->addWidget(sources);
    layout->addWidget(new Divider(Qt::Horizontal, this));
    layout->addWidget(makeActions());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // Words change at most once a second.
    clock_->setInterval(1000);
    connect(clock_, &QTimer::timeout, this, &MenuBarView::showHeader);
    // Comes last because it writes to the widgets made above. The empty state gives "Preparing
    // local index", "0/0", zero counters and no source rows.
    setState(MenuBarState{});
}

QWidget* MenuBarView::makeHeader() {
    auto* header = new QWidget(this);
    header->setFixedHeight(headerHeight);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(10);
    auto* picture = new TrayPicture(header);
    picture->setAccessibleName(QString());
    // Held as a plain QWidget, since Dot is known only inside this source file; showHeader casts
    // it back, so nothing but a Dot may be stored here.
    dot_ = new Dot(header);
    title_ = plainLabel(header, DesignFonts::system(13, QFont::DemiBold));
    separator_ = plainLabel(header, DesignFonts::system(13));
    separator_->setText(QStringLiteral("\u00b7"));
    updated_ = new ElidingLabel(header);
    updated_->setTextFormat(Qt::PlainText);
    updated_->setFont(DesignFonts::caption());
    readyCount_ = plainLabel(header, monospacedCaption());
    readyCount_->setAccessibleName(QStringLiteral("Ready sources"));
    title_->setObjectName(QStringLiteral("title"));
    separator_->setObjectName(QStringLiteral("separator"));
    updated_->setObjectName(QStringLiteral("updated"));
    readyCount_->setObjectName(QStringLiteral("readyCount"));
    auto* line = new QHBoxLayout;
    line->setSpacing(5);
    line->addWidget(title_);
    line->addWidget(separator_);
    // The stretch hands spare width to the elapsed time, which is also the one label that can
    // shrink, so title and count stay whole.
    line->addWidget(updated_, 1);
    layout->addWidget(picture);
    layout->addWidget(dot_);
    layout->addLayout(line, 1);
    layout->addWidget(readyCount_);
    return header;
}

QWidget* MenuBarView::makeCounters() {
    auto* counters = new QWidget(this);
    auto* layout = new QHBoxLayout(counters);
    layout->setContentsMargins(0, 13, 0, 13);
    layout->setSpacing(0);
    for (const char* title : {"Sessions", "Messages", "Sources"}) {
        // The list is still empty at the first counter, so three counters get two dividers between
        // them.
        if (!statistics_.empty()) {
            layout->addWidget(new Divider(Qt::Vertical, counters), 0, Qt::AlignVCenter);
        }
        // The order of the titles is the order in which showCounters fills in the values.
        statistics_.push_back(new PaintedView<QuietStatistic>(QuietStatistic{QString::fromUtf8(title), 0}, counters));
        layout->addWidget(statistics_.back());
    }
    return counters;
}

QWidget* MenuBarView::makeActions() {
    auto* actions = new QWidget(this);
    auto* layout = new QVBoxLayout(actions);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(0);
    for (const MenuBarAction& action : menuBarActions) {
        auto* row = new ActionRow(action, actions);
        // The row only reports its kind; hiding the panel and running the command are left to
        // whoever is connected.
        connect(row, &QAbstractButton::clicked, this, [this, kind = action.kind] { emit actionChosen(kind); });
        layout->addWidget(row);
    }
    return actions;
}

// The new state must be stored first, as the three methods below read it from the member.
void MenuBarView::setState(MenuBarState state) {
    state_ = std::move(state);
    showHeader();
    showCounters();
    showSources();
}

// Runs on a new state, when the panel is shown and on each timer tick. Setting the colours every
// time also lets an open panel pick up a changed palette at the next tick.
void MenuBarView::showHeader() {
    static_cast<Dot*>(dot_)->setColour(menuBarStatusColor(state_.status(), palette()));
    title_->setText(QString::fromStdString(state_.statusTitle()));
    // Read once, so the separator and the text appear and vanish together.
    const auto updated = state_.updatedText(now_());
    separator_->setVisible(updated.has_value());
    updated_->setVisible(updated.has_value());
    updated_->setText(updated ? QString::fromStdString(*updated) : QString());
    setTextColour(separator_, DesignTokens::tertiaryLabel(palette()));
    setTextColour(updated_, DesignTokens::secondaryLabel(palette()));
    readyCount_->setText(QString::fromStdString(state_.readyCountText()));
    setTextColour(readyCount_, DesignTokens::secondaryLabel(palette()));
    setAccessibleName(QString::fromStdString(state_.statusTitle()));
}

// The values stand in the order of the titles in makeCounters. The loop runs over the counters, so
// a counter added there needs a value here too, or the index passes the end of the array.
void MenuBarView::showCounters() {
    const std::int64_t values[] = {state_.statistics.sessionCount, state_.statistics.messageCount,
                                   static_cast<std::int64_t>(state_.overviews.size())};
    for (std::size_t index = 0; index < statistics_.size(); ++index) {
        // Works on a copy of the current view, which keeps its title while the number changes.
        QuietStatistic statistic = statistics_[index]->view();
        statistic.value = values[index];
        statistics_[index]->setView(std::move(statistic));
    }
}

// Throws away all rows and builds them anew. Three sources with different kinds give three rows
// and two dividers, five layout items in all.
void MenuBarView::showSources() {
    // takeAt hands over the layout item but not its widget, which still belongs to the container.
    // Both are deleted, the widget first because it is reached through the item.
    while (QLayoutItem* item = sourceRows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget* container = sourceRows_->parentWidget();
    for (std::size_t index = 0; index < state_.overviews.size(); ++index) {
        sourceRows_->addWidget(sourceRowView(state_.overviews[index], container));
        if (state_.dividerFollowsRow(index)) {
            auto* inset = new QWidget(container);
            auto* insetLayout = new QHBoxLayout(inset);
            // The inset leaves 360 - 52 = 308 for the line, which runs to the trailing edge.
            insetLayout->setContentsMargins(rowDividerInset, 0, 0, 0);
            insetLayout->addWidget(new Divider(Qt::Horizontal, inset));
            sourceRows_->addWidget(inset);
        }
    }
}

// The header is refreshed at once, since its elapsed time stood still while hidden and the first
// tick is a second away. The signal goes out last, when the panel is already up to date.
void MenuBarView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    showHeader();
    clock_->start();
    emit shown();
}

// No ticks are needed while nothing can be seen; the next showEvent starts the clock again.
void MenuBarView::hideEvent(QHideEvent* event) {
    clock_->stop();
    QWidget::hideEvent(event);
}

void MenuBarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), DesignTokens::windowBackground(palette()));
}

}  // namespace vellowstrand
