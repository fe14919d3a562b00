/*
 * Judges session id text without changing it. One check goes scalar by scalar, another adds the
 * length and leading-character rules on top of it, and a third tests the fixed UUID shape
 * independently of both.
 */
#include "store/SessionIdentifier.hpp"

#include <unicode/uchar.h>

#include "platform/Unicode.hpp"

namespace vellowstrand {

namespace {

constexpr std::size_t maximumIdentifierCharacters = 256;

// Ill-formed bytes read as U+FFFD, a symbol, and so are unsafe.
bool isUnsafeScalar(char32_t scalar) {
    if (scalar == U'_' || scalar == U'-' || scalar == U'.') {
        return false;
    }
    return (U_GET_GC_MASK(static_cast<UChar32>(scalar)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) == 0;
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

bool containsUnsafeIdentifierCharacters(std::string_view text) { return anyScalar(text, isUnsafeScalar); }

bool isSafeSessionIdentifier(std::string_view text) {
    // With nothing but dots find_first_not_of finds no position, so "." and ".." fail here while
    // "a.b" goes on.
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
        // Hyphens follow groups of 8, 4, 4 and 4 digits: 8, 8+1+4=13, 13+1+4=18, 18+1+4=23.
        const bool hyphen = index == 8 || index == 13 || index == 18 || index == 23;
        if (hyphen ? text[index] != '-' : !isHexDigit(text[index])) {
            return false;
        }
    }
    return true;
}

}  // namespace vellowstrand
