#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ingest/ContentTruncationPolicy.hpp"
#include "ingest/NormalizedBlock.hpp"

namespace vellowstrand {

// Stands for an image's data, which the archive never keeps.
inline constexpr std::string_view imagePayloadOmittedText = "[Image payload omitted]";

// How much of a block's content is stored: all of it, or, for a long one, its two edges under
// the shared truncation rule.
enum class StoredContent { whole, truncated };

// The id is sha256Hex of the seed.
NormalizedBlock makeNormalizedBlock(ContentBlockType type, std::string content, std::optional<std::string> toolName,
                                    std::optional<std::string> toolCallID, std::string_view idSeed,
                                    StoredContent stored, const ContentTruncationPolicy& policy);

// A block kept whole, with the given id.
NormalizedBlock makeWholeBlock(ContentBlockType type, std::string content, std::string id);

// A block whose long content keeps its two edges under the shared truncation rule; no id yet.
NormalizedBlock makeTruncatedBlock(ContentBlockType type, std::string_view content,
                                   const ContentTruncationPolicy& policy);

}  // namespace vellowstrand
