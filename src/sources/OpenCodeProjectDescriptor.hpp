#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellowstrand {

// One project the opencode tool knows: its identifier and work tree.
struct OpenCodeProjectDescriptor {
    std::string id;
    // An absolute path of an existing directory, as the tool wrote it.
    std::string directory;

    bool operator==(const OpenCodeProjectDescriptor&) const = default;

    // Decodes the output of "debug scrap". Elements without an id, with a relative, repeated or
    // missing work tree are left out. Throws OpenCodeCommandError::invalidJSON when the output is
    // not a JSON array of objects.
    static std::vector<OpenCodeProjectDescriptor> decodeListing(std::string_view output);
};

}  // namespace vellowstrand
