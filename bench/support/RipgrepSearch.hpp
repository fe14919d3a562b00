#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace vellowstrand::bench {

// The search a user could do without an archive: `rg` for the words over the agents' raw files,
// case-insensitively, listing the files that hold them.
class RipgrepSearch {
public:
    explicit RipgrepSearch(const std::filesystem::path& home);

    struct Answer {
        double milliseconds = 0;
        std::size_t files = 0;
    };
    // Throws when rg cannot be started or fails.
    Answer search(const std::string& query) const;

private:
    std::vector<std::string> roots_;
    std::filesystem::path output_;
};

}  // namespace vellowstrand::bench
