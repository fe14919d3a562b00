#pragma once

#include <optional>
#include <stop_token>

#include "sources/OpenCodeCommandClient.hpp"
#include "sources/OpenCodeSessionListing.hpp"

namespace vellowstrand {

// The discovery side of the OpenCode source: it asks the opencode tool for its projects and
// their sessions. Listing runs the tool synchronously on the calling thread.
class OpenCodeAdapter {
public:
    // Locates the tool; throws what OpenCodeCommandClient's locating constructor throws.
    OpenCodeAdapter();
    explicit OpenCodeAdapter(OpenCodeCommandClient client);

    // The adapter when the tool can be found, else none: OpenCode then counts as not detected.
    static std::optional<OpenCodeAdapter> locate();

    const OpenCodeCommandClient& client() const { return client_; }

    // Every listed session, newest first (sessions without an update time last), each id once.
    // Lists the sessions of every project, or, when no project can be listed, those of this
    // process's directory. A failed listing is skipped and makes the result incomplete; when
    // nothing at all was found, the first failure is thrown instead. A requested stop ends the
    // running listing at once and skips the rest.
    OpenCodeSessionListing listSessions(std::stop_token stop = {}) const;

private:
    OpenCodeCommandClient client_;
};

}  // namespace vellowstrand
