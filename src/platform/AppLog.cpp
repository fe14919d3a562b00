/*
 * Holds each logger in a function-local static, which C++ initialises once even when several
 * threads make the first call together.
 */
#include "platform/AppLog.hpp"

namespace vellowstrand {

const Log& AppLog::globalShortcut() {
    static const Log logger("GlobalShortcut");
    return logger;
}

const Log& AppLog::searchPanel() {
    static const Log logger("SearchPanel");
    return logger;
}

const Log& AppLog::windowLayout() {
    static const Log logger("WindowLayout");
    return logger;
}

// Forwards to the logger Log itself provides, so both names give the same object.
const Log& AppLog::sessionPerformance() { return Log::sessionPerformance(); }

const Log& AppLog::resume() {
    static const Log logger("Resume");
    return logger;
}

}  // namespace vellowstrand
