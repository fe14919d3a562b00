/*
 * Passes the views' requests for previews and tool blocks straight to the session service, adding
 * no state or checks.
 */
#include "views/SessionProvider.hpp"

#include "store/SessionService.hpp"

namespace vellowstrand {

void SessionServiceProvider::loadPreview(std::string sessionID, Abandoned abandoned,
                                         Completion<std::optional<SessionPreview>> done) {
    // The service takes the completion before the abandoned test, the reverse of this method's own
    // order.
    service_.loadPreview(std::move(sessionID), std::move(done), std::move(abandoned));
}

void SessionServiceProvider::loadToolBlocks(std::string sessionID, std::vector<std::string> blockIDs,
                                            Completion<std::vector<PreviewBlock>> done) {
    service_.loadToolBlocks(std::move(sessionID), std::move(blockIDs), std::move(done));
}

}  // namespace vellowstrand
