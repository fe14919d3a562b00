#pragma once

#include <exception>
#include <string>

namespace vellowstrand {

// Why a stored session could not be deleted; the description is shown to the user as it is.
class SessionMutationError : public std::exception {
public:
    enum class Kind { unsupported, sessionNotFound };

    static SessionMutationError unsupported(std::string message);
    static SessionMutationError sessionNotFound();

    Kind kind() const { return kind_; }
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    SessionMutationError(Kind kind, std::string description) : kind_(kind), description_(std::move(description)) {}

    Kind kind_;
    std::string description_;
};

}  // namespace vellowstrand
