#pragma once

#include <vector>

#include "platform/JsonText.hpp"

namespace vellowstrand {

// The elements of one of the tool's listings, which must be a JSON array of objects; anything
// else throws OpenCodeCommandError::invalidJSON. The objects live as long as the document.
std::vector<JsonObject> listingElements(const JsonDocument& document);

}  // namespace vellowstrand
