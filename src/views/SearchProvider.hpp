#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Outcome.hpp"
#include "store/DomainTypes.hpp"
#include "store/SharedRecords.hpp"

namespace vellowstrand {

class SearchService;

// What the search view model asks of the archive: one search, answered through `done` on any
// thread. The application gives it the search service; tests give it a script.
class SearchProvider {
public:
    virtual ~SearchProvider() = default;
    virtual void search(std::string query, std::optional<SourceKind> source, SessionLifecycleFilter lifecycle,
                        Completion<std::vector<SearchResult>> done) = 0;
};

// The search service as a provider.
class SearchServiceProvider : public SearchProvider {
public:
    explicit SearchServiceProvider(SearchService& service) : service_(service) {}
    void search(std::string query, std::optional<SourceKind> source, SessionLifecycleFilter lifecycle,
                Completion<std::vector<SearchResult>> done) override;

private:
    SearchService& service_;
};

}  // namespace vellowstrand
