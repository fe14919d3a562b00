#pragma once

#include <string>
#include <vector>

namespace vellowstrand::bench {

// The fixed list of 30 searches of one to four words: common and rare words, phrases,
// identifiers, paths and Chinese, Japanese and Korean text. The corpus vocabulary holds them all.
const std::vector<std::string>& benchQueries();

}  // namespace vellowstrand::bench
