/*
 * Translates the domain enums to and from their fixed texts through constant tables, one pair per
 * enumerator. The public functions only pick a table; two templates scan it linearly, one by
 * enumerator and one by text. Both directions of a vocabulary read the same table, so a text that
 * is written parses back to the same value. A miss gives an empty view or nullopt, not an
 * exception.
 */
#include "store/DomainTypes.hpp"

#include <utility>

namespace vellowstrand {

namespace {

// Count must match the number of entries: too small fails to compile, while too large leaves
// value-initialized pairs at the end, whose empty text would make an empty string parse as the
// first enumerator.
template <typename Enum, size_t Count>
using RawTable = std::array<std::pair<Enum, std::string_view>, Count>;

// An enumerator missing from the table compiles and yields an empty view. The returned views point
// at string literals, so callers may keep them.
template <typename Enum, size_t Count>
std::string_view lookupRaw(const RawTable<Enum, Count>& table, Enum value) {
    for (const auto& [candidate, raw] : table) {
        if (candidate == value) {
            return raw;
        }
    }
    return {};
}

template <typename Enum, size_t Count>
std::optional<Enum> lookupValue(const RawTable<Enum, Count>& table, std::string_view raw) {
    for (const auto& [candidate, text] : table) {
        if (text == raw) {
            return candidate;
        }
    }
    return std::nullopt;
}

// Changing a text orphans rows already stored with it: decodeSearchRow, for one, turns an unknown
// source into codex.
constexpr RawTable<SourceKind, 9> sourceRaw = {{
    {SourceKind::chatgptWeb, "chatgpt-web"},
    {SourceKind::claudeWeb, "claude-web"},
    {SourceKind::geminiWeb, "gemini-web"},
    {SourceKind::grokWeb, "grok-web"},
    {SourceKind::claudeCode, "claude-code"},
    {SourceKind::codex, "codex"},
    {SourceKind::geminiCLI, "gemini-cli"},
    {SourceKind::openCode, "opencode"},
    {SourceKind::cursorAgent, "cursor-agent"},
}};

// Used for output only, so these labels can change without affecting parsing; "Claude Code" is not
// accepted by sourceKindFromRaw, but "claude-code" is.
constexpr RawTable<SourceKind, 9> sourceDisplay = {{
    {SourceKind::chatgptWeb, "ChatGPT"},
    {SourceKind::claudeWeb, "Claude"},
    {SourceKind::geminiWeb, "Gemini"},
    {SourceKind::grokWeb, "Grok"},
    {SourceKind::claudeCode, "Claude Code"},
    {SourceKind::codex, "Codex"},
    {SourceKind::geminiCLI, "Gemini CLI"},
    {SourceKind::openCode, "OpenCode"},
    {SourceKind::cursorAgent, "Cursor Agent"},
}};

constexpr RawTable<MessageRole, 4> roleRaw = {{
    {MessageRole::user, "user"},
    {MessageRole::assistant, "assistant"},
    {MessageRole::system, "system"},
    {MessageRole::tool, "tool"},
}};

constexpr RawTable<ContentBlockType, 9> blockRaw = {{
    {ContentBlockType::text, "text"},
    {ContentBlockType::code, "code"},
    {ContentBlockType::toolCall, "tool_call"},
    {ContentBlockType::toolResult, "tool_result"},
    {ContentBlockType::file, "file"},
    {ContentBlockType::image, "image"},
    {ContentBlockType::citation, "citation"},
    {ContentBlockType::thinking, "thinking"},
    {ContentBlockType::error, "error"},
}};

// The last text is camel case, so "not_detected" from the status column gives nullopt in
// sourceIndexStateFromRaw.
constexpr RawTable<SourceIndexState, 5> stateRaw = {{
    {SourceIndexState::checking, "checking"},
    {SourceIndexState::indexing, "indexing"},
    {SourceIndexState::ready, "ready"},
    {SourceIndexState::degraded, "degraded"},
    {SourceIndexState::notDetected, "notDetected"},
}};

constexpr RawTable<SessionLifecycleFilter, 2> filterRaw = {{
    {SessionLifecycleFilter::active, "active"},
    {SessionLifecycleFilter::archived, "archived"},
}};

}  // namespace

std::string_view rawValue(SourceKind kind) { return lookupRaw(sourceRaw, kind); }
std::string_view displayName(SourceKind kind) { return lookupRaw(sourceDisplay, kind); }
std::optional<SourceKind> sourceKindFromRaw(std::string_view raw) { return lookupValue(sourceRaw, raw); }

std::string_view rawValue(MessageRole role) { return lookupRaw(roleRaw, role); }
std::optional<MessageRole> messageRoleFromRaw(std::string_view raw) { return lookupValue(roleRaw, raw); }

std::string_view rawValue(ContentBlockType type) { return lookupRaw(blockRaw, type); }
std::optional<ContentBlockType> contentBlockTypeFromRaw(std::string_view raw) { return lookupValue(blockRaw, raw); }

std::string_view rawValue(SourceIndexState state) { return lookupRaw(stateRaw, state); }
std::optional<SourceIndexState> sourceIndexStateFromRaw(std::string_view raw) { return lookupValue(stateRaw, raw); }

std::string_view rawValue(SessionLifecycleFilter filter) { return lookupRaw(filterRaw, filter); }
// "Archived" or an empty string gives nullopt, leaving the choice of a default to the caller.
std::optional<SessionLifecycleFilter> sessionLifecycleFilterFromRaw(std::string_view raw) {
    return lookupValue(filterRaw, raw);
}

}  // namespace vellowstrand
