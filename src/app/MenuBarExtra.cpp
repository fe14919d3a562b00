#include "app/MenuBarExtra.hpp"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>

#include "app/AppCommands.hpp"
#include "app/AppModel.hpp"
#include "app/MenuBarView.hpp"
#include "ui/Artwork.hpp"
#include "ui/DesignTokens.hpp"
#include "ui/Preferences.hpp"

namespace vellowstrand {

namespace {

// Where the panel goes: under the icon when the tray tells where it is, else at the pointer;
// always inside the screen.
// The picture is a shape tinted like the desktop's text: trays follow the desktop's theme.
QIcon trayPicture() { return Artwork::icon(QStringLiteral("MenuBarIcon"), DesignTokens::label(QApplication::palette())); }

QPoint panelPosition(const QRect& iconGeometry, const QSize& panelSize) {
    const QPoint anchor = iconGeometry.isValid() ? iconGeometry.bottomLeft() : QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(anchor);
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return anchor;
    }
    const QRect available = screen->availableGeometry();
    int x = std::min(anchor.x(), available.right() - panelSize.width());
    int y = anchor.y();
    if (y + panelSize.height() > available.bottom()) {
        // A tray at the bottom of the screen: the panel opens above the icon.
        y = (iconGeometry.isValid() ? iconGeometry.top() : anchor.y()) - panelSize.height();
    }
    return {std::max(x, available.left()), std::max(y, available.top())};
}

}  // namespace

MenuBarExtra::MenuBarExtra(AppModel& model, AppCommands& commands, Preferences& preferences, QObject* parent)
    : QObject(parent),
      model_(model),
      commands_(commands),
      panel_(std::make_unique<MenuBarView>()),
      menu_(commands.createTrayMenu()),
      trayIcon_(std::make_unique<QSystemTrayIcon>(trayPicture())) {
    panel_->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    connect(panel_.get(), &MenuBarView::actionChosen, this, [this](MenuBarAction::Kind kind) {
        panel_->hide();
        switch (kind) {
            case MenuBarAction::Kind::sendFeedback:
                commands_.sendFeedback()->trigger();
                break;
            case MenuBarAction::Kind::settings:
                commands_.settings()->trigger();
                break;
            case MenuBarAction::Kind::quit:
                commands_.quit()->trigger();
                break;
        }
    });
    // Showing the panel starts the model, as the launch does; only the first start counts.
    connect(panel_.get(), &MenuBarView::shown, &model_, &AppModel::start);

    trayIcon_->setContextMenu(menu_.get());
    connect(trayIcon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) {
            togglePanel();
        }
    });
    for (auto changed : {&AppModel::statisticsChanged, &AppModel::isReadyChanged, &AppModel::sourceStatesChanged}) {
        connect(&model_, changed, this, &MenuBarExtra::showState);
    }
    showState();
    qApp->installEventFilter(this);
    trayIcon_->setVisible(preferences.showMenuBarExtra());
    connect(&preferences, &Preferences::showMenuBarExtraChanged, this, [this](bool shown) {
        trayIcon_->setVisible(shown);
        if (!shown) {
            panel_->hide();
        }
    });
}

MenuBarExtra::~MenuBarExtra() = default;

bool MenuBarExtra::eventFilter(QObject* watched, QEvent* event) {
    // A switch between light and dark while running: the tint follows.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
        trayIcon_->setIcon(trayPicture());
    }
    return QObject::eventFilter(watched, event);
}

MenuBarState MenuBarExtra::stateOf(const AppModel& model) {
    return MenuBarState{model.sourceOverviews(), model.statistics(), model.isReady()};
}

void MenuBarExtra::togglePanel() {
    if (panel_->isVisible()) {
        panel_->hide();
        return;
    }
    panel_->adjustSize();
    panel_->move(panelPosition(trayIcon_->geometry(), panel_->size()));
    panel_->show();
    panel_->activateWindow();
}

void MenuBarExtra::showState() {
    MenuBarState state = stateOf(model_);
    trayIcon_->setToolTip(QString::fromStdString(state.accessibilityLabel()));
    panel_->setState(std::move(state));
}

}  // namespace vellowstrand
