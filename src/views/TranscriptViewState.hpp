#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Outcome.hpp"
#include "store/SessionPreview.hpp"
#include "views/MarkdownBuilder.hpp"
#include "views/ToolActivityRules.hpp"

class QPalette;
class QTextDocument;

namespace vellowstrand {

// Fetches tool blocks with their content for the shown session; answers on any thread.
using ToolBlockLoader = std::function<void(std::vector<std::string> blockIDs, Completion<std::vector<PreviewBlock>> done)>;

// One invocation's disclosure: expanded or not, and its load (unloaded, loading, loaded, failed).
struct DisclosureState {
    bool isExpanded = false;
    std::optional<std::vector<PreviewBlock>> loadedBlocks;
    bool isLoading = false;
    std::optional<std::string> loadError;
};

// How the documents of Markdown messages are built: on the builder's thread, the UI thread
// waiting for them at most `waitPerTurn` in all during one turn of its event loop (a message
// built by then shows rendered at once; one built later shows its Markdown as written until its
// document arrives); a build whose parse takes longer than `deadline` is abandoned, and its
// message keeps showing the Markdown as written.
struct MarkdownRendering {
    MarkdownBuilder* builder = &MarkdownBuilder::worker();
    std::chrono::nanoseconds waitPerTurn = std::chrono::milliseconds(50);
    std::chrono::nanoseconds deadline = std::chrono::seconds(2);
};

// What the transcript's rows remember while they scroll out of existence: footers' expansion
// and filter, disclosures and their loaded blocks, and the documents of rendered Markdown.
// One per shown session; `reset` forgets everything. UI thread only.
class TranscriptViewState : public QObject {
    Q_OBJECT
public:
    static constexpr const char* loadFailedText = "Unable to load tool details.";

    explicit TranscriptViewState(QObject* parent = nullptr);
    ~TranscriptViewState() override;

    void setMarkdownRendering(MarkdownRendering rendering) { rendering_ = rendering; }

    void reset(ToolBlockLoader loader);

    ToolFooterState footer(const std::string& itemID) const;
    // Applies a chip click. Disclosures that leave the list are discarded with their blocks;
    // closing the list discards them all.
    void clickChip(const std::string& itemID, const ToolActivitySummary& activity, const ToolActivityFilter& chip);

    DisclosureState disclosure(const std::string& itemID, const std::string& invocationID) const;
    // Expands or collapses; the first expansion, and the one after a failure, fetch the blocks.
    void toggleDisclosure(const std::string& itemID, const ToolInvocation& invocation);

    // The document of a text block of item `itemID`, built once and kept while it is used
    // recently: its rendered Markdown, or, while that is being built (or when it could not be built
    // in time), its Markdown as written. When the rendering arrives, the item changes.
    std::shared_ptr<QTextDocument> markdownDocument(const std::string& itemID, const PreviewBlock& block,
                                                    bool usesUserBubbleColors, const QPalette& palette);
    // Documents whose rendering is still being built: tests and pictures wait for none.
    int pendingDocuments() const { return pendingDocuments_; }

    // While the transcript is hidden nothing is built for it: the builds under way are dropped,
    // and documents asked for meanwhile show their Markdown as written. Shown again, their items
    // change and ask again.
    void setHidden(bool hidden);

signals:
    // A row's state changed; its widget, if built, shows it again.
    void itemChanged(const QString& itemID);

private:
    struct Disclosure {
        DisclosureState state;
        // Tells this disclosure's load from one of a discarded disclosure of the same id.
        std::uint64_t identity = 0;
    };
    using DisclosureKey = std::pair<std::string, std::string>;

    void startLoading(const DisclosureKey& key, const ToolInvocation& invocation);

    ToolBlockLoader loader_;
    std::map<std::string, ToolFooterState> footers_;
    std::map<DisclosureKey, Disclosure> disclosures_;
    std::uint64_t lastIdentity_ = 0;

    struct Document {
        std::shared_ptr<QTextDocument> shown;
        // While the rendering is being built: `shown` as lent to the rows that show it. Once no
        // row holds it, the build is no longer wanted.
        std::weak_ptr<QTextDocument> lent;
        std::shared_ptr<MarkdownBuild> build;
        std::uint64_t buildNumber = 0;
        std::string itemID;
        std::list<std::string>::iterator order;
    };
    // Starts building the entry's rendering; returns what its rows show meanwhile.
    std::shared_ptr<QTextDocument> startBuild(const std::string& key, Document& entry, const PreviewBlock& block,
                                              const MarkdownTheme& theme);
    // The rendering has ended on the builder's thread.
    void buildEnded(const std::string& key, std::uint64_t buildNumber);
    void abandonBuild(Document& document);
    void forget(std::unordered_map<std::string, Document>::iterator found);
    // What the UI thread may still wait for builds this turn.
    std::chrono::nanoseconds waitLeftThisTurn();

    static constexpr size_t documentCapacity = 400;
    MarkdownRendering rendering_;
    std::list<std::string> documentOrder_;
    std::unordered_map<std::string, Document> documents_;
    int pendingDocuments_ = 0;
    std::uint64_t lastBuildNumber_ = 0;
    std::chrono::nanoseconds waitedThisTurn_{0};
    bool turnEndScheduled_ = false;
    bool hidden_ = false;
    // Items whose builds were dropped or not started while hidden.
    std::vector<std::string> unbuiltItems_;
};

}  // namespace vellowstrand
