#pragma once

#include <exception>
#include <filesystem>
#include <string>

namespace vellowstrand {

// A failure to examine or read a source file. Its description, "Unable to <operation> file
// <path>: <reason>", becomes the source's status detail.
class FileError : public std::exception {
public:
    enum class Operation { open, inspect, read, position };

    // The reason is the system's text for the error number.
    FileError(Operation operation, std::filesystem::path path, int errorNumber);
    FileError(Operation operation, std::filesystem::path path, std::string reason);

    Operation operation() const { return operation_; }
    const std::filesystem::path& path() const { return path_; }
    // The error number, 0 when the failure has none.
    int errorNumber() const { return errorNumber_; }
    const std::string& reason() const { return reason_; }

    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    Operation operation_;
    std::filesystem::path path_;
    int errorNumber_ = 0;
    std::string reason_;
    std::string description_;
};

}  // namespace vellowstrand
