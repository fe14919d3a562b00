#pragma once

#include <QObject>

#include <memory>
#include <string>

class QWidget;

namespace vellowstrand {

class Scheduler;
class SessionProvider;
class SessionResumer;
class SessionViewer;

// Owns a window that shows one session on its own: 900 by 720 at creation, never smaller than
// 720 by 520, titled "Vellowstrand Session", centred when shown. Closing only hides it.
class SessionWindowController : public QObject {
public:
    static constexpr int initialWidth = 900;
    static constexpr int initialHeight = 720;
    static constexpr int minimumWidth = 720;
    static constexpr int minimumHeight = 520;

    SessionWindowController(const std::string& sessionID, SessionProvider& sessions, SessionResumer& resumer,
                            Scheduler& scheduler, QObject* parent = nullptr);
    ~SessionWindowController() override;

    QWidget& window() { return *window_; }
    SessionViewer& viewer() { return *viewer_; }

    // Centres the window on its screen, shows it and brings it to the front.
    void showCentred();

private:
    std::unique_ptr<QWidget> window_;
    SessionViewer* viewer_;
};

}  // namespace vellowstrand
