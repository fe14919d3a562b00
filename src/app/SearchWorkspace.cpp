/*
 * Builds the objects behind a search workspace; the view model uses the search provider and the
 * session provider uses the session service, so those two members must be declared, and thus
 * built, first.
 */
#include "app/SearchWorkspace.hpp"

namespace vellowstrand {

SearchWorkspace::SearchWorkspace(SearchService& searchService, const std::filesystem::path& databasePath,
                                 std::shared_ptr<SessionMutationService> mutationService, Scheduler& scheduler)
    : searchProvider_(searchService),
      viewModel_(std::make_unique<SearchViewModel>(searchProvider_, scheduler)),
      sessionService_(std::make_unique<SessionService>(databasePath)),
      sessionProvider_(std::make_unique<SessionServiceProvider>(*sessionService_)),
      mutationService_(std::move(mutationService)) {}

}  // namespace vellowstrand
