/*
 * Unwraps a parsed listing into its objects, all or nothing: one element of another type rejects
 * the whole listing with an exception, while an empty array gives an empty vector.
 */
#include "sources/OpenCodeListingJson.hpp"

#include "sources/OpenCodeCommandError.hpp"

namespace vellowstrand {

std::vector<JsonObject> listingElements(const JsonDocument& document) {
    const auto root = document.root();
    const auto array = root ? jsonArray(*root) : std::nullopt;
    if (!array) {
        throw OpenCodeCommandError::invalidJSON();
    }
    std::vector<JsonObject> elements;
    for (const JsonElement item : *array) {
        const auto object = jsonObject(item);
        if (!object) {
            throw OpenCodeCommandError::invalidJSON();
        }
        elements.push_back(*object);
    }
    return elements;
}

}  // namespace vellowstrand
