#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vellowstrand::bench {

// A small seeded generator (splitmix64) whose output is the same on every machine and compiler,
// so one seed always yields byte-identical corpora.
class CorpusRandom {
public:
    explicit CorpusRandom(std::uint64_t seed) : state_(seed) {}

    // An independent stream for item `index`, so items can be generated in any order or thread.
    CorpusRandom fork(std::uint64_t index) const;

    std::uint64_t next();
    // Uniform in [0, bound); 0 when bound is 0.
    std::uint64_t below(std::uint64_t bound);
    // Uniform in [low, high].
    std::int64_t between(std::int64_t low, std::int64_t high);
    double unit();
    bool chance(double probability);
    double logNormal(double median, double sigma);

    template <typename T>
    const T& pick(const std::vector<T>& items) {
        return items[below(items.size())];
    }

    std::string hex(std::size_t length);
    std::string alphanumeric(std::size_t length);
    std::string base64(std::size_t length);
    // Lowercase version-4 UUID text.
    std::string uuid();

private:
    std::uint64_t state_;
};

}  // namespace vellowstrand::bench
