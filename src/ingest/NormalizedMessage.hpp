#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ingest/NormalizedBlock.hpp"
#include "store/DomainTypes.hpp"
#include "store/SharedRecords.hpp"

namespace vellowstrand {

// One message of a session: one `messages` row with its blocks in source order.
struct NormalizedMessage {
    std::string id;
    std::string sourceMessageID;
    MessageRole role = MessageRole::user;
    std::optional<std::string> model;
    std::optional<Timestamp> createdAt;
    std::optional<std::string> parentID;
    std::int64_t sequence = 0;  // assigned by the importer
    std::vector<NormalizedBlock> blocks;

    bool operator==(const NormalizedMessage&) const = default;
};

}  // namespace vellowstrand
