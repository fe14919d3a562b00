#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sources/OpenCodeTime.hpp"

namespace vellowstrand {

// One session as the opencode tool lists it; what the OpenCode pass and importer receive.
struct OpenCodeSessionDescriptor {
    // The tool's session identifier, always a safe identifier (isSafeSessionIdentifier).
    std::string id;
    std::optional<std::string> title;
    // The session's directory as listed, else the directory of the project that listed it.
    std::optional<std::string> directory;
    std::optional<OpenCodeTime> createdAt;
    // Orders the listing and decides between two listings of the same session.
    std::optional<OpenCodeTime> updatedAt;

    bool operator==(const OpenCodeSessionDescriptor&) const = default;

    // Decodes the output of "session list --format json" run in `listingDirectory` (none for the
    // listing outside any project). Elements whose id is missing or unsafe are left out. Throws
    // OpenCodeCommandError::invalidJSON when the output is not a JSON array of objects.
    static std::vector<OpenCodeSessionDescriptor> decodeListing(std::string_view output,
                                                                const std::optional<std::string>& listingDirectory);

    // True when `other` was updated strictly later; a missing time counts as the earliest.
    bool isUpdatedBefore(const OpenCodeSessionDescriptor& other) const;
};

}  // namespace vellowstrand
