/*
 * Decodes a session listing into owned descriptors and compares two of them by update time. The
 * tool's order is kept and repeated sessions are not merged, so both are left to the caller. A
 * listing of the wrong shape throws from listingElements, while one unusable id costs only its own
 * element.
 */
#include "sources/OpenCodeSessionDescriptor.hpp"

#include "sources/OpenCodeListingJson.hpp"
#include "store/SessionIdentifier.hpp"

namespace vellowstrand {

std::vector<OpenCodeSessionDescriptor> OpenCodeSessionDescriptor::decodeListing(
    std::string_view output, const std::optional<std::string>& listingDirectory) {
    const JsonDocument document(output);
    std::vector<OpenCodeSessionDescriptor> sessions;
    for (const JsonObject element : listingElements(document)) {
        // The id later becomes an argument of the tool's export command.
        const auto id = jsonString(element, "id");
        if (!id || !isSafeSessionIdentifier(*id)) {
            continue;
        }
        const auto directory = jsonString(element, "directory");
        // Only the id is required: a missing title or time stays empty, and a missing directory
        // falls back to the listing's.
        sessions.push_back({.id = std::string(*id),
                            .title = jsonOwnedString(element, "title"),
                            .directory = directory ? std::optional<std::string>(*directory) : listingDirectory,
                            .createdAt = openCodeTime(jsonMember(element, "created")),
                            .updatedAt = openCodeTime(jsonMember(element, "updated"))});
    }
    return sessions;
}

bool OpenCodeSessionDescriptor::isUpdatedBefore(const OpenCodeSessionDescriptor& other) const {
    // std::optional orders an empty value before every present one.
    return updatedAt < other.updatedAt;
}

}  // namespace vellowstrand
