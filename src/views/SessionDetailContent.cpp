/*
 * Builds the read-only content of a transcript once, so that later lookups need no scan. make()
 * projects the messages into items, the constructor derives a block index and the text shapes from
 * them, and the result is shared through a pointer whose deleter is release().
 */
#include "views/SessionDetailContent.hpp"

#include <string>
#include <thread>

#include "platform/AppLog.hpp"

namespace vellowstrand {
namespace {

std::unordered_map<std::string, int> indexBlocks(const std::vector<TranscriptItem>& items) {
    std::unordered_map<std::string, int> itemOfBlock;
    for (size_t index = 0; index < items.size(); ++index) {
        if (const auto* row = std::get_if<TranscriptMessageItem>(&items[index])) {
            for (const auto& block : row->message.blocks) {
                // emplace() keeps the first row if a block ID occurs twice. Items that are not
                // messages add no entry but still count: with a message, another item and a
                // message, the blocks map to rows 0 and 2.
                itemOfBlock.emplace(block.id, static_cast<int>(index));
            }
        }
    }
    return itemOfBlock;
}

std::vector<std::vector<TextShape>> measureBlocks(const std::vector<TranscriptItem>& items) {
    // One entry per item, left empty for items without a message, so item indexes fit both this
    // and the block index.
    std::vector<std::vector<TextShape>> shapes(items.size());
    for (size_t index = 0; index < items.size(); ++index) {
        if (const auto* row = std::get_if<TranscriptMessageItem>(&items[index])) {
            for (const auto& block : row->message.blocks) shapes[index].push_back(TextShape::of(block.content));
        }
    }
    return shapes;
}

// Freeing a session of hundreds of thousands of messages takes the freeing thread a good part of
// a second: past this many rows the content is freed on a thread of its own.
constexpr size_t rowsFreedInPlace = 10'000;

void release(const SessionDetailContent* content) {
    // 9,999 rows are freed here, 10,000 on a new thread. As the shared pointer's deleter, this
    // runs when the last owner lets go, so nobody else uses the content meanwhile.
    if (content->transcriptItems().size() < rowsFreedInPlace) {
        delete content;
        return;
    }
    std::thread([content] { delete content; }).detach();
}

long wholeMilliseconds(std::chrono::nanoseconds duration) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

}  // namespace

MonotonicClock steadyMonotonicClock() {
    return [] { return std::chrono::steady_clock::now().time_since_epoch(); };
}

// The index and the shapes read the member, since the parameter has been moved from.
// transcriptItems_ must therefore stay declared before both.
SessionDetailContent::SessionDetailContent(SessionPreview session, std::vector<TranscriptItem> items)
    : session_(std::move(session)),
      transcriptItems_(std::move(items)),
      itemOfBlock_(indexBlocks(transcriptItems_)),
      blockShapes_(measureBlocks(transcriptItems_)) {}

std::shared_ptr<const SessionDetailContent> SessionDetailContent::make(SessionPreview session,
                                                                      const MonotonicClock& clock) {
    const auto start = clock();
    auto items = projectTranscriptItems(session.messages);
    // Counted before the session is moved into the content.
    const auto messages = session.messages.size();
    // std::make_shared accepts no custom deleter, hence the plain new with release.
    std::shared_ptr<const SessionDetailContent> content(new SessionDetailContent(std::move(session), std::move(items)), release);
    AppLog::sessionPerformance().notice("transcript_projected messages=" + std::to_string(messages) +
                                        " items=" + std::to_string(content->transcriptItems_.size()) +
                                        " duration_ms=" + std::to_string(wholeMilliseconds(clock() - start)));
    return content;
}

int SessionDetailContent::itemIndexOfBlock(const std::string& blockID) const {
    const auto found = itemOfBlock_.find(blockID);
    return found == itemOfBlock_.end() ? -1 : found->second;
}

}  // namespace vellowstrand
