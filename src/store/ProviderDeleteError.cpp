/*
 * Builds the errors of a failed session delete. Each factory pairs one kind with a finished
 * sentence, made in full at this point so that the error needs nothing else when it is reported.
 * Two factories also store the values behind their sentence, so that callers need not parse the
 * text.
 */
#include "store/ProviderDeleteError.hpp"

namespace vellowstrand {

ProviderDeleteError ProviderDeleteError::notInstalled(std::string toolName) {
    ProviderDeleteError error(Kind::notInstalled,
                              toolName + " is not installed or is unavailable in the login-shell PATH.");
    // Moved only now, because the sentence above was built from the name.
    error.toolName_ = std::move(toolName);
    return error;
}

ProviderDeleteError ProviderDeleteError::commandFailed(std::int32_t status, std::optional<std::string> output) {
    const std::string prefix = "The provider delete command failed with status " + std::to_string(status);
    // Status 1 without output gives "… failed with status 1."; with output, a colon and a line
    // break replace the full stop and the output follows.
    ProviderDeleteError error(Kind::commandFailed, output ? prefix + ":\n" + *output : prefix + ".");
    error.status_ = status;
    error.output_ = std::move(output);
    return error;
}

ProviderDeleteError ProviderDeleteError::unsupported() {
    return {Kind::unsupported, "This source does not support session deletion."};
}

ProviderDeleteError ProviderDeleteError::invalidSessionID() {
    return {Kind::invalidSessionID, "The provider returned an unsafe session identifier."};
}

ProviderDeleteError ProviderDeleteError::missingWorkingDirectory() {
    return {Kind::missingWorkingDirectory, "The original project directory is unavailable."};
}

ProviderDeleteError ProviderDeleteError::timedOut() {
    return {Kind::timedOut, "The provider delete command timed out."};
}

ProviderDeleteError ProviderDeleteError::outputTooLarge() {
    return {Kind::outputTooLarge, "The provider delete command produced too much output."};
}

}  // namespace vellowstrand
