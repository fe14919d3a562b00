#pragma once

#include <exception>
#include <optional>
#include <string>

namespace vellowstrand {

// The service's refusal of a report, or an answer that was not HTTP; what() is the text shown.
class FeedbackServiceError : public std::exception {
public:
    enum class Kind { server, invalidResponse };

    static FeedbackServiceError server(long status, std::optional<std::string> code);
    static FeedbackServiceError invalidResponse();

    Kind kind() const { return kind_; }
    long status() const { return status_; }
    const std::optional<std::string>& code() const { return code_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    FeedbackServiceError(Kind kind, long status, std::optional<std::string> code);

    Kind kind_;
    long status_;
    std::optional<std::string> code_;
    std::string description_;
};

// An accepted report whose answer does not hold the reference.
class FeedbackDecodeError : public std::exception {
public:
    const char* what() const noexcept override {
        return "The data couldn\u2019t be read because it isn\u2019t in the correct format.";
    }
};

}  // namespace vellowstrand
