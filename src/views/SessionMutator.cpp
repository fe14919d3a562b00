/*
 * Turns a mutation kind into the matching call on the mutation service, which takes over both the
 * id and the completion.
 */
#include "views/SessionMutator.hpp"

#include "store/SessionMutationService.hpp"

namespace vellowstrand {

void SessionMutationServiceMutator::perform(SessionMutationKind kind, std::string sessionID, Completion<void> done) {
    // Each case returns after its call, since `sessionID` and `done` have been moved from by then.
    switch (kind) {
        case SessionMutationKind::archive:
            service_.archive(std::move(sessionID), std::move(done));
            return;
        case SessionMutationKind::unarchive:
            service_.unarchive(std::move(sessionID), std::move(done));
            return;
        case SessionMutationKind::deleteSession:
            service_.deleteSession(std::move(sessionID), std::move(done));
            return;
    }
}

}  // namespace vellowstrand
