#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sources/OpenCodeSessionDescriptor.hpp"

namespace vellowstrand {

// The sessions the opencode tool listed, newest first, and whether the answer is whole. When a
// listing failed the missing sessions cannot be told from deleted ones, so an incomplete
// listing must not be used to mark unlisted sessions as gone at their source.
struct OpenCodeSessionListing {
    std::vector<OpenCodeSessionDescriptor> sessions;
    bool complete = true;
    // The description of the first listing that failed.
    std::optional<std::string> failure;
};

}  // namespace vellowstrand
