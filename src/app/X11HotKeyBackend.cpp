/*
 * Turns a press of one key combination anywhere on the X display into a call of the pressed
 * handler, over a connection separate from Qt's. Construction either connects or records why it
 * cannot; installing starts watching the connection's socket, and grabbing asks the server for the
 * combination. The socket's events are drained by one reader, which also notices a broken
 * connection. Only one grab is remembered: presses are compared with it and ungrabbing releases
 * it, so an earlier combination has to be released before another is grabbed.
 */
#include "app/X11HotKeyBackend.hpp"

#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <array>
#include <cstdlib>
#include <string_view>

#include "app/ShortcutPreset.hpp"

namespace vellowstrand {

namespace {

// CapsLock and NumLock (Mod2 on every common layout) change the state of a press: each
// combination is grabbed once with each of them.
constexpr std::uint16_t numLock = XCB_MOD_MASK_2;
// ORed onto the wanted modifiers one by one: Super+Shift is 0x41, so the grabs are for 0x41, 0x43
// (CapsLock), 0x51 (NumLock) and 0x53 (both).
constexpr std::array<std::uint16_t, 4> lockVariants{0, XCB_MOD_MASK_LOCK, numLock, XCB_MOD_MASK_LOCK | numLock};
// Statuses for failures found before any request is sent. X has error codes 1 and 2 of its own, so
// the problem in the registration, not the number, tells the cases apart.
constexpr int noConnection = 1;
constexpr int noKeycode = 2;
// X's BadAccess: another client holds the combination.
constexpr int badAccess = 10;

// A variable set to the empty string counts as unset.
bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Under Wayland DISPLAY names XWayland, whose grabs see only X11 windows: every grab would
// report success and the key would do nothing in the user's other windows.
bool isWaylandSession() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    return isSet("WAYLAND_DISPLAY") || (type != nullptr && std::string_view(type) == "wayland");
}

// Modifiers other than these two are dropped; command with shift gives 0x40 | 0x01 = 0x41.
std::uint16_t x11Modifiers(std::uint32_t presetModifiers) {
    std::uint16_t mask = 0;
    if ((presetModifiers & ShortcutPreset::commandModifier) != 0) {
        mask |= XCB_MOD_MASK_4;  // Super
    }
    if ((presetModifiers & ShortcutPreset::shiftModifier) != 0) {
        mask |= XCB_MOD_MASK_SHIFT;
    }
    return mask;
}

}  // namespace

X11HotKeyBackend::X11HotKeyBackend() {
    if (isWaylandSession()) {
        unavailable_ = HotKeyProblem::waylandSession;
        return;
    }
    // Stands as the reason for each early return below and is cleared only once a root window is
    // found.
    unavailable_ = HotKeyProblem::noXServer;
    if (!isSet("DISPLAY")) {
        return;
    }
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(std::getenv("DISPLAY"), &screenNumber);
    // xcb_connect returns an object even when it fails, and that object still has to be released.
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // DISPLAY may name a screen other than the first: for screen 1 of 2 this steps once and one
    // screen remains. A number beyond the last screen ends with none remaining.
    for (int index = 0; index < screenNumber && screens.rem > 0; ++index) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
        xcb_disconnect(connection);
        return;
    }
    unavailable_ = HotKeyProblem::none;
    connection_ = connection;
    root_ = screens.data->root;
    keySymbols_ = xcb_key_symbols_alloc(connection_);
}

X11HotKeyBackend::~X11HotKeyBackend() {
    if (connection_ == nullptr) {
        return;
    }
    if (grab_) {
        ungrabKeys(*grab_);
    }
    // The notifier goes before the connection, since disconnecting closes the descriptor it
    // watches.
    delete notifier_;
    xcb_key_symbols_free(keySymbols_);
    xcb_disconnect(connection_);
}

int X11HotKeyBackend::install(Handlers handlers) {
    handlers_ = std::move(handlers);
    if (connection_ == nullptr) {
        return noConnection;
    }
    // Installing again replaces the handlers and keeps the existing notifier.
    if (notifier_ == nullptr) {
        notifier_ = new QSocketNotifier(xcb_get_file_descriptor(connection_), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &X11HotKeyBackend::readEvents);
    }
    return 0;
}

