/*
 * Carries the reason for a failed delete twice, as a kind for code to branch on and as a text for
 * people. The constructor is private and the factories choose both, so kind and text belong
 * together.
 */
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace vellowstrand {

// Why an agent's own delete command did not delete a session; each case has a fixed text.
class ProviderDeleteError : public std::exception {
public:
    enum class Kind { notInstalled, commandFailed, unsupported, invalidSessionID, missingWorkingDirectory, timedOut, outputTooLarge };

    static ProviderDeleteError notInstalled(std::string toolName);
    static ProviderDeleteError commandFailed(std::int32_t status, std::optional<std::string> output);
    static ProviderDeleteError unsupported();
    static ProviderDeleteError invalidSessionID();
    static ProviderDeleteError missingWorkingDirectory();
    static ProviderDeleteError timedOut();
    static ProviderDeleteError outputTooLarge();

    Kind kind() const { return kind_; }
    const std::string& toolName() const { return toolName_; }
    // Stays 0 for the kinds other than commandFailed, so check the kind before reading it as an
    // exit status.
    std::int32_t status() const { return status_; }
    const std::optional<std::string>& output() const { return output_; }

    const std::string& description() const { return description_; }
    // The pointer leads into this object's own text and must not be used after the error is gone.
    const char* what() const noexcept override { return description_.c_str(); }

private:
    ProviderDeleteError(Kind kind, std::string description) : kind_(kind), description_(std::move(description)) {}

    Kind kind_;
    std::string toolName_;
    std::int32_t status_ = 0;
    std::optional<std::string> output_;
    std::string description_;
};

}  // namespace vellowstrand
