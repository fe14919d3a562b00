/*
 * Turns the build's version macros into strings, each made on the first call and returned by
 * reference afterwards.
 */
#include "platform/AppInfo.hpp"

#ifndef VELLOWSTRAND_VERSION
// Without a definition the macro is empty text, which valueOrDefault turns into "0.0.0".
#define VELLOWSTRAND_VERSION ""
#endif
#ifndef VELLOWSTRAND_BUILD
#define VELLOWSTRAND_BUILD ""
#endif

namespace vellowstrand {

const std::string& AppInfo::version() {
    static const std::string value = valueOrDefault(VELLOWSTRAND_VERSION, "0.0.0");
    return value;
}

const std::string& AppInfo::build() {
    static const std::string value = valueOrDefault(VELLOWSTRAND_BUILD, "0");
    return value;
}

std::string AppInfo::valueOrDefault(std::string_view value, std::string_view fallback) {
    return std::string(value.empty() ? fallback : value);
}

}  // namespace vellowstrand
