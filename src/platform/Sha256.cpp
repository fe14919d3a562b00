/*
 * Computes SHA-256 through OpenSSL's EVP interface, in one call or in pieces, and spells the
 * digest in hexadecimal. The incremental object owns one digest context from constructor to
 * destructor: `update` may feed it repeatedly, then `finishHex` ends the computation, after which
 * it must get no more data.
 */
#include "platform/Sha256.hpp"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

namespace vellowstrand {

struct Sha256::State {
    EVP_MD_CTX* context = nullptr;
};

namespace {

std::string toHex(const unsigned char* digest, unsigned int length) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex(length * 2, '0');
    for (unsigned int i = 0; i < length; ++i) {
        // The high half comes first: byte 0xAF gives 'a' (10), then 'f' (15).
        hex[2 * i] = digits[digest[i] >> 4];
        hex[2 * i + 1] = digits[digest[i] & 0x0f];
    }
    return hex;
}

}  // namespace

Sha256::Sha256() : state_(new State) {
    state_->context = EVP_MD_CTX_new();
    if (state_->context == nullptr || EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1) {
        // A destructor does not run when its constructor throws, so both allocations are released
        // here; freeing a null context does nothing.
        EVP_MD_CTX_free(state_->context);
        delete state_;
        throw std::runtime_error("SHA-256 is unavailable");
    }
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(state_->context);
    delete state_;
}

void Sha256::update(std::string_view bytes) {
    EVP_DigestUpdate(state_->context, bytes.data(), bytes.size());
}

std::string Sha256::finishHex() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(state_->context, digest.data(), &length);
    return toHex(digest.data(), length);
}

std::string sha256Hex(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    return toHex(digest.data(), length);
}

}  // namespace vellowstrand
