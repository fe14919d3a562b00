#include "views/TranscriptViewState.hpp"

#include <QPalette>
#include <QTextDocument>

#include "ui/ResultDelivery.hpp"
#include "views/MarkdownDocument.hpp"
#include "ui/DesignTokens.hpp"

namespace vellowstrand {

TranscriptViewState::TranscriptViewState(QObject* parent) : QObject(parent) {}

void TranscriptViewState::reset(ToolBlockLoader loader) {
    loader_ = std::move(loader);
    footers_.clear();
    disclosures_.clear();
    documentOrder_.clear();
    documents_.clear();
}

ToolFooterState TranscriptViewState::footer(const std::string& itemID) const {
    const auto found = footers_.find(itemID);
    return found == footers_.end() ? ToolFooterState{} : found->second;
}

void TranscriptViewState::clickChip(const std::string& itemID, const ToolActivitySummary& activity,
                                    const ToolActivityFilter& chip) {
    const ToolFooterState next = afterChipClick(footer(itemID), chip);
    footers_[itemID] = next;
    std::vector<std::string> listed;
    if (next.isExpanded) {
        for (const auto* invocation : filteredInvocations(activity, next.filter)) listed.push_back(invocation->id);
    }
    std::erase_if(disclosures_, [&](const auto& entry) {
        return entry.first.first == itemID && std::find(listed.begin(), listed.end(), entry.first.second) == listed.end();
    });
    emit itemChanged(QString::fromStdString(itemID));
}

DisclosureState TranscriptViewState::disclosure(const std::string& itemID, const std::string& invocationID) const {
    const auto found = disclosures_.find({itemID, invocationID});
    return found == disclosures_.end() ? DisclosureState{} : found->second.state;
}

void TranscriptViewState::toggleDisclosure(const std::string& itemID, const ToolInvocation& invocation) {
    const DisclosureKey key{itemID, invocation.id};
    auto [found, inserted] = disclosures_.try_emplace(key);
    if (inserted) found->second.identity = ++lastIdentity_;
    DisclosureState& state = found->second.state;
    state.isExpanded = !state.isExpanded;
    if (state.isExpanded && !state.loadedBlocks && !state.isLoading) {
        startLoading(key, invocation);
    }
    emit itemChanged(QString::fromStdString(itemID));
}

void TranscriptViewState::startLoading(const DisclosureKey& key, const ToolInvocation& invocation) {
    Disclosure& entry = disclosures_[key];
    entry.state.isLoading = true;
    entry.state.loadError.reset();
    if (!loader_) return;
    const std::uint64_t identity = entry.identity;
    loader_(blockIDsToLoad(invocation),
            onResultReady<std::vector<PreviewBlock>>(this, [this, key, identity](Outcome<std::vector<PreviewBlock>> outcome) {
                const auto found = disclosures_.find(key);
                if (found == disclosures_.end() || found->second.identity != identity) return;
                DisclosureState& state = found->second.state;
                state.isLoading = false;
                if (outcome.error()) {
                    state.loadError = loadFailedText;
                } else {
                    state.loadedBlocks = outcome.take();
                }
                emit itemChanged(QString::fromStdString(key.first));
            }));
}

std::shared_ptr<QTextDocument> TranscriptViewState::markdownDocument(const PreviewBlock& block,
                                                                      bool usesUserBubbleColors,
                                                                      const QPalette& palette) {
    const std::string key = block.id + (usesUserBubbleColors ? "|user|" : "|agent|") +
                            (DesignTokens::appearance(palette) == Appearance::dark ? "dark" : "light");
    if (const auto found = documents_.find(key); found != documents_.end()) {
        documentOrder_.splice(documentOrder_.begin(), documentOrder_, found->second.second);
        return found->second.first;
    }
    std::shared_ptr<QTextDocument> document =
        buildMarkdownDocument(block.content, MarkdownTheme::forBubble(palette, usesUserBubbleColors));
    documentOrder_.push_front(key);
    documents_.emplace(key, std::make_pair(document, documentOrder_.begin()));
    if (documents_.size() > documentCapacity) {
        documents_.erase(documentOrder_.back());
        documentOrder_.pop_back();
    }
    return document;
}

}  // namespace vellowstrand
