#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vellowstrand {

// Persisted vocabularies: each value's raw value is the text stored in the database.
// Creating a value from text succeeds only for an exact, case-sensitive raw value.

enum class SourceKind { chatgptWeb, claudeWeb, geminiWeb, grokWeb, claudeCode, codex, geminiCLI, openCode, cursorAgent };

inline constexpr std::array<SourceKind, 9> allSourceKinds = {
    SourceKind::chatgptWeb, SourceKind::claudeWeb, SourceKind::geminiWeb,  SourceKind::grokWeb,    SourceKind::claudeCode,
    SourceKind::codex,      SourceKind::geminiCLI, SourceKind::openCode,   SourceKind::cursorAgent};

// The four agent sources that are discovered, indexed and offered as filters, in pass order.
inline constexpr std::array<SourceKind, 4> agentSourceKinds = {SourceKind::claudeCode, SourceKind::codex,
                                                               SourceKind::geminiCLI, SourceKind::openCode};

std::string_view rawValue(SourceKind kind);
std::string_view displayName(SourceKind kind);
std::optional<SourceKind> sourceKindFromRaw(std::string_view raw);

enum class MessageRole { user, assistant, system, tool };

std::string_view rawValue(MessageRole role);
std::optional<MessageRole> messageRoleFromRaw(std::string_view raw);

enum class ContentBlockType { text, code, toolCall, toolResult, file, image, citation, thinking, error };

inline constexpr std::array<ContentBlockType, 9> allContentBlockTypes = {
    ContentBlockType::text,     ContentBlockType::code,  ContentBlockType::toolCall,
    ContentBlockType::toolResult, ContentBlockType::file, ContentBlockType::image,
    ContentBlockType::citation, ContentBlockType::thinking, ContentBlockType::error};

std::string_view rawValue(ContentBlockType type);
std::optional<ContentBlockType> contentBlockTypeFromRaw(std::string_view raw);

// In memory only; the `sources.status` column stores texts of its own ("not_detected", …).
enum class SourceIndexState { checking, indexing, ready, degraded, notDetected };

std::string_view rawValue(SourceIndexState state);
std::optional<SourceIndexState> sourceIndexStateFromRaw(std::string_view raw);

enum class SessionLifecycleFilter { active, archived };

inline constexpr std::array<SessionLifecycleFilter, 2> allSessionLifecycleFilters = {SessionLifecycleFilter::active,
                                                                                     SessionLifecycleFilter::archived};

std::string_view rawValue(SessionLifecycleFilter filter);
std::optional<SessionLifecycleFilter> sessionLifecycleFilterFromRaw(std::string_view raw);

// Only user and assistant text or code is searchable.
constexpr bool isSearchableBlock(MessageRole role, ContentBlockType type) {
    return (role == MessageRole::user || role == MessageRole::assistant) &&
           (type == ContentBlockType::text || type == ContentBlockType::code);
}

}  // namespace vellowstrand
