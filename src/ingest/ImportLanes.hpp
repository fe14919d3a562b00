#pragma once

#include <cstddef>
#include <exception>
#include <stop_token>
#include <vector>

#include "ingest/IndexingSource.hpp"

namespace vellowstrand {

// Runs a discovery's imports on a few threads at once. Most session files fit in one batch, so a
// pass that took one file at a time left the writer idle while it read the next file, and the next
// export waited for the one before. Imports of one lane still run one after the other, in discovery
// order.
class ImportLanes {
public:
    struct Failure {
        std::size_t index;  // in the discovery
        std::exception_ptr error;
    };

    // Runs every import on up to `threadCount` threads, or those started before stop was
    // requested. Returns the failures in discovery order.
    static std::vector<Failure> run(const std::vector<SessionImport>& imports, std::stop_token stop,
                                    std::size_t threadCount);
};

}  // namespace vellowstrand
