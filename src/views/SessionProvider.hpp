#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Outcome.hpp"
#include "store/SessionPreview.hpp"

namespace vellowstrand {

class SessionService;

// What the transcript views ask of the archive, answered through `done` on any thread. The
// application gives them the session service; tests give them a script.
class SessionProvider {
public:
    // Returns true once nobody will show a load's answer; asked from any thread.
    using Abandoned = std::function<bool()>;

    virtual ~SessionProvider() = default;
    // The session's transcript, or none when the archive holds no such session. A load that is
    // `abandoned` may end early with an error that nobody shows.
    virtual void loadPreview(std::string sessionID, Abandoned abandoned,
                             Completion<std::optional<SessionPreview>> done) = 0;
    // The session's tool blocks among `blockIDs`, with their content, in transcript order.
    virtual void loadToolBlocks(std::string sessionID, std::vector<std::string> blockIDs,
                                Completion<std::vector<PreviewBlock>> done) = 0;
};

// The session service as a provider.
class SessionServiceProvider : public SessionProvider {
public:
    explicit SessionServiceProvider(SessionService& service) : service_(service) {}
    void loadPreview(std::string sessionID, Abandoned abandoned,
                     Completion<std::optional<SessionPreview>> done) override;
    void loadToolBlocks(std::string sessionID, std::vector<std::string> blockIDs,
                        Completion<std::vector<PreviewBlock>> done) override;

private:
    SessionService& service_;
};

}  // namespace vellowstrand
