#pragma once

#include <string>

#include "platform/Outcome.hpp"
#include "views/SearchViewRules.hpp"

namespace vellowstrand {

class SessionMutationService;

// What the search view asks of the archive to change a session: archive, unarchive or delete,
// answered through `done` on any thread. The application gives it the mutation service.
class SessionMutator {
public:
    virtual ~SessionMutator() = default;
    virtual void perform(SessionMutationKind kind, std::string sessionID, Completion<void> done) = 0;
};

// The session mutation service as a mutator.
class SessionMutationServiceMutator : public SessionMutator {
public:
    explicit SessionMutationServiceMutator(SessionMutationService& service) : service_(service) {}
    void perform(SessionMutationKind kind, std::string sessionID, Completion<void> done) override;

private:
    SessionMutationService& service_;
};

}  // namespace vellowstrand
