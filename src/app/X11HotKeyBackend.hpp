#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>

#include "app/HotKeyBackend.hpp"

class QSocketNotifier;
struct xcb_connection_t;
struct _XCBKeySymbols;

namespace vellowstrand {

// A key grab on the X server's root window through a connection of its own (so it works whatever
// Qt's platform is, offscreen included), Super standing for Command. The combination is grabbed
// with and without CapsLock and NumLock, which X counts as modifiers. In a Wayland session (where
// XWayland sets DISPLAY but its grabs see only X11 windows) or without an X server, installing
// reports a failure and nothing is ever grabbed. A connection that breaks later is closed to
// events and reported lost.
class X11HotKeyBackend : public QObject, public HotKeyBackend {
    Q_OBJECT
public:
    // Connects to the X server named by DISPLAY, unless the session is a Wayland one.
    X11HotKeyBackend();
    ~X11HotKeyBackend() override;

    int install(Handlers handlers) override;
    Registration grab(std::uint32_t keysym, std::uint32_t modifiers) override;
    void ungrab() override;

private:
    struct Grab {
        std::uint8_t keycode = 0;
        std::uint16_t modifiers = 0;
        std::uint32_t keysym = 0;
        std::uint32_t presetModifiers = 0;
    };

    void readEvents();
    void stopListening(int error);
    void handleEvent(const void* event);
    void ungrabKeys(const Grab& grab);

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    _XCBKeySymbols* keySymbols_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    HotKeyProblem unavailable_ = HotKeyProblem::none;
    Handlers handlers_;
    std::optional<Grab> grab_;
};

}  // namespace vellowstrand
