#pragma once

#include <exception>
#include <string>

namespace vellowstrand {

// Failures of the opencode tool's commands; the description is shown to the user as the
// OpenCode source's status detail.
class OpenCodeCommandError : public std::exception {
public:
    enum class Kind { commandFailed, notInstalled, invalidSessionID, timedOut, outputTooLarge, invalidJSON, stopped };

    static OpenCodeCommandError commandFailed(int status);
    static OpenCodeCommandError notInstalled();
    static OpenCodeCommandError invalidSessionID();
    static OpenCodeCommandError timedOut();
    static OpenCodeCommandError outputTooLarge();
    static OpenCodeCommandError invalidJSON();
    // The command was ended because the application stops.
    static OpenCodeCommandError stopped();

    Kind kind() const { return kind_; }
    // The exit status (or ending signal) of a failed command; 0 for the other kinds.
    int status() const { return status_; }

    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    OpenCodeCommandError(Kind kind, int status, std::string description);

    Kind kind_;
    int status_;
    std::string description_;
};

}  // namespace vellowstrand
