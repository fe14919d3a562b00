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
// with and without CapsLock and NumLock, which X counts as modifiers. Without an X server (pure
// Wayland, no DISPLAY) installing reports a failure and nothing is ever grabbed.
class X11HotKeyBackend : public QObject, public HotKeyBackend {
    Q_OBJECT
public:
    // Connects to the X server named by DISPLAY.
    X11HotKeyBackend();
    ~X11HotKeyBackend() override;

    int install(std::function<void()> pressed) override;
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
    void handleEvent(const void* event);
    void ungrabKeys(const Grab& grab);

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    _XCBKeySymbols* keySymbols_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    std::function<void()> pressed_;
    std::optional<Grab> grab_;
};

}  // namespace vellowstrand
