#pragma once

#include <string_view>

#include "platform/Log.hpp"

namespace vellowstrand {

// The application's five loggers, each created once on first use and shared by every thread.
struct AppLog {
    static const Log& globalShortcut();
    static const Log& searchPanel();
    static const Log& windowLayout();
    static const Log& sessionPerformance();
    static const Log& resume();

    // A Boolean argument as the log shows it.
    static constexpr std::string_view flag(bool value) { return value ? "true" : "false"; }
};

}  // namespace vellowstrand
