#pragma once

#include <optional>
#include <string>
#include <vector>

#include "store/DomainTypes.hpp"
#include "store/SharedRecords.hpp"

namespace vellowstrand {

// The rules of the search view that do not depend on drawing: what a row offers, what a
// confirmation says, what a submit does and what the results area shows.

enum class SessionMutationKind { archive, unarchive, deleteSession };

namespace SearchViewText {
inline constexpr const char* activePlaceholder = "Search conversations";
inline constexpr const char* archivedPlaceholder = "Search title, project, or session ID";
inline constexpr const char* clearSearch = "Clear search";
inline constexpr const char* allChip = "All";
inline constexpr const char* filterByPrefix = "Filter by ";
inline constexpr const char* showArchived = "Archived Sessions";
inline constexpr const char* showActive = "Back to Active Sessions";
inline constexpr const char* searchUnavailable = "Search unavailable";
inline constexpr const char* archive = "Archive";
inline constexpr const char* unarchive = "Unarchive";
inline constexpr const char* deleteEllipsis = "Delete\u2026";
inline constexpr const char* deleteToolTip = "Permanently delete this session";
inline constexpr const char* claudeCodeCannotDelete = "Claude Code does not provide a safe per-session delete command.";
inline constexpr const char* sourceCannotDelete = "This source does not provide a supported session delete command.";
inline constexpr const char* deleteTitle = "Delete session permanently?";
inline constexpr const char* deleteConfirm = "Delete Permanently";
inline constexpr const char* cancel = "Cancel";
inline constexpr const char* operationFailed = "Session operation failed";
inline constexpr const char* ok = "OK";
inline constexpr const char* unknownError = "Unknown error";
}  // namespace SearchViewText

// Why "Delete…" is disabled for the result; none when it may be deleted.
std::optional<std::string> deleteUnavailableReason(const SearchResult& result);

// The message of the delete confirmation.
std::string deleteConfirmationMessage(const SearchResult& result);

// The message of the failure alert: the error's description, or "Unknown error" without one.
std::string mutationAlertMessage(const std::optional<std::string>& description);

// What Return in the search field does: nothing without a selected result, resume it with Ctrl
// (which stands for Command here), else open it.
enum class SubmitAction { none, open, resume };
SubmitAction submitSelection(const SearchResult* selected, bool commandKeyDown);

// One item of a row's context menu; a separator stands between the first and the second.
struct RowMenuItem {
    SessionMutationKind kind;
    std::string title;
    bool enabled = true;
    std::string toolTip;
    bool operator==(const RowMenuItem&) const = default;
};
std::vector<RowMenuItem> rowMenuItems(const SearchResult& result);

// What fills the results area: a failed search's placeholder wins over any results.
enum class ResultsAreaContent { searchUnavailable, results, noResults };
ResultsAreaContent resultsAreaContent(const std::optional<std::string>& errorMessage, bool hasResults);

// The wording of the empty-search placeholder, which names the query.
std::string noResultsTitle(const std::string& query);

// The source filters of the chip strip, in order: none ("All"), then the four agents.
std::vector<std::optional<SourceKind>> chipFilters();
std::string chipTitle(const std::optional<SourceKind>& filter);

}  // namespace vellowstrand
