#pragma once

#include <filesystem>
#include <memory>

#include "store/SearchService.hpp"
#include "store/SessionMutationService.hpp"
#include "store/SessionService.hpp"
#include "views/SearchProvider.hpp"
#include "views/SearchViewModel.hpp"
#include "views/SessionProvider.hpp"

namespace vellowstrand {

class Scheduler;

// What the main window's search and transcript views work with, built once the archive is
// migrated and never replaced.
class SearchWorkspace {
public:
    SearchWorkspace(SearchService& searchService, const std::filesystem::path& databasePath,
                    std::shared_ptr<SessionMutationService> mutationService, Scheduler& scheduler);

    SearchViewModel& viewModel() { return *viewModel_; }
    SessionService& sessionService() { return *sessionService_; }
    // The session service as the transcript views ask it.
    SessionProvider& sessionProvider() { return *sessionProvider_; }
    SessionMutationService& mutationService() { return *mutationService_; }

private:
    SearchServiceProvider searchProvider_;
    std::unique_ptr<SearchViewModel> viewModel_;
    std::unique_ptr<SessionService> sessionService_;
    std::unique_ptr<SessionServiceProvider> sessionProvider_;
    std::shared_ptr<SessionMutationService> mutationService_;
};

}  // namespace vellowstrand
