#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ingest/NormalizedBlock.hpp"
#include "store/SharedRecords.hpp"

namespace vellowstrand {

// How the importers title a session: from the start of a prompt, and with a fixed text for a
// session that has no title at all.
struct SessionTitle {
    static constexpr std::string_view untitled = untitledSessionTitle;
    // A title taken from a prompt keeps at most this many user-perceived characters.
    static constexpr std::size_t promptCharacters = 120;

    // The start of the first text block's content, cut between characters; absent without a text block.
    static std::optional<std::string> ofFirstTextBlock(const std::vector<NormalizedBlock>& blocks);
};

}  // namespace vellowstrand
