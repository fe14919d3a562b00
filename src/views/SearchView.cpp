/*
 * Shows the search sidebar beside the detail pane and keeps both in step with the view model.
 * Input handlers hand changes to the view model, whose signals then call the show methods that
 * copy its state back into the widgets. The rows come from a results model following the same view
 * model. A change of the selected session scrolls the list, while a separate revision signal loads
 * the detail. Row menu actions run through the mutator, deletion after a confirmation, and either
 * outcome schedules a new search.
 */
#include "views/SearchView.hpp"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/AppNotifications.hpp"
#include "ui/Artwork.hpp"
#include "ui/DesignTokens.hpp"
#include "ui/DialogPresenter.hpp"
#include "ui/ErrorDescription.hpp"
#include "ui/ResultDelivery.hpp"
#include "ui/SubtleVerticalScroller.hpp"
#include "views/FilterChip.hpp"
#include "views/IndicatorlessHorizontalScrollArea.hpp"
#include "views/PlaceholderView.hpp"
#include "views/SearchResultsModel.hpp"
#include "views/SearchSessionRowDelegate.hpp"
#include "views/SearchViewModel.hpp"
#include "views/SessionDetailPane.hpp"
#include "views/SessionMutator.hpp"

namespace vellowstrand {

namespace {

// The splitter can be dragged between the sidebar's minimum and maximum; the ideal width is the
// size it asks for at the start. With the handle, the two minimum widths ask for 330 + 1 + 560 =
// 891 pixels.
constexpr int sidebarMinimumWidth = 330;
constexpr int sidebarIdealWidth = 360;
constexpr int sidebarMaximumWidth = 410;
constexpr int transcriptMinimumWidth = 560;
constexpr int chipSpacing = 16;

QString qtext(const std::string& text) { return QString::fromStdString(text); }

// A plain area filled with one of the view's colours, with an optional hairline along its bottom.
class FilledPane : public QWidget {
public:
    using Fill = QColor (*)(const QPalette&);
    // The fill is a function and not a colour: paintEvent calls it with the palette of that
    // moment, so a change of palette shows at the next paint.
    FilledPane(Fill fill, bool bottomHairline, QWidget* parent = nullptr)
        : QWidget(parent), fill_(fill), bottomHairline_(bottomHairline) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), fill_(palette()));
        if (bottomHairline_) {
            painter.fillRect(QRect(0, height() - 1, width(), 1), DesignTokens::hairline(palette()));
        }
    }

private:
    Fill fill_;
    bool bottomHairline_;
};

// The search box's rounded, outlined surface.
class SearchBoxFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(DesignTokens::hairline(palette()), 1));
        painter.setBrush(DesignTokens::surface(palette()));
        // A pen of width 1 is centred on its path. Moving the path in by half a pixel puts the
        // stroke on whole pixels inside the widget; on the bare rect it would be blurred and half
        // cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
};

QWidget* verticalHairline(int height, QWidget* parent) {
    auto* line = new FilledPane(&DesignTokens::hairline, false, parent);
    line->setFixedSize(1, height);
    return line;
}

// With TabFocus the keyboard can reach the button, but a click on it does not take the focus from
// the search field.
QToolButton* borderlessButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    return button;
}

}  // namespace

// The view model, the mutator and the dialogs have to outlive the view. The detail pane is handed
// over: adding it to the splitter makes it the splitter's child, deleted along with it. The
// widgets are built before any signal is connected, because the slots use them without null
// checks.
SearchView::SearchView(SearchViewModel& viewModel, SessionDetailPane* detailPane, SessionMutator& mutator,
                       DialogPresenter& dialogs, Actions actions, QWidget* parent)
    : QWidget(parent),
      viewModel_(viewModel),
      detailPane_(detailPane),
      mutator_(mutator),
      dialogs_(dialogs),
      actions_(std::move(actions)),
      resultsModel_(new SearchResultsModel(this)) {
    setObjectName(QStringLiteral("SearchView"));
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setChildrenCollapsible(false);
    splitter_->setHandleWidth(1);
    splitter_->addWidget(makeSidebar());
    detailPane_->setMinimumWidth(transcriptMinimumWidth);
    splitter_->addWidget(detailPane_);
    // Stretch 0 against 1 gives added window width to the detail pane, not to the sidebar.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({sidebarIdealWidth, 10000});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);

    // Comes before connectViewModel because Qt calls slots in the order of their connection: those
    // connected in here run ahead of this view's own, which look rows up in the results model.
    resultsModel_->follow(viewModel_);
    keepScrollOfTheSameSearch();
    connectViewModel();
    // With this view as the receiver, Qt drops the connection when the view is destroyed, though
    // the shared sender lives on.
    connect(&AppNotifications::shared(), &AppNotifications::focusMainSearch, this, &SearchView::focusSearchField);
    // The signals report changes, so the state the view model already has must be shown once by
    // hand.
    showQuery();
    showLifecycle();
    showSelectedSource();
    showResultsArea();
    // The transcript follows the selection from the start, as when the view comes on screen.
    loadSelectedDetail();
}

