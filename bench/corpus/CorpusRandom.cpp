/*
 * Derives numbers, identifiers and digit strings from one 64-bit state. next() is the only method
 * that advances that state, and every other draw goes through it, so an added or reordered draw
 * changes everything drawn later from the same object.
 */
#include "corpus/CorpusRandom.hpp"

#include <cmath>

namespace vellowstrand::bench {

namespace {

constexpr char hexDigits[] = "0123456789abcdef";
constexpr char alphanumerics[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr char base64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

// Works on a private mixer and leaves this state alone, so a child depends on the parent's state
// and the index, not on how many forks came before.
CorpusRandom CorpusRandom::fork(std::uint64_t index) const {
    CorpusRandom mixer(state_ ^ (index * 0xd1b54a32d192ed03ULL));
    mixer.next();
    return CorpusRandom(mixer.next());
}

std::uint64_t CorpusRandom::next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

std::uint64_t CorpusRandom::below(std::uint64_t bound) {
    return bound == 0 ? 0 : next() % bound;
}

std::int64_t CorpusRandom::between(std::int64_t low, std::int64_t high) {
    return low + static_cast<std::int64_t>(below(static_cast<std::uint64_t>(high - low) + 1));
}

double CorpusRandom::unit() {
    // Keeping 53 bits makes the result at most 1 - 2^-53, so it never reaches 1.
    return static_cast<double>(next() >> 11) * 0x1.0p-53;
}

bool CorpusRandom::chance(double probability) {
    return unit() < probability;
}

// Taking 1 - unit() gives a value in (0, 1], which keeps log away from 0.
double CorpusRandom::logNormal(double median, double sigma) {
    // Box-Muller; one of the pair is enough here.
    const double u1 = 1.0 - unit();
    const double u2 = unit();
    const double normal = std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
    return median * std::exp(sigma * normal);
}

std::string CorpusRandom::hex(std::size_t length) {
    std::string text(length, '0');
    for (auto& character : text) character = hexDigits[below(16)];
    return text;
}

std::string CorpusRandom::alphanumeric(std::size_t length) {
    std::string text(length, '0');
    // sizeof counts the closing NUL, which must not be drawn.
    for (auto& character : text) character = alphanumerics[below(sizeof alphanumerics - 1)];
    return text;
}

std::string CorpusRandom::base64(std::size_t length) {
    std::string text(length, 'A');
    for (auto& character : text) character = base64Digits[below(64)];
    return text;
}

std::string CorpusRandom::uuid() {
    std::string text = hex(32);
    text[12] = '4';
    // 8 plus 0 to 3 gives the variant digit 8, 9, a or b.
    text[16] = hexDigits[8 + below(4)];
    return text.substr(0, 8) + "-" + text.substr(8, 4) + "-" + text.substr(12, 4) + "-" + text.substr(16, 4) + "-" +
           text.substr(20);
}

}  // namespace vellowstrand::bench
