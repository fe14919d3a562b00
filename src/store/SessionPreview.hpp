#pragma once

#include <optional>
#include <string>
#include <vector>

#include "store/DomainTypes.hpp"
#include "store/SharedRecords.hpp"

namespace vellowstrand {

// The read model of one session's transcript. Text and code blocks carry their content; tool
// calls, results and errors carry only their shape, and their content is fetched when expanded.

struct PreviewBlock {
    std::string id{};
    ContentBlockType type = ContentBlockType::text;
    std::string content{};
    std::optional<std::string> language{};
    // The block's own tool name, else that of the tool call with the same toolCallID.
    std::optional<std::string> toolName{};
    std::optional<std::string> toolCallID{};
    bool truncated = false;
    bool operator==(const PreviewBlock&) const = default;
};

struct PreviewMessage {
    std::string id{};
    MessageRole role = MessageRole::assistant;
    std::optional<std::string> model{};
    std::optional<Timestamp> createdAt{};
    // Its visible blocks in order; never empty.
    std::vector<PreviewBlock> blocks{};
    bool operator==(const PreviewMessage&) const = default;
};

struct SessionPreview {
    std::string id{};
    std::optional<std::string> sourceSessionID{};
    SourceKind source = SourceKind::claudeCode;
    std::string title{};
    std::optional<std::string> projectName{};
    std::optional<std::string> cwd{};
    std::optional<Timestamp> createdAt{};
    // The last activity: last message, else the source's modification time, else creation.
    std::optional<Timestamp> updatedAt{};
    bool isDeletedAtSource = false;
    std::vector<PreviewMessage> messages{};
    bool operator==(const SessionPreview&) const = default;
};

}  // namespace vellowstrand
