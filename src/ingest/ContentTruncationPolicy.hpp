#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vellowstrand {

// How much of a long block content is stored: contents up to `maximumBytes` UTF-8 bytes whole,
// longer ones as their two edges of `retainedEdgeBytes` around a marker.
struct ContentTruncationPolicy {
    std::int64_t maximumBytes = 65536;
    std::int64_t retainedEdgeBytes = 24576;

    bool operator==(const ContentTruncationPolicy&) const = default;
};

// What a block stores of its full text. Size and hash always describe the full text.
struct TruncatedContent {
    std::string content;
    bool truncated = false;
    std::int64_t originalSize = 0;
    std::string contentHash;
};

inline constexpr std::string_view truncationMarker = "\n\n[... truncated by Vellowstrand ...]\n\n";

TruncatedContent truncateContent(const ContentTruncationPolicy& policy, std::string_view fullText);

}  // namespace vellowstrand