SearchView::~SearchView() = default;

QWidget* SearchView::makeSidebar() {
    auto* sidebar = new FilledPane(&DesignTokens::sidebarBackground, false);
    sidebar->setMinimumWidth(sidebarMinimumWidth);
    sidebar->setMaximumWidth(sidebarMaximumWidth);
    auto* layout = new QVBoxLayout(sidebar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeHeader());
    layout->addWidget(makeResultsArea(), 1);
    return sidebar;
}

QWidget* SearchView::makeHeader() {
    auto* header = new FilledPane(&DesignTokens::sidebarBackground, true);
    auto* layout = new QVBoxLayout(header);
    // The extra 1 at the bottom leaves room for the hairline, which FilledPane draws inside the
    // header's own area.
    layout->setContentsMargins(14, 14, 14, 8 + 1);
    layout->setSpacing(10);
    layout->addWidget(makeSearchBox());
    layout->addWidget(makeFilterRow());
    return header;
}

QWidget* SearchView::makeSearchBox() {
    auto* box = new SearchBoxFrame;
    box->setFixedHeight(34);
    searchIcon_ = new QLabel(box);
    searchIcon_->setFixedSize(16, 16);
    searchField_ = new QLineEdit(box);
    searchField_->setFrame(false);
    searchField_->setObjectName(QStringLiteral("SearchField"));
    searchField_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    QFont body = searchField_->font();
    body.setPixelSize(13);
    searchField_->setFont(body);
    // The filter sees Return and the context menu key before the field handles them. Up and Down
    // need no filter: a line edit ignores them, and they pass up through the parents to
    // keyPressEvent.
    searchField_->installEventFilter(this);
    clearButton_ = borderlessButton(box);
    clearButton_->setIcon(Artwork::icon(QStringLiteral("xmark.circle.fill"), DesignTokens::tertiaryLabel(palette())));
    clearButton_->setIconSize(QSize(14, 14));
    clearButton_->setAccessibleName(QString::fromUtf8(SearchViewText::clearSearch));
    clearButton_->setToolTip(QString::fromUtf8(SearchViewText::clearSearch));
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->setSpacing(10);
    layout->addWidget(searchIcon_);
    layout->addWidget(verticalHairline(16, box));
    layout->addWidget(searchField_, 1);
    layout->addWidget(clearButton_);

    // textEdited is emitted for the user's edits but not for setText, so the text that showQuery
    // writes does not come back here as a new query.
    connect(searchField_, &QLineEdit::textEdited, this,
            [this](const QString& text) { viewModel_.setQuery(text.toStdString()); });
    // The field is not cleared here: queryChanged leads to showQuery, which empties it and hides
    // this button. The search is scheduled explicitly, with a delay of its own.
    connect(clearButton_, &QToolButton::clicked, this, [this] {
        viewModel_.setQuery("");
        viewModel_.scheduleSearch(clearSearchDelay);
    });
    return box;
}

