#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ingest/ContentTruncationPolicy.hpp"
#include "platform/JsonText.hpp"
#include "sources/OpenCodeSessionDescriptor.hpp"
#include "sources/ParsedOpenCodeSnapshot.hpp"

namespace vellowstrand {

// Turns one export of the opencode tool into a snapshot of the session. Pure and stateless: it
// never throws, and an export it cannot use gives no snapshot. May run on any thread.
class OpenCodeParser {
public:
    static constexpr std::string_view imagePlaceholder = "[Image payload omitted]";

    explicit OpenCodeParser(ContentTruncationPolicy truncationPolicy = {}) : truncationPolicy_(truncationPolicy) {}

    // None unless the export is a JSON object with a "messages" array of objects. The listing's
    // descriptor supplies the session id and stands in for missing session facts.
    std::optional<ParsedOpenCodeSnapshot> parse(std::string_view exportBytes,
                                                const OpenCodeSessionDescriptor& descriptor) const;

    // The blocks of one element of a message's "parts", at `partIndex`.
    std::vector<NormalizedBlock> blocks(JsonElement part, std::string_view messageID, std::size_t partIndex) const;

    // Any JSON value as text: strings as they are, arrays line by line, objects as compact JSON
    // with sorted keys and without image data, other values in their JSON form; absent gives "".
    static std::string valueText(std::optional<JsonElement> value);

    // A copy without image data: objects carrying inline data or an image URL, and "data:image/"
    // strings, become the placeholder text.
    static nlohmann::json redactImagePayloads(const nlohmann::json& value);

    const ContentTruncationPolicy& truncationPolicy() const { return truncationPolicy_; }

private:
    ContentTruncationPolicy truncationPolicy_;
};

}  // namespace vellowstrand
