// The application shell: the tray panel in its states, the about panel and the menus.

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

#include "app/AboutDialog.hpp"
#include "app/AppCommands.hpp"
#include "app/MenuBarExtra.hpp"
#include "app/MenuBarView.hpp"
#include "platform/AppInfo.hpp"
#include "tools/screenshots/Scene.hpp"
#include "tools/screenshots/SceneWidgets.hpp"
#include "ui/Artwork.hpp"

namespace vellowstrand::screenshots {

namespace {

// The panel over the indexed fixture archive, five minutes after its last pass, with `change`
// applied to what the model shows.
std::unique_ptr<QWidget> panel(SceneContext& context, const std::function<void(MenuBarState&)>& change) {
    // The state is a local value, so `change` can bend one picture's rows without touching the
    // model that the other scenes read.
    MenuBarState state = MenuBarExtra::stateOf(context.appModel());
    // Read before `change` runs, so a change to the statistics cannot move the clock below. The
    // fixed fallback keeps the picture repeatable when the archive has no last pass.
    const Timestamp lastIndexed = state.statistics.lastIndexedAt.value_or(1'700'000'000);
    change(state);
    // The view gets a stopped clock: with the fallback it reads 1'700'000'300 on each call,
    // whatever the real time. The value is captured by copy because the view outlives this
    // function.
    auto view = std::make_unique<MenuBarView>([lastIndexed] { return lastIndexed + 300; });
    view->setState(std::move(state));
    return view;
}

// Overwrites the state of the rows that belong to `source` and keeps their other fields. No row is
// added, so a source missing from the overviews leaves the state as it was.
void setState(MenuBarState& state, SourceKind source, SourceIndexState sourceState) {
    for (SourceOverview& overview : state.overviews) {
        if (overview.source == source) {
            overview.state = sourceState;
        }
    }
}

std::unique_ptr<QWidget> panelReady(SceneContext& context) {
    return panel(context, [](MenuBarState&) {});
}

std::unique_ptr<QWidget> panelIndexing(SceneContext& context) {
    // Two kinds of work at once; sources not named here keep the state the model gave them.
    return panel(context, [](MenuBarState& state) {
        setState(state, SourceKind::claudeCode, SourceIndexState::indexing);
        setState(state, SourceKind::openCode, SourceIndexState::checking);
    });
}

std::unique_ptr<QWidget> panelDegraded(SceneContext& context) {
    return panel(context, [](MenuBarState& state) {
        setState(state, SourceKind::codex, SourceIndexState::degraded);
        setState(state, SourceKind::geminiCLI, SourceIndexState::notDetected);
    });
}

// Uses neither the archive nor `panel`: the rows are built by hand with zero counts, the
// statistics stay as constructed, and the view keeps its default clock.
std::unique_ptr<QWidget> panelPreparing(SceneContext&) {
    auto view = std::make_unique<MenuBarView>();
    MenuBarState state;
    for (SourceKind source : agentSourceKinds) {
        state.overviews.push_back({source, SourceIndexState::checking, 0, std::nullopt});
    }
    view->setState(std::move(state));
    return view;
}

std::unique_ptr<QWidget> aboutPanel(SceneContext&) {
    return std::make_unique<AboutDialog>(Artwork::applicationIcon(),
                                         aboutVersionText(AppInfo::version(), AppInfo::build()));
}

// A menu is a popup window and would not sit in a layout, so it is rendered to a pixmap without
// being opened. The caller's menu is only read; the label holds the picture.
QWidget* menuPicture(QMenu* menu) {
    auto* picture = new QLabel;
    picture->setPixmap(menu->grab());
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return picture;
}

// The main window's menu bar and, beneath it, each menu as it opens; then the tray icon's menu.
std::unique_ptr<QWidget> menus(SceneContext&) {
    // Static because the commands built on it live on in the returned page.
    static InertTarget target;
    auto* page = new QVBoxLayout;
    page->setSpacing(10);
    auto* window = new QWidget;
    auto* commands = new AppCommands(target, true, window);
    QMenuBar* menuBar = commands->createMenuBar(window);
    page->addWidget(caption(QStringLiteral("MAIN WINDOW MENU BAR")));
    page->addWidget(menuBar);
    auto* opened = new QHBoxLayout;
    opened->setSpacing(24);
    // Each entry of the bar must open a submenu, since `menuPicture` dereferences what `menu()`
    // returns.
    for (QAction* menu : menuBar->actions()) {
        auto* column = new QVBoxLayout;
        column->addWidget(caption(menu->text().toUpper()));
        column->addWidget(menuPicture(menu->menu()));
        column->addStretch(1);
        opened->addLayout(column);
    }
    auto* tray = new QVBoxLayout;
    tray->addWidget(caption(QStringLiteral("TRAY ICON MENU")));
    QMenu* trayMenu = commands->createTrayMenu(window);
    tray->addWidget(menuPicture(trayMenu));
    tray->addStretch(1);
    opened->addLayout(tray);
    opened->addStretch(1);
    page->addLayout(opened);
    page->addStretch(1);
    QWidget* gallery = galleryPage(page);
    // Until here `window` has no parent. The gallery now owns it, and with it the commands, so
    // they last as long as the menu bar shown.
    window->setParent(gallery);
    // An explicit hide keeps the empty window from appearing over the gallery when its parent is
    // shown.
    window->hide();
    return std::unique_ptr<QWidget>(gallery);
}

// The scene functions are passed and not called here: these objects are built during static
// initialisation, when no QApplication exists yet and a widget could not be created.
const SceneRegistration readyScene{{QStringLiteral("menu-bar-panel-ready"), QSize(), panelReady}};
const SceneRegistration indexingScene{{QStringLiteral("menu-bar-panel-indexing"), QSize(), panelIndexing}};
const SceneRegistration degradedScene{{QStringLiteral("menu-bar-panel-degraded"), QSize(), panelDegraded}};
const SceneRegistration preparingScene{{QStringLiteral("menu-bar-panel-preparing"), QSize(), panelPreparing}};
const SceneRegistration aboutScene{{QStringLiteral("about-panel"), QSize(), aboutPanel}};
const SceneRegistration menusScene{{QStringLiteral("menus"), QSize(), menus}};

}  // namespace

}  // namespace vellowstrand::screenshots
