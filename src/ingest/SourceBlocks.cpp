/*
 * Builds blocks either whole or cut by the truncation policy, each with the size and hash of its
 * content. makeNormalizedBlock chooses the path, then sets the id and tool fields on whichever
 * block comes back.
 */
#include "ingest/SourceBlocks.hpp"

#include "platform/Sha256.hpp"

namespace vellowstrand {

NormalizedBlock makeNormalizedBlock(ContentBlockType type, std::string content, std::optional<std::string> toolName,
                                    std::optional<std::string> toolCallID, std::string_view idSeed,
                                    StoredContent stored, const ContentTruncationPolicy& policy) {
    // The whole path passes an empty id because the seed's hash replaces it just below. Only that
    // path can take the string over; the truncating one reads it through a view.
    NormalizedBlock block = stored == StoredContent::truncated ? makeTruncatedBlock(type, content, policy)
                                                               : makeWholeBlock(type, std::move(content), {});
    block.id = sha256Hex(idSeed);
    block.toolName = std::move(toolName);
    block.toolCallID = std::move(toolCallID);
    return block;
}

NormalizedBlock makeWholeBlock(ContentBlockType type, std::string content, std::string id) {
    NormalizedBlock block;
    block.id = std::move(id);
    block.type = type;
    // Size, in bytes, and hash must be taken before the move below empties `content`.
    block.originalSize = static_cast<std::int64_t>(content.size());
    block.contentHash = sha256Hex(content);
    block.content = std::move(content);
    return block;
}

NormalizedBlock makeTruncatedBlock(ContentBlockType type, std::string_view content,
                                   const ContentTruncationPolicy& policy) {
    TruncatedContent stored = truncateContent(policy, content);
    NormalizedBlock block;
    block.type = type;
    block.content = std::move(stored.content);
    block.truncated = stored.truncated;
    block.originalSize = stored.originalSize;
    block.contentHash = std::move(stored.contentHash);
    return block;
}

}  // namespace vellowstrand
