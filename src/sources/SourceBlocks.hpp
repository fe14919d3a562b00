#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ingest/ContentTruncationPolicy.hpp"
#include "ingest/NormalizedBlock.hpp"

namespace vellowstrand {

// The block factory of the Codex and Gemini CLI sources: the id is sha256Hex of the seed, and
// with truncation on a long content keeps its two edges under the shared truncation rule.
NormalizedBlock makeNormalizedBlock(ContentBlockType type, std::string content, std::optional<std::string> toolName,
                                    std::optional<std::string> toolCallID, std::string_view idSeed, bool truncate,
                                    const ContentTruncationPolicy& policy);

// A block kept whole, with the given id.
NormalizedBlock makeWholeBlock(ContentBlockType type, std::string content, std::string id);

}  // namespace vellowstrand
