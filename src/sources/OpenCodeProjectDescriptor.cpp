/*
 * Reduces a project listing to the entries whose work tree is a directory at this moment, keeping
 * the listing's order.
 */
#include "sources/OpenCodeProjectDescriptor.hpp"

#include <filesystem>
#include <set>

#include "sources/OpenCodeListingJson.hpp"

namespace vellowstrand {

std::vector<OpenCodeProjectDescriptor> OpenCodeProjectDescriptor::decodeListing(std::string_view output) {
    const JsonDocument document(output);
    std::vector<OpenCodeProjectDescriptor> projects;
    // Holds views of the document's strings, so it must not outlive `document`.
    std::set<std::string_view> seenWorktrees;
    for (const JsonObject element : listingElements(document)) {
        const auto id = jsonString(element, "id");
        const auto worktree = jsonString(element, "worktree");
        if (!id || !worktree || !worktree->starts_with('/')) {
            continue;
        }
        // A repeated work tree is skipped even when its first occurrence was not usable.
        if (!seenWorktrees.insert(*worktree).second) {
            continue;
        }
        std::error_code ignored;
        // With an error code, a path that cannot be examined counts as no directory instead of
        // throwing, so the other projects are still decoded.
        if (!std::filesystem::is_directory(std::filesystem::path(*worktree), ignored)) {
            continue;
        }
        projects.push_back({std::string(*id), std::string(*worktree)});
    }
    return projects;
}

}  // namespace vellowstrand
