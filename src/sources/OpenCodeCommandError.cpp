/*
 * Pairs each way a command can fail with its fixed text. Only a failed command carries a status,
 * which is also written into its description; the other factories store 0, so callers tell
 * failures apart by kind, not by status.
 */
#include "sources/OpenCodeCommandError.hpp"

#include <utility>

namespace vellowstrand {

OpenCodeCommandError::OpenCodeCommandError(Kind kind, int status, std::string description)
    : kind_(kind), status_(status), description_(std::move(description)) {}

// The braced return reaches the private constructor, which works only while that constructor is
// not explicit.
OpenCodeCommandError OpenCodeCommandError::commandFailed(int status) {
    return {Kind::commandFailed, status, "OpenCode command failed with status " + std::to_string(status)};
}

OpenCodeCommandError OpenCodeCommandError::notInstalled() {
    return {Kind::notInstalled, 0, "OpenCode is not installed or not available in the login-shell PATH"};
}

OpenCodeCommandError OpenCodeCommandError::invalidSessionID() {
    return {Kind::invalidSessionID, 0, "OpenCode returned an invalid session identifier"};
}

OpenCodeCommandError OpenCodeCommandError::timedOut() { return {Kind::timedOut, 0, "OpenCode command timed out"}; }

OpenCodeCommandError OpenCodeCommandError::outputTooLarge() {
    return {Kind::outputTooLarge, 0, "OpenCode command output exceeded the safety limit"};
}

// For output that arrived whole from a successful command but could not be parsed.
OpenCodeCommandError OpenCodeCommandError::invalidJSON() {
    return {Kind::invalidJSON, 0, "OpenCode returned an invalid JSON snapshot"};
}

OpenCodeCommandError OpenCodeCommandError::stopped() { return {Kind::stopped, 0, "OpenCode command was stopped"}; }

}  // namespace vellowstrand
