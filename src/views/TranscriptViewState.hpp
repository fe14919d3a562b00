#pragma once

#include <QObject>
#include <QString>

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

// What the transcript's rows remember while they scroll out of existence: footers' expansion
// and filter, disclosures and their loaded blocks, and the documents of rendered Markdown.
// One per shown session; `reset` forgets everything. UI thread only.
class TranscriptViewState : public QObject {
    Q_OBJECT
public:
    static constexpr const char* loadFailedText = "Unable to load tool details.";

    explicit TranscriptViewState(QObject* parent = nullptr);

    void reset(ToolBlockLoader loader);

    ToolFooterState footer(const std::string& itemID) const;
    // Applies a chip click. Disclosures that leave the list are discarded with their blocks;
    // closing the list discards them all.
    void clickChip(const std::string& itemID, const ToolActivitySummary& activity, const ToolActivityFilter& chip);

    DisclosureState disclosure(const std::string& itemID, const std::string& invocationID) const;
    // Expands or collapses; the first expansion, and the one after a failure, fetch the blocks.
    void toggleDisclosure(const std::string& itemID, const ToolInvocation& invocation);

    // The Markdown document of a text block, built once and kept while it is used recently.
    std::shared_ptr<QTextDocument> markdownDocument(const PreviewBlock& block, bool usesUserBubbleColors,
                                                    const QPalette& palette);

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

    static constexpr size_t documentCapacity = 400;
    std::list<std::string> documentOrder_;
    std::unordered_map<std::string, std::pair<std::shared_ptr<QTextDocument>, std::list<std::string>::iterator>> documents_;
};

}  // namespace vellowstrand
