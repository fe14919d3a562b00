/*
 * Measures and hashes the full text before choosing how to store it, so neither value depends on
 * the policy.
 */
#include "ingest/ContentTruncationPolicy.hpp"

#include <algorithm>

#include "platform/Sha256.hpp"
#include "platform/Utf8.hpp"

namespace vellowstrand {

TruncatedContent truncateContent(const ContentTruncationPolicy& policy, std::string_view fullText) {
    TruncatedContent result;
    const auto size = static_cast<std::int64_t>(fullText.size());
    result.originalSize = size;
    result.contentHash = sha256Hex(fullText);
    if (size <= policy.maximumBytes) {
        result.content = std::string(fullText);
        return result;
    }
    // Half the size as upper bound keeps the edges from overlapping, and 0 as lower bound keeps a
    // negative setting from becoming a huge count: with limits 65536 and 40000, a text of 70000
    // bytes gets edges of 35000.
    const auto edge = static_cast<size_t>(std::clamp<std::int64_t>(policy.retainedEdgeBytes, 0, size / 2));
    // The cuts are made in bytes; a character cut at an edge becomes U+FFFD.
    result.content = repairUtf8(fullText.substr(0, edge));
    result.content += truncationMarker;
    result.content += repairUtf8(fullText.substr(fullText.size() - edge));
    result.truncated = true;
    return result;
}

}  // namespace vellowstrand
