#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ingest/ContentTruncationPolicy.hpp"
#include "ingest/NormalizedBlock.hpp"

namespace vellowstrand {

// Stands for an image's data, which the archive never keeps.
inline constexpr std::string_view imagePayloadOmittedText = "[Image payload omitted]";

// The id is sha256Hex of the seed; with truncation on, a long content keeps its two edges under
// the shared truncation rule.
NormalizedBlock makeNormalizedBlock(ContentBlockType type, std::string content, std::optional<std::string> toolName,
                                    std::optional<std::string> toolCallID, std::string_view idSeed, bool truncate,
                                    const ContentTruncationPolicy& policy);

// A block kept whole, with the given id.
NormalizedBlock makeWholeBlock(ContentBlockType type, std::string content, std::string id);

// A block whose long content keeps its two edges under the shared truncation rule; no id yet.
NormalizedBlock makeTruncatedBlock(ContentBlockType type, std::string_view content,
                                   const ContentTruncationPolicy& policy);

}  // namespace vellowstrand
