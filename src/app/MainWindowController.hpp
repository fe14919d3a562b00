#pragma once

#include <QMarginsF>
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QTimer;
class QWidget;

namespace vellowstrand {

class AppModel;
class DialogPresenter;
class MainWindowContent;
class Preferences;
class SessionWindowController;

// The screens as the window sees them, in the system's order, with the main one's position.
struct ScreenLayout {
    struct Screen {
        QRectF visibleFrame;
        double scale = 1.0;
    };
    std::vector<Screen> screens;
    std::optional<size_t> mainScreen;

    static ScreenLayout system();
};

// Creates the main window once and keeps it: its frame is restored (or migrated) at start, fitted
// again with the window manager's decorations once first shown, and saved on every move and
// resize; its content follows the model; sessions open in windows of their own, and a resume from
// the list falls back to such a window. UI thread only.
class MainWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr const char* windowIdentifier = "Vellowstrand.MainWindow";
    static constexpr const char* frameKey = "Vellowstrand.MainWindow.Frame";
    // Moves and resizes within this time are saved once.
    static constexpr int frameSaveDelayMilliseconds = 200;

    struct Environment {
        Preferences& preferences;
        DialogPresenter& dialogs;
        std::function<ScreenLayout()> screens = &ScreenLayout::system;
        // Finishes each session window before it is first shown (the application's menus).
        std::function<void(QWidget& window)> decorateWindow{};
    };

    MainWindowController(AppModel& model, Environment environment);
    ~MainWindowController() override;

    // Brings the window forward, then asks the search field for the focus on the next turn.
    void show();
    void openSessionWindow(const std::string& sessionID);
    void resumeSession(const std::string& sessionID);

    QWidget* window() const { return window_.get(); }
    MainWindowContent* content() const { return content_; }
    SessionWindowController* sessionWindow() const { return sessionWindow_.get(); }
    QAction* quitAction() const { return quitAction_; }
    // Writes the frame now if a save is waiting (at quit).
    void flushFrame();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createWindow();
    void placeWindow();
    QRect fitOnScreen(const QRectF& frame, const ScreenLayout& layout) const;
    QMarginsF decorations() const;
    void fitShownFrame();
    void migrate(const ScreenLayout& layout);
    void saveFrame();
    void refreshAfterMutation();
    std::string screenText() const;
    std::string contentText() const;

    AppModel& model_;
    Environment environment_;
    std::unique_ptr<QWidget> window_;
    MainWindowContent* content_ = nullptr;
    QAction* quitAction_ = nullptr;
    QTimer* saveTimer_ = nullptr;
    // Saving starts only once the frame is restored or migrated.
    bool savesFrame_ = false;
    // The window manager's decorations are known only once the window is on screen: its first
    // exposure fits the frame again, title bar included.
    bool awaitsFirstExposure_ = true;
    std::unique_ptr<SessionWindowController> sessionWindow_;
    // Earlier session windows still open: each goes away when closed, or with this controller.
    std::vector<QPointer<SessionWindowController>> earlierSessionWindows_;
};

}  // namespace vellowstrand