QWidget* SearchView::makeFilterRow() {
    auto* row = new QWidget;
    row->setFixedHeight(28);
    auto* chipsContent = new QWidget;
    auto* chipsLayout = new QHBoxLayout(chipsContent);
    chipsLayout->setContentsMargins(0, 0, 0, 0);
    // 18 in the design, whose system font is narrower than the desktop's: at 16 the five chips,
    // the chosen one in semibold, fit the row the ideal sidebar width leaves, so none is cut.
    chipsLayout->setSpacing(chipSpacing);
    // The chips are stored in the order of chipFilters(), and showSelectedSource pairs the two by
    // index. The list therefore has to come out the same at each call.
    for (const auto& filter : chipFilters()) {
        auto* chip = new FilterChip(qtext(chipTitle(filter)), chipsContent);
        chipsLayout->addWidget(chip, 0, Qt::AlignVCenter);
        connect(chip, &FilterChip::clicked, this, [this, filter] {
            viewModel_.setSelectedSource(filter);
            // The chip toggled itself; the view model decides.
            showSelectedSource();
        });
        chips_.push_back(chip);
    }
    chipStrip_ = new IndicatorlessHorizontalScrollArea(HorizontalScrollCommand{}, row);
    chipStrip_->setContent(chipsContent);
    chipStrip_->setFixedHeight(28);

    listSwitch_ = borderlessButton(row);
    listSwitch_->setFixedSize(24, 24);
    listSwitch_->setIconSize(QSize(12, 12));
    // The current list is read at the click, so one handler serves both directions. The icon and
    // label follow through lifecycleChanged.
    connect(listSwitch_, &QToolButton::clicked, this, [this] {
        const bool archived = viewModel_.lifecycle() == SessionLifecycleFilter::archived;
        viewModel_.setLifecycle(archived ? SessionLifecycleFilter::active : SessionLifecycleFilter::archived);
    });

    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(chipStrip_, 1);
    layout->addWidget(verticalHairline(15, row));
    layout->addWidget(listSwitch_);
    return row;
}

// Builds the three pages of which showResultsArea puts one in front. It picks them by pointer, so
// the order in which they are added does not matter to it.
QWidget* SearchView::makeResultsArea() {
    resultsStack_ = new QStackedWidget;
    unavailablePlaceholder_ = new PlaceholderView(resultsStack_);
    noResultsPlaceholder_ = new PlaceholderView(resultsStack_);
    resultsList_ = new QListView(resultsStack_);
    resultsList_->setObjectName(QStringLiteral("ResultsList"));
    resultsList_->setModel(resultsModel_);
    // setItemDelegate does not take ownership; the delegate belongs to the list because it is
    // constructed with the list as parent.
    resultsList_->setItemDelegate(new SearchSessionRowDelegate(resultsList_));
    // The selection is the view model's, drawn by the delegate; arrows reach this view.
    resultsList_->setSelectionMode(QAbstractItemView::NoSelection);
    // A click on a row thus leaves the focus in the search field, and typing can go on.
    resultsList_->setFocusPolicy(Qt::NoFocus);
    resultsList_->setFrameShape(QFrame::NoFrame);
    // Makes the scroll bar count pixels. The centring in scrollToSelection and the position kept
    // over a reset both rely on that; per item, the same numbers would mean rows.
    resultsList_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    resultsList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A new width lays the rows out again, which is needed because a snippet may then take another
    // number of lines.
    resultsList_->setResizeMode(QListView::Adjust);
    resultsList_->setMouseTracking(true);
    resultsList_->setContextMenuPolicy(Qt::CustomContextMenu);
    resultsList_->viewport()->setAutoFillBackground(false);
    installSubtleScrollIndicator(*resultsList_);
    connect(resultsList_, &QListView::clicked, this, [this](const QModelIndex& index) { clickRow(index.row()); });
    // The first click of the pair has already selected the row through clickRow.
    connect(resultsList_, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        if (actions_.open) {
            actions_.open(resultsModel_->result(index.row()));
        }
    });
    // The position is in the viewport's coordinates, hence the mapping from the viewport and not
    // from the list. Below the last row the index is invalid and no menu opens. The selection is
    // left as it is.
    connect(resultsList_, &QListView::customContextMenuRequested, this, [this](const QPoint& position) {
        const QModelIndex index = resultsList_->indexAt(position);
        if (index.isValid()) {
            showRowMenu(index.row(), resultsList_->viewport()->mapToGlobal(position));
        }
    });
    resultsStack_->addWidget(unavailablePlaceholder_);
    resultsStack_->addWidget(resultsList_);
    resultsStack_->addWidget(noResultsPlaceholder_);
    return resultsStack_;
}

void SearchView::connectViewModel() {
    // The results area is refreshed as well, because the title and hint of its "no results" page
    // depend on the query.
    connect(&viewModel_, &SearchViewModel::queryChanged, this, [this] {
        showQuery();
        showResultsArea();
    });
    connect(&viewModel_, &SearchViewModel::lifecycleChanged, this, &SearchView::showLifecycle);
    connect(&viewModel_, &SearchViewModel::selectedSourceChanged, this, &SearchView::showSelectedSource);
    connect(&viewModel_, &SearchViewModel::resultsChanged, this, &SearchView::showResultsArea);
    connect(&viewModel_, &SearchViewModel::errorMessageChanged, this, &SearchView::showResultsArea);
    connect(&viewModel_, &SearchViewModel::selectedSessionIDChanged, this, &SearchView::scrollToSelection);
    // Tied to the revision and not to the session ID, so that a click on the row already selected
    // can load its detail again.
    connect(&viewModel_, &SearchViewModel::detailSelectionRevisionChanged, this, &SearchView::loadSelectedDetail);
}