HotKeyBackend::Registration X11HotKeyBackend::grab(std::uint32_t keysym, std::uint32_t modifiers) {
    if (connection_ == nullptr) {
        return {noConnection, false, unavailable_};
    }
    if (const int error = xcb_connection_has_error(connection_); error != 0) {
        return {error, false, HotKeyProblem::connectionLost};
    }
    xcb_keycode_t* keycodes = xcb_key_symbols_get_keycode(keySymbols_, keysym);
    // The list is allocated for the caller and ends with XCB_NO_SYMBOL; its first entry is used. A
    // null list and an empty one both come out as no keycode.
    const xcb_keycode_t keycode = keycodes != nullptr ? keycodes[0] : XCB_NO_SYMBOL;
    std::free(keycodes);
    if (keycode == XCB_NO_SYMBOL) {
        return {noKeycode, false, HotKeyProblem::failed};
    }
    const Grab grab{keycode, x11Modifiers(modifiers), keysym, modifiers};
    int status = 0;
    // Every variant is tried even after a failure, and the last error becomes the status.
    for (const std::uint16_t variant : lockVariants) {
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(connection_, 1, root_, grab.modifiers | variant, keycode,
                                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        // Waits for the server's answer, so a refusal is known here instead of arriving later as
        // an event.
        if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
            status = error->error_code;
            std::free(error);
        }
    }
    if (status != 0) {
        // One refused variant gives up all four, so the key never works in some lock states only.
        // Ungrabbing a combination that was not granted does nothing.
        ungrabKeys(grab);
    } else {
        grab_ = grab;
    }
    // Waiting for the replies may have queued events that the socket will not announce again.
    QTimer::singleShot(0, this, &X11HotKeyBackend::readEvents);
    if (status == 0) {
        return {0, true};
    }
    return {status, false, status == badAccess ? HotKeyProblem::taken : HotKeyProblem::failed};
}

void X11HotKeyBackend::ungrab() {
    if (connection_ != nullptr && grab_) {
        ungrabKeys(*grab_);
    }
    grab_.reset();
}

void X11HotKeyBackend::ungrabKeys(const Grab& grab) {
    for (const std::uint16_t variant : lockVariants) {
        xcb_ungrab_key(connection_, grab.keycode, root_, grab.modifiers | variant);
    }
    // Ungrab requests have no reply to wait for, so without the flush they could stay in the
    // output buffer and the keys remain held.
    xcb_flush(connection_);
}

void X11HotKeyBackend::readEvents() {
    // The timer started by a grab can fire before the handlers are installed or after the
    // connection was lost.
    if (notifier_ == nullptr || !notifier_->isEnabled()) {
        return;
    }
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        handleEvent(event);
        std::free(event);
    }
    // A broken connection's socket stays readable for ever: listening on would spin the UI thread.
    if (const int error = xcb_connection_has_error(connection_); error != 0) {
        stopListening(error);
    }
}

void X11HotKeyBackend::stopListening(int error) {
    notifier_->setEnabled(false);
    // The grab is forgotten without an ungrab request, which a broken connection could not carry.
    grab_.reset();
    if (handlers_.lost) {
        handlers_.lost(error);
    }
}

void X11HotKeyBackend::handleEvent(const void* raw) {
    const auto* event = static_cast<const xcb_generic_event_t*>(raw);
    // The top bit marks events sent with SendEvent; it is masked so that 0x82 still matches the
    // key press type, 2.
    switch (event->response_type & ~0x80) {
        case XCB_KEY_PRESS: {
            const auto* press = static_cast<const xcb_key_press_event_t*>(raw);
            // Undoes the lock variants: a press with NumLock on arrives as 0x51 and is compared as
            // 0x41.
            const std::uint16_t state = press->state & ~(XCB_MOD_MASK_LOCK | numLock);
            if (grab_ && press->detail == grab_->keycode && state == grab_->modifiers && handlers_.pressed) {
                handlers_.pressed();
            }
            return;
        }
        case XCB_MAPPING_NOTIFY: {
            // Another keyboard layout: the key may sit on another keycode now.
            auto* mapping = const_cast<xcb_mapping_notify_event_t*>(static_cast<const xcb_mapping_notify_event_t*>(raw));
            // Has to come before the new grab, which looks the key symbol up in this table.
            xcb_refresh_keyboard_mapping(keySymbols_, mapping);
            if (grab_) {
                // A copy, because ungrabbing clears the stored grab. The key symbol and preset
                // modifiers are what survive a layout change; the keycode is looked up afresh.
                const Grab previous = *grab_;
                ungrab();
                grab(previous.keysym, previous.presetModifiers);
            }
            return;
        }
        default:
            return;
    }
}

}  // namespace vellowstrand
