/*
 * Takes a title from the first text block alone: if its content is empty, the title is empty and
 * later blocks are not tried.
 */
#include "ingest/SessionTitle.hpp"

#include "platform/Unicode.hpp"

namespace vellowstrand {

std::optional<std::string> SessionTitle::ofFirstTextBlock(const std::vector<NormalizedBlock>& blocks) {
    for (const auto& block : blocks) {
        if (block.type == ContentBlockType::text) {
            return std::string(firstGraphemes(block.content, promptCharacters));
        }
    }
    return std::nullopt;
}

}  // namespace vellowstrand
