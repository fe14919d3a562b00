/*
 * Hands a search straight on to the search service, moving the query and the completion so that
 * neither is copied.
 */
#include "views/SearchProvider.hpp"

#include "store/SearchService.hpp"

namespace vellowstrand {

void SearchServiceProvider::search(std::string query, std::optional<SourceKind> source,
                                   SessionLifecycleFilter lifecycle, Completion<std::vector<SearchResult>> done) {
    service_.search(std::move(query), source, lifecycle, std::move(done));
}

}  // namespace vellowstrand
