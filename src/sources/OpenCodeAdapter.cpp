/*
 * Asks the tool for its projects, lists the sessions of one project directory after another, and
 * folds the answers into a single list. Failures are collected instead of thrown as they come, so
 * a project that cannot be listed does not hide the sessions of the others. Only when the last
 * listing is in does the merge choose between throwing and returning what it has with the reason.
 * The merge lives for one call, so nothing carries over between listings.
 */
#include "sources/OpenCodeAdapter.hpp"

#include <algorithm>
#include <exception>
#include <map>
#include <system_error>
#include <utility>

#include "sources/OpenCodeCommandError.hpp"

namespace vellowstrand {

namespace {

// Rethrowing is the only way to reach the exception behind the pointer, which must not be null.
std::string describe(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "Unknown error";
    }
}

// The listings of one pass, merged by session id: a later listing of a session wins only when
// it was updated strictly later.
class ListingMerge {
public:
    void add(std::vector<OpenCodeSessionDescriptor> sessions) {
        for (auto& session : sessions) {
            const auto found = positions_.find(session.id);
            if (found == positions_.end()) {
                // The size before the push is the new element's index, and the id is copied before
                // the session is moved from. Indexes stay right because later additions append or
                // replace in place.
                positions_.emplace(session.id, sessions_.size());
                sessions_.push_back(std::move(session));
            } else if (sessions_[found->second].isUpdatedBefore(session)) {
                sessions_[found->second] = std::move(session);
            }
        }
    }

    // A failed project listing leaves the answer incomplete, but a session listing's own
    // failure is the one to report.
    void failProjects(std::exception_ptr failure) { projectFailure_ = std::move(failure); }

    // Keeps the first failure: a stop that ends one listing is followed by another stop recorded
    // in the caller's loop.
    void failSessions(std::exception_ptr failure) {
        if (!sessionFailure_) {
            sessionFailure_ = std::move(failure);
        }
    }

    // Moves the sessions out and sorts them, which leaves the stored positions meaningless, so it
    // takes an rvalue and ends the merge.
    OpenCodeSessionListing finish() && {
        const std::exception_ptr failure = sessionFailure_ ? sessionFailure_ : projectFailure_;
        if (sessions_.empty() && failure) {
            std::rethrow_exception(failure);
        }
        // The swapped arguments put later updates first; sessions that tie keep the order in which
        // they were first listed.
        std::stable_sort(sessions_.begin(), sessions_.end(),
                         [](const auto& a, const auto& b) { return b.isUpdatedBefore(a); });
        OpenCodeSessionListing listing{std::move(sessions_), true, std::nullopt};
        if (failure) {
            listing.complete = false;
            listing.failure = describe(failure);
        }
        return listing;
    }

private:
    std::vector<OpenCodeSessionDescriptor> sessions_;
    std::map<std::string, size_t, std::less<>> positions_;
    std::exception_ptr projectFailure_;
    std::exception_ptr sessionFailure_;
};

}  // namespace

OpenCodeAdapter::OpenCodeAdapter() : client_() {}

OpenCodeAdapter::OpenCodeAdapter(OpenCodeCommandClient client) : client_(std::move(client)) {}

std::optional<OpenCodeAdapter> OpenCodeAdapter::locate() {
    try {
        return OpenCodeAdapter();
    } catch (const OpenCodeCommandError&) {
        return std::nullopt;
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

OpenCodeSessionListing OpenCodeAdapter::listSessions(std::stop_token stop) const {
    ListingMerge merge;
    std::vector<std::optional<std::filesystem::path>> directories;
    try {
        for (const auto& project : client_.listProjects(stop)) {
            directories.emplace_back(project.directory);
        }
    } catch (const std::exception&) {
        // Without projects the tool is still asked once, where this process runs; but the
        // answer cannot be complete.
        merge.failProjects(std::current_exception());
    }
    if (directories.empty()) {
        directories.emplace_back(std::nullopt);
    }
    for (const auto& directory : directories) {
        if (stop.stop_requested()) {
            merge.failSessions(std::make_exception_ptr(OpenCodeCommandError::stopped()));
            break;
        }
        try {
            merge.add(client_.listSessions(directory, stop));
        } catch (const std::exception&) {
            merge.failSessions(std::current_exception());
        }
    }
    return std::move(merge).finish();
}

}  // namespace vellowstrand