// The same search answered again (while a pass imports) leaves the list where the user scrolled
// it; a reset alone took it elsewhere. Another query, filter or list starts at the top.
void SearchView::keepScrollOfTheSameSearch() {
    // Read before the reset, as the list goes back to its top during it.
    connect(resultsModel_, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { scrollBeforeReset_ = resultsList_->verticalScrollBar()->value(); });
    connect(resultsModel_, &QAbstractItemModel::modelReset, this, [this] {
        // The query, the source and the lifecycle together identify a search; a difference in one
        // of them is enough to leave the list at the top.
        auto search = std::make_tuple(viewModel_.query(), viewModel_.selectedSource(), viewModel_.lifecycle());
        if (search == listedSearch_) {
            // After a reset the list lays its rows out later. Done now, the scroll bar gets its
            // new range first; otherwise setValue would be clamped to the old, possibly empty one.
            // If fewer rows came back, the position is clamped to the new end.
            resultsList_->doItemsLayout();
            resultsList_->verticalScrollBar()->setValue(scrollBeforeReset_);
        }
        listedSearch_ = std::move(search);
    });
}

QWidget* SearchView::resultsArea() const { return resultsStack_->currentWidget(); }

void SearchView::showQuery() {
    const QString query = qtext(viewModel_.query());
    // setText moves the cursor to the end, so a text that already matches is left alone. When "b"
    // is typed between "a" and "c", both sides hold "abc" and the cursor stays where it was.
    if (searchField_->text() != query) {
        searchField_->setText(query);
    }
    clearButton_->setVisible(!query.isEmpty());
}

// The icon and placeholder of the search box stand for the list being searched, whereas the switch
// shows the list it would lead to.
void SearchView::showLifecycle() {
    const bool archived = viewModel_.lifecycle() == SessionLifecycleFilter::archived;
    searchIcon_->setPixmap(Artwork::icon(archived ? QStringLiteral("archivebox.fill") : QStringLiteral("magnifyingglass"),
                                      DesignTokens::secondaryLabel(palette()))
                               .pixmap(16, 16));
    searchField_->setPlaceholderText(
        QString::fromUtf8(archived ? SearchViewText::archivedPlaceholder : SearchViewText::activePlaceholder));
    listSwitch_->setIcon(Artwork::icon(archived ? QStringLiteral("chevron.backward") : QStringLiteral("archivebox"),
                                    archived ? DesignTokens::accentForeground(palette()) : DesignTokens::secondaryLabel(palette())));
    const QString label = QString::fromUtf8(archived ? SearchViewText::showActive : SearchViewText::showArchived);
    listSwitch_->setToolTip(label);
    listSwitch_->setAccessibleName(label);
}

// Sets every chip, chosen or not, so it also undoes the toggle a chip made by itself when clicked.
void SearchView::showSelectedSource() {
    const auto filters = chipFilters();
    FilterChip* selected = nullptr;
    for (size_t index = 0; index < chips_.size(); ++index) {
        const bool chosen = filters[index] == viewModel_.selectedSource();
        chips_[index]->setChecked(chosen);
        selected = chosen ? chips_[index] : selected;
    }
    // The chosen chip is in semibold and so wider: the strip is told of the new widths before it
    // is asked to scroll to that chip.
    chipStrip_->contentChanged();
    if (selected != nullptr) {
        chipStrip_->scrollToShow(selected);
    }
}

void SearchView::showResultsArea() {
    // An error message is dereferenced in the first case, so resultsAreaContent may answer
    // searchUnavailable only when there is one.
    switch (resultsAreaContent(viewModel_.errorMessage(), !viewModel_.results().empty())) {
        case ResultsAreaContent::searchUnavailable:
            unavailablePlaceholder_->show(QStringLiteral("exclamationmark.triangle"),
                                          QString::fromUtf8(SearchViewText::searchUnavailable),
                                          qtext(*viewModel_.errorMessage()));
            resultsStack_->setCurrentWidget(unavailablePlaceholder_);
            return;
        case ResultsAreaContent::results:
            resultsStack_->setCurrentWidget(resultsList_);
            return;
        case ResultsAreaContent::noResults:
            noResultsPlaceholder_->show(QStringLiteral("magnifyingglass"), qtext(noResultsTitle(viewModel_.query())),
                                        viewModel_.query().empty()
                                            ? QString()
                                            : QStringLiteral("Check the spelling or try a new search."));
            resultsStack_->setCurrentWidget(noResultsPlaceholder_);
            return;
    }
}

