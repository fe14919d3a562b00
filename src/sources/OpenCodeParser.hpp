#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ingest/ContentTruncationPolicy.hpp"
#include "platform/JsonText.hpp"
#include "sources/OpenCodeSessionDescriptor.hpp"
#include "sources/ParsedOpenCodeSnapshot.hpp"

namespace vellowstrand {

// Turns one export of the opencode tool into a snapshot of the session. Pure and stateless: it
// never throws, and an export it cannot use gives no snapshot. May run on any thread.
class OpenCodeParser {
public:
    explicit OpenCodeParser(ContentTruncationPolicy truncationPolicy = {}) : truncationPolicy_(truncationPolicy) {}

    // None unless the export is a JSON object with a "messages" array of objects. The listing's
    // descriptor supplies the session id and stands in for missing session facts.
    std::optional<ParsedOpenCodeSnapshot> parse(std::string_view exportBytes,
                                                const OpenCodeSessionDescriptor& descriptor) const;

    // The blocks of one element of a message's "parts", at `partIndex`.
    std::vector<NormalizedBlock> blocks(JsonElement part, std::string_view messageID, std::size_t partIndex) const;

    const ContentTruncationPolicy& truncationPolicy() const { return truncationPolicy_; }

private:
    ContentTruncationPolicy truncationPolicy_;
};

}  // namespace vellowstrand
