#pragma once

#include <string>
#include <string_view>

namespace vellowstrand {

// SHA-256 of the bytes as 64 lowercase hexadecimal characters.
std::string sha256Hex(std::string_view bytes);

// Incremental form, for data that arrives in pieces.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::string_view bytes);
    std::string finishHex();

private:
    struct State;
    State* state_;
};

}  // namespace vellowstrand
