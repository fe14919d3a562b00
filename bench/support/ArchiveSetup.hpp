#pragma once

#include <cstddef>
#include <filesystem>

namespace vellowstrand::bench {

struct ArchiveSummary {
    std::size_t sessions = 0;  // archived sessions in the database afterwards
};

// Archives one in fifty active sessions through the session mutation service, as the user would,
// so that the archived list has something to list; sessions archived before are kept.
ArchiveSummary archiveSomeSessions(const std::filesystem::path& database);

}  // namespace vellowstrand::bench
