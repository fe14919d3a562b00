/*
 * Plain value that carries a block from parsing to MessageRowWriter, which adds the message id and
 * the position when it stores the row.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "store/DomainTypes.hpp"

namespace vellowstrand {

// One typed piece of a message: one `blocks` row.
struct NormalizedBlock {
    std::string id;
    ContentBlockType type = ContentBlockType::text;
    std::string content;
    std::optional<std::string> language;
    std::optional<std::string> toolName;
    std::optional<std::string> toolCallID;
    std::optional<std::string> filePath;
    std::int64_t originalSize = 0;
    bool truncated = false;
    std::string contentHash;
    std::optional<std::string> extraJSON;

    // Compares all fields, so blocks with equal content but different ids are unequal.
    bool operator==(const NormalizedBlock&) const = default;
};

}  // namespace vellowstrand