void SearchView::scrollToSelection() {
    const auto& selected = viewModel_.selectedSessionID();
    // Only a move to another session scrolls; none scrolls nothing.
    if (!selected || selected == scrolledSessionID_) {
        scrolledSessionID_ = selected;
        return;
    }
    // Recorded even if the session turns out not to be listed, so its later arrival in the results
    // does not scroll the list. Clearing the selection clears the record too, and selecting the
    // same session afterwards scrolls again.
    scrolledSessionID_ = selected;
    const int row = resultsModel_->rowOf(*selected);
    if (row < 0) {
        return;
    }
    // The row comes to the middle of the list with a short ease-out.
    QScrollBar* bar = resultsList_->verticalScrollBar();
    // The rect is relative to the viewport, so the bar's value is added to get a position in the
    // whole list. At value 200, with the row's centre at 500 in a viewport 400 high, the target is
    // 200 + 500 - 200 = 500. Near either end the clamp wins and the row stays off centre.
    const QRect rect = resultsList_->visualRect(resultsModel_->index(row));
    const int target = std::clamp(bar->value() + rect.center().y() - resultsList_->viewport()->height() / 2,
                                  bar->minimum(), bar->maximum());
    if (target == bar->value()) {
        return;
    }
    // No start value is set, so the animation begins wherever the bar stands. The bar owns it, and
    // it deletes itself once stopped.
    auto* animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(static_cast<int>(DesignTokens::quickEaseOut.duration.count()));
    animation->setEasingCurve(DesignTokens::quickEaseOut.curve);
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void SearchView::loadSelectedDetail() {
    const SearchResult* selected = viewModel_.selectedResult();
    if (selected == nullptr) {
        detailPane_->clear();
        return;
    }
    // The delay counts for one load: it is taken and set back to zero, so a load that no arrow key
    // caused starts without it.
    const auto delay = std::exchange(detailLoadDelay_, std::chrono::nanoseconds::zero());
    detailPane_->load(selected->sessionID, selected->matchedBlockID, delay);
}

// The session is set before the revision goes up, because the revision's signal makes
// loadSelectedDetail read the selected result. Setting the delay to zero drops one that an arrow
// key left behind without a load.
void SearchView::clickRow(int row) {
    detailLoadDelay_ = std::chrono::nanoseconds::zero();
    viewModel_.setSelectedSessionID(resultsModel_->result(row).sessionID);
    viewModel_.incrementDetailSelectionRevision();
}

void SearchView::submit(bool commandKeyDown) {
    const SearchResult* selected = viewModel_.selectedResult();
    // The selected result may be null. submitSelection has to answer none in that case, since the
    // other two branches dereference it.
    switch (submitSelection(selected, commandKeyDown)) {
        case SubmitAction::none:
            return;
        case SubmitAction::open:
            if (actions_.open) {
                actions_.open(*selected);
            }
            return;
        case SubmitAction::resume:
            if (actions_.resume) {
                actions_.resume(*selected);
            }
            return;
    }
}

void SearchView::keyPressEvent(QKeyEvent* event) {
    static const std::pair<int, MoveDirection> moves[] = {{Qt::Key_Up, MoveDirection::up},
                                                          {Qt::Key_Down, MoveDirection::down},
                                                          {Qt::Key_Left, MoveDirection::left},
                                                          {Qt::Key_Right, MoveDirection::right}};
    for (const auto& [key, direction] : moves) {
        if (event->key() == key) {
            // Set before the move, because the load that uses it up can run while moveSelection is
            // still going on.
            detailLoadDelay_ = keyboardDetailDelay;
            viewModel_.moveSelection(direction);
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

bool SearchView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == searchField_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Return is the main key, Enter the one on the keypad.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Ctrl stands for Command: read at the moment of the submit.
            submit(key->modifiers().testFlag(Qt::ControlModifier));
            return true;
        }
    }
    if (watched == searchField_ && event->type() == QEvent::ContextMenu) {
        // The menu key (or Shift+F10) in the field opens the selected row's menu, so that archive
        // and delete are in reach without a pointer.
        const auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        const SearchResult* selected = viewModel_.selectedResult();
        // A context menu asked for with the mouse, or with nothing selected, falls through to the
        // field's own text menu.
        if (menuEvent->reason() == QContextMenuEvent::Keyboard && selected != nullptr) {
            const int row = resultsModel_->rowOf(selected->sessionID);
            const QRect rowRect = resultsList_->visualRect(resultsModel_->index(row));
            showRowMenu(row, resultsList_->viewport()->mapToGlobal(rowRect.center()));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Runs each time the view is shown, not just the first time, so coming back to it also puts the
// focus in the search field.
void SearchView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    focusSearchField();
}

void SearchView::focusSearchField() { searchField_->setFocus(Qt::OtherFocusReason); }

QMenu* SearchView::makeRowMenu(int row, QWidget* parent) {
    // A copy, which the actions capture in turn: a new search may reset the rows while the menu is
    // open, and the row number could then mean another session.
    const SearchResult result = resultsModel_->result(row);
    auto* menu = new QMenu(parent);
    // QMenu shows no tool tips of its actions unless told to.
    menu->setToolTipsVisible(true);
    const auto items = rowMenuItems(result);
    for (size_t index = 0; index < items.size(); ++index) {
        const RowMenuItem& item = items[index];
        // Sets the first item apart from the rest; a menu of one item gets no separator.
        if (index == 1) {
            menu->addSeparator();
        }
        QAction* action = menu->addAction(qtext(item.title));
        action->setEnabled(item.enabled);
        action->setToolTip(qtext(item.toolTip));
        connect(action, &QAction::triggered, this, [this, kind = item.kind, result] {
            // Deletion goes through the confirmation first; the other kinds start at once.
            if (kind == SessionMutationKind::deleteSession) {
                requestDeletion(result);
            } else {
                performMutation(kind, result);
            }
        });
    }
    return menu;
}

void SearchView::showRowMenu(int row, const QPoint& globalPosition) {
    QMenu* menu = makeRowMenu(row, this);
    // popup returns while the menu is still open, so the menu cannot be deleted here and does it
    // itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("RowMenu"));
    menu->popup(globalPosition);
}

// The rows are not touched here; the list changes when the new search brings its results. The
// callback does not hold on to the given result, so a temporary will do.
void SearchView::performMutation(SessionMutationKind kind, const SearchResult& result) {
    mutator_.perform(kind, result.sessionID, onResultReady<void>(this, [this](Outcome<void> outcome) {
                         // Success or failure: the list is searched again and the owner refreshes
                         // before any alert.
                         viewModel_.scheduleSearch(std::chrono::nanoseconds::zero());
                         if (actions_.onMutation) {
                             actions_.onMutation();
                         }
                         if (!outcome.hasValue()) {
                             showMutationError(describeError(outcome.error()));
                         }
                     }));
}

void SearchView::requestDeletion(const SearchResult& result) {
    // Tested here as well as in the menu, so a result that cannot be deleted never reaches the
    // dialog, whoever calls.
    if (deleteUnavailableReason(result)) {
        return;
    }
    pendingDeletion_ = result;
    const ConfirmationRequest request{SearchViewText::deleteTitle, deleteConfirmationMessage(result),
                                      SearchViewText::deleteConfirm, SearchViewText::cancel};
    // The answer may come after the view is gone; the QPointer is null by then and the callback
    // does nothing.
    QPointer<SearchView> self(this);
    dialogs_.confirm(window(), request, [self](bool confirmed) {
        if (!self) {
            return;
        }
        // Any answer ends the pending deletion before a delete starts.
        std::optional<SearchResult> pending = std::exchange(self->pendingDeletion_, std::nullopt);
        // The result is taken from the member and not from the capture, so an answer that finds it
        // already taken deletes nothing.
        if (confirmed && pending) {
            self->performMutation(SessionMutationKind::deleteSession, *pending);
        }
    });
}

void SearchView::showMutationError(std::string description) {
    // Kept until the alert is dismissed; a further error in the meantime replaces it.
    mutationError_ = std::move(description);
    const AlertRequest request{SearchViewText::operationFailed, mutationAlertMessage(mutationError_), SearchViewText::ok};
    QPointer<SearchView> self(this);
    dialogs_.alert(window(), request, [self] {
        if (self) {
            self->mutationError_.reset();
        }
    });
}

}  // namespace vellowstrand
