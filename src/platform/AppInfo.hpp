#pragma once

#include <string>
#include <string_view>

namespace vellowstrand {

// The application's version and build texts, fixed when the program was built.
struct AppInfo {
    static const std::string& version();
    static const std::string& build();

    // A build value, or its default when the build left it empty.
    static std::string valueOrDefault(std::string_view value, std::string_view fallback);
};

}  // namespace vellowstrand
