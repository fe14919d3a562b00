/*
 * Maps a search result or the state of a search to wording and choices, keeping no state of its
 * own. deleteUnavailableReason() is the one place that decides whether deletion is offered, and
 * rowMenuItems() turns its answer into the delete item's state and tooltip.
 */
#include "views/SearchViewRules.hpp"

namespace vellowstrand {

std::optional<std::string> deleteUnavailableReason(const SearchResult& result) {
    // Checked before the source, because only the local copy is left to delete then and the
    // source's own abilities no longer matter. Even a Claude Code session can be deleted in this
    // case.
    if (result.isDeletedAtSource) {
        return std::nullopt;
    }
    switch (result.source) {
        case SourceKind::codex:
        case SourceKind::geminiCLI:
        case SourceKind::openCode:
            return std::nullopt;
        case SourceKind::claudeCode:
            return SearchViewText::claudeCodeCannotDelete;
        default:
            return SearchViewText::sourceCannotDelete;
    }
}

std::string deleteConfirmationMessage(const SearchResult& result) {
    if (result.isDeletedAtSource) {
        return "This permanently deletes the local Vellowstrand copy. The original source session is already "
               "unavailable. This cannot be undone.";
    }
    switch (result.source) {
        case SourceKind::codex:
            return "This permanently deletes the session from Vellowstrand and Codex. Codex may also delete spawned "
                   "descendant sessions. This cannot be undone.";
        case SourceKind::geminiCLI:
            return "This permanently deletes the session from Vellowstrand and Gemini CLI, including Gemini's "
                   "associated session artifacts. This cannot be undone.";
        case SourceKind::openCode:
            return "This permanently deletes the session from Vellowstrand and OpenCode. Close the OpenCode session "
                   "first; deleting an active session can corrupt it. This cannot be undone.";
        // Claude Code lands here too, but its menu item is enabled only when the session is gone
        // at the source, and the first branch has answered by then.
        default:
            return "This permanently deletes the session from Vellowstrand and its original source. This cannot be "
                   "undone.";
    }
}

std::string mutationAlertMessage(const std::optional<std::string>& description) {
    return description.value_or(SearchViewText::unknownError);
}

SubmitAction submitSelection(const SearchResult* selected, bool commandKeyDown) {
    if (selected == nullptr) {
        return SubmitAction::none;
    }
    return commandKeyDown ? SubmitAction::resume : SubmitAction::open;
}

std::vector<RowMenuItem> rowMenuItems(const SearchResult& result) {
    std::vector<RowMenuItem> items;
    if (result.isArchived) {
        items.push_back({SessionMutationKind::unarchive, SearchViewText::unarchive, true, ""});
    } else {
        items.push_back({SessionMutationKind::archive, SearchViewText::archive, true, ""});
    }
    const auto reason = deleteUnavailableReason(result);
    // One optional sets both the state and the tooltip, so they cannot disagree: a Codex session
    // gets an enabled item with the general tooltip, an undeletable one a disabled item that shows
    // the reason.
    items.push_back({SessionMutationKind::deleteSession, SearchViewText::deleteEllipsis, !reason.has_value(),
                     reason.value_or(SearchViewText::deleteToolTip)});
    return items;
}

ResultsAreaContent resultsAreaContent(const std::optional<std::string>& errorMessage, bool hasResults) {
    // The error has to come first: a failed search also clears its list, so it would otherwise
    // look like a search that found nothing.
    if (errorMessage) {
        return ResultsAreaContent::searchUnavailable;
    }
    return hasResults ? ResultsAreaContent::results : ResultsAreaContent::noResults;
}

std::string noResultsTitle(const std::string& query) {
    // The query goes in as typed, between curly quotes; without one there is nothing to name.
    return query.empty() ? "No Results" : "No Results for \u201c" + query + "\u201d";
}

std::vector<std::optional<SourceKind>> chipFilters() {
    // The braces make a list of one element, the empty filter, which chipTitle() names "All".
    std::vector<std::optional<SourceKind>> filters{std::nullopt};
    for (const SourceKind source : agentSourceKinds) {
        filters.emplace_back(source);
    }
    return filters;
}

std::string chipTitle(const std::optional<SourceKind>& filter) {
    return filter ? std::string(displayName(*filter)) : std::string(SearchViewText::allChip);
}

}  // namespace vellowstrand
