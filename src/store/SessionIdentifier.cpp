#include "store/SessionIdentifier.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "platform/UnicodeText.hpp"

namespace vellowstrand {

namespace {

constexpr std::size_t maximumIdentifierCharacters = 256;

bool isSafeScalar(UChar32 scalar) {
    if (scalar == '_' || scalar == '-' || scalar == '.') {
        return true;
    }
    return (U_GET_GC_MASK(scalar) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

bool containsUnsafeIdentifierCharacters(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t position = 0; position < length;) {
        UChar32 scalar = 0;
        U8_NEXT(bytes, position, length, scalar);
        if (scalar < 0 || !isSafeScalar(scalar)) {
            return true;
        }
    }
    return false;
}

bool isSafeSessionIdentifier(std::string_view text) {
    if (text.empty() || text.front() == '-' || text.find_first_not_of('.') == std::string_view::npos) {
        return false;
    }
    // Scalars first: the character count assumes well-formed text.
    return !containsUnsafeIdentifierCharacters(text) && graphemeCount(text) <= maximumIdentifierCharacters;
}

bool isUUIDText(std::string_view text) {
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t index = 0; index < text.size(); ++index) {
        const bool hyphen = index == 8 || index == 13 || index == 18 || index == 23;
        if (hyphen ? text[index] != '-' : !isHexDigit(text[index])) {
            return false;
        }
    }
    return true;
}

}  // namespace vellowstrand
