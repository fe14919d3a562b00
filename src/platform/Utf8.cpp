/*
 * Checks, repairs and displays bytes that should be UTF-8. One decoding step drives all three
 * loops: it tells whether a well-formed sequence starts at a position and how many bytes to move
 * on, at least one either way, so each loop ends. Repair checks the whole text first and copies
 * valid input unchanged; display escapes what is ill-formed or a control character.
 */
#include "platform/Utf8.hpp"

namespace vellowstrand {

namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

// Length of the well-formed sequence at `position`, or 0 with `consumed` set to the
// length of the maximal ill-formed subpart (at least 1), as Unicode's best practice says.
size_t wellFormedLength(std::string_view bytes, size_t position, size_t& consumed) {
    const auto byteAt = [&](size_t index) { return static_cast<unsigned char>(bytes[index]); };
    const unsigned char lead = byteAt(position);
    consumed = 1;
    if (lead < 0x80) {
        return 1;
    }
    size_t length = 0;
    // Limits of the second byte alone. The narrower ones below shut out overlong forms after E0
    // and F0, surrogates after ED and values above U+10FFFF after F4.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        // 80 to C1 and F5 to FF cannot start a sequence; consumed stays 1.
        return 0;
    }
    for (size_t offset = 1; offset < length; ++offset) {
        if (position + offset >= bytes.size()) {
            consumed = offset;
            return 0;
        }
        const unsigned char next = byteAt(position + offset);
        const unsigned char min = offset == 1 ? low : 0x80;
        const unsigned char max = offset == 1 ? high : 0xBF;
        // The offending byte is not consumed, as it may start the next sequence: E2 82 41 fails at
        // offset 2, so two bytes are consumed and 41 is read afresh.
        if (next < min || next > max) {
            consumed = offset;
            return 0;
        }
    }
    consumed = length;
    return length;
}

void appendEscaped(std::string& text, std::string_view bytes) {
    constexpr std::string_view digits = "0123456789abcdef";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text += "\\x";
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
}

bool isControl(std::string_view sequence) {
    const auto lead = static_cast<unsigned char>(sequence.front());
    // C1 controls are C2 80 to C2 9F in UTF-8; C2 A0, the no-break space, is no longer one.
    const bool c1 = sequence.size() == 2 && lead == 0xC2 && static_cast<unsigned char>(sequence[1]) < 0xA0;
    return lead < 0x20 || lead == 0x7F || c1;
}

}  // namespace

std::string visibleText(std::string_view bytes) {
    std::string text;
    size_t position = 0;
    while (position < bytes.size()) {
        size_t consumed = 0;
        const size_t length = wellFormedLength(bytes, position, consumed);
        const auto sequence = bytes.substr(position, consumed);
        // The length test comes first because isControl expects a well-formed, non-empty sequence.
        // Line feeds and tabs are escaped too: a line feed comes out as \x0a.
        if (length == 0 || isControl(sequence)) {
            appendEscaped(text, sequence);
        } else {
            text.append(sequence);
        }
        position += consumed;
    }
    return text;
}

std::string repairUtf8(std::string_view bytes) {
    if (isValidUtf8(bytes)) {
        return std::string(bytes);
    }
    std::string result;
    // The replacement takes three bytes, so five or more one-byte errors can outgrow this and
    // cause a reallocation.
    result.reserve(bytes.size() + 8);
    size_t position = 0;
    while (position < bytes.size()) {
        size_t consumed = 0;
        if (size_t length = wellFormedLength(bytes, position, consumed); length > 0) {
            result.append(bytes.substr(position, length));
        } else {
            result.append(replacementCharacter);
        }
        position += consumed;
    }
    return result;
}

bool isValidUtf8(std::string_view bytes) {
    size_t position = 0;
    while (position < bytes.size()) {
        // Fast path over ASCII.
        if (static_cast<unsigned char>(bytes[position]) < 0x80) {
            ++position;
            continue;
        }
        size_t consumed = 0;
        if (wellFormedLength(bytes, position, consumed) == 0) {
            return false;
        }
        position += consumed;
    }
    return true;
}

}  // namespace vellowstrand
