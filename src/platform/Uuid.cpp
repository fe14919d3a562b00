/*
 * Turns sixteen bytes from OpenSSL's random generator into UUID text, and throws when the
 * generator fails, so that no id is made without random bytes.
 */
#include "platform/Uuid.hpp"

#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace vellowstrand {

std::string makeUUID() {
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw std::runtime_error("No random bytes are available");
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (size_t index = 0; index < bytes.size(); ++index) {
        // The index counts bytes of two digits each, so the hyphens fall after 8, 12, 16 and 20
        // digits.
        if (index == 4 || index == 6 || index == 8 || index == 10) {
            text.push_back('-');
        }
        text.push_back(digits[bytes[index] >> 4]);
        text.push_back(digits[bytes[index] & 0x0f]);
    }
    return text;
}

}  // namespace vellowstrand
