/*
 * Keeps per-row state outside the row widgets, so that a row built again can ask for it by item
 * id. Clicks change footers and disclosures, then emit itemChanged so that the row reads the state
 * again. A Markdown request goes through a cache ordered by recent use: a finished entry is
 * returned as it is, a miss starts a build and waits briefly, and a build still running is
 * completed later by buildEnded. Late answers are matched by identity or build number, counters
 * that reset leaves running, so results for discarded entries are dropped.
 */
#include "views/TranscriptViewState.hpp"

#include <QPalette>
#include <QPointer>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

#include "ui/ResultDelivery.hpp"
#include "views/MarkdownDocument.hpp"
#include "ui/DesignTokens.hpp"

namespace vellowstrand {

TranscriptViewState::TranscriptViewState(QObject* parent) : QObject(parent) {}

TranscriptViewState::~TranscriptViewState() {
    for (auto& [key, document] : documents_) abandonBuild(document);
}

// Builds are abandoned before the map is cleared because abandonBuild also lowers
// pendingDocuments_. No itemChanged is emitted, so the caller replaces its rows itself.
void TranscriptViewState::reset(ToolBlockLoader loader) {
    loader_ = std::move(loader);
    footers_.clear();
    disclosures_.clear();
    for (auto& [key, document] : documents_) abandonBuild(document);
    documentOrder_.clear();
    documents_.clear();
    unbuiltItems_.clear();
}

ToolFooterState TranscriptViewState::footer(const std::string& itemID) const {
    const auto found = footers_.find(itemID);
    return found == footers_.end() ? ToolFooterState{} : found->second;
}

void TranscriptViewState::clickChip(const std::string& itemID, const ToolActivitySummary& activity,
                                    const ToolActivityFilter& chip) {
    const ToolFooterState next = afterChipClick(footer(itemID), chip);
    footers_[itemID] = next;
    // Stays empty when the footer is collapsed, so the erase below then removes every disclosure
    // of this item; other items keep theirs.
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
    // Numbered on creation only: collapsing and expanding keeps the number, while a disclosure
    // recreated after being discarded gets a new one.
    if (inserted) found->second.identity = ++lastIdentity_;
    DisclosureState& state = found->second.state;
    state.isExpanded = !state.isExpanded;
    // Blocks already loaded or on their way are reused; a failure leaves neither, so the next
    // expansion tries again.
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
                // If a disclosure with identity 3 was discarded and reopened as 4, the answer for
                // 3 stops here and cannot fill the new one.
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

std::shared_ptr<QTextDocument> TranscriptViewState::markdownDocument(const std::string& itemID, const PreviewBlock& block,
                                                                      bool usesUserBubbleColors, const QPalette& palette) {
    // Bubble kind and appearance are part of the key, so block b1 can have one document under
    // b1|user|dark and another under b1|user|light.
    const std::string key = block.id + (usesUserBubbleColors ? "|user|" : "|agent|") +
                            (DesignTokens::appearance(palette) == Appearance::dark ? "dark" : "light");
    const auto theme = [&] { return MarkdownTheme::forBubble(palette, usesUserBubbleColors); };
    if (const auto found = documents_.find(key); found != documents_.end()) {
        // Marks the key as most recently used; splice keeps list iterators valid, so the stored
        // order still points at it.
        documentOrder_.splice(documentOrder_.begin(), documentOrder_, found->second.order);
        Document& entry = found->second;
        if (!entry.build) return entry.shown;
        if (auto lent = entry.lent.lock()) return lent;
        // Shown again after its rows were gone: its build may have been dropped unbuilt.
        if (std::unique_ptr<QTextDocument> rendered = entry.build->take(std::chrono::nanoseconds::zero())) {
            // The result is already taken; this clears the build and its pending count, so a
            // notice still to come finds nothing to do.
            abandonBuild(entry);
            entry.shown = std::move(rendered);
            return entry.shown;
        }
        abandonBuild(entry);
        return startBuild(key, entry, block, theme());
    }
    if (hidden_) {
        // Nothing is cached here, so the request made after showing again is a miss and starts the
        // build.
        unbuiltItems_.push_back(itemID);
        return buildMarkdownSourceDocument(block.content, theme());
    }
    Document entry;
    entry.itemID = itemID;
    documentOrder_.push_front(key);
    entry.order = documentOrder_.begin();
    Document& added = documents_.emplace(key, std::move(entry)).first->second;
    std::shared_ptr<QTextDocument> shown = startBuild(key, added, block, theme());
    // The new key is at the front, so the 401st document evicts the one used longest ago, not
    // itself.
    if (documents_.size() > documentCapacity) forget(documents_.find(documentOrder_.back()));
    return shown;
}

std::shared_ptr<QTextDocument> TranscriptViewState::startBuild(const std::string& key, Document& entry,
                                                               const PreviewBlock& block, const MarkdownTheme& theme) {
    entry.buildNumber = ++lastBuildNumber_;
    // What the rows will hold while the build runs; the document goes in once it is known.
    auto lending = std::make_shared<std::shared_ptr<QTextDocument>>();
    entry.build = rendering_.builder->start(block.content, theme, rendering_.deadline, lending,
                                            [guard = QPointer<TranscriptViewState>(this), key, number = entry.buildNumber] {
                                                postWhileAlive(guard, [guard, key, number] { guard->buildEnded(key, number); });
                                            });
    // Most messages render in far less than a frame: waiting for them spares showing their
    // Markdown as written for a moment.
    const auto waitStart = std::chrono::steady_clock::now();
    std::unique_ptr<QTextDocument> rendered = entry.build->take(waitLeftThisTurn());
    waitedThisTurn_ += std::chrono::steady_clock::now() - waitStart;
    // A build that ended without a document makes the source text final: with no build left, later
    // requests return it unchanged.
    if (rendered || entry.build->hasEnded()) {
        entry.build.reset();
        entry.shown = rendered ? std::move(rendered) : buildMarkdownSourceDocument(block.content, theme);
        return entry.shown;
    }
    entry.shown = buildMarkdownSourceDocument(block.content, theme);
    ++pendingDocuments_;
    *lending = entry.shown;
    // Points at the document but shares ownership of the lending cell. The entry's own `shown`
    // therefore does not count as a holder, and `lent` can expire once the rows let go. The cell
    // in turn keeps the document alive for rows still showing it after `shown` is replaced.
    std::shared_ptr<QTextDocument> lent(lending, entry.shown.get());
    entry.lent = lent;
    return lent;
}

void TranscriptViewState::buildEnded(const std::string& key, std::uint64_t buildNumber) {
    const auto found = documents_.find(key);
    // The document may have been dropped, or built again for another session since.
    if (found == documents_.end() || !found->second.build || found->second.buildNumber != buildNumber) return;
    Document& entry = found->second;
    std::unique_ptr<QTextDocument> rendered = entry.build->take(std::chrono::nanoseconds::zero());
    entry.build.reset();
    --pendingDocuments_;
    if (rendered) {
        entry.shown = std::move(rendered);
        emit itemChanged(QString::fromStdString(entry.itemID));
    } else if (entry.lent.expired()) {
        // Dropped unbuilt, no row showing it: built when it is shown again.
        forget(found);
    }
    // Otherwise the parse overran its deadline, and the Markdown stays as written.
}

void TranscriptViewState::forget(std::unordered_map<std::string, Document>::iterator found) {
    // Must come before the erasures: it needs the entry to correct the pending count, and the list
    // erase needs the iterator stored in it.
    abandonBuild(found->second);
    documentOrder_.erase(found->second.order);
    documents_.erase(found);
}

void TranscriptViewState::setHidden(bool hidden) {
    if (hidden == hidden_) return;
    hidden_ = hidden;
    if (hidden) {
        for (auto found = documents_.begin(); found != documents_.end();) {
            const auto next = std::next(found);
            if (found->second.build) {
                unbuiltItems_.push_back(found->second.itemID);
                forget(found);
            }
            found = next;
        }
        return;
    }
    std::vector<std::string> items;
    // Emptied before any signal, since a handler may hide the transcript again and add items.
    // Sorting brings duplicates together, so an item with three dropped blocks is announced once.
    items.swap(unbuiltItems_);
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
    for (const std::string& item : items) emit itemChanged(QString::fromStdString(item));
}

void TranscriptViewState::abandonBuild(Document& document) {
    if (!document.build) return;
    document.build->abandon();
    document.build.reset();
    --pendingDocuments_;
}

std::chrono::nanoseconds TranscriptViewState::waitLeftThisTurn() {
    if (!turnEndScheduled_) {
        turnEndScheduled_ = true;
        // The zero timer fires once control is back in the event loop, so all builds started
        // before then draw on one allowance.
        QTimer::singleShot(0, this, [this] {
            turnEndScheduled_ = false;
            waitedThisTurn_ = std::chrono::nanoseconds::zero();
        });
    }
    // With 50 ms allowed, 30 already waited leaves 20; an overshoot to 53 gives zero rather than a
    // negative wait.
    return std::max(std::chrono::nanoseconds::zero(), rendering_.waitPerTurn - waitedThisTurn_);
}

}  // namespace vellowstrand
