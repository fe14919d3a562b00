/*
 * Composes the description once, during construction, so what() can hand out a pointer to stored
 * text, valid as long as the exception, without building anything. The constructor that takes an
 * error number looks up its text and delegates to the one that takes a reason.
 */
#include "ingest/FileError.hpp"

#include <cstring>
#include <string_view>

namespace vellowstrand {

namespace {

std::string_view operationName(FileError::Operation operation) {
    switch (operation) {
        case FileError::Operation::open:
            return "open";
        case FileError::Operation::inspect:
            return "inspect";
        case FileError::Operation::read:
            return "read";
        case FileError::Operation::position:
            return "position";
    }
    // Reached only by a value outside the enumeration.
    return "use";
}

std::string systemReason(int errorNumber) {
    char buffer[256] = {};
    // The GNU form returns the text, which need not be in the buffer.
    return strerror_r(errorNumber, buffer, sizeof buffer);
}

}  // namespace

FileError::FileError(Operation operation, std::filesystem::path path, int errorNumber)
    : FileError(operation, std::move(path), systemReason(errorNumber)) {
    // Assigned in the body because a delegating constructor cannot initialise members itself;
    // without this the number would stay 0.
    errorNumber_ = errorNumber;
}

FileError::FileError(Operation operation, std::filesystem::path path, std::string reason)
    : operation_(operation), path_(std::move(path)), reason_(std::move(reason)) {
    description_ = "Unable to " + std::string(operationName(operation_)) + " file " + path_.string() + ": " + reason_;
}

}  // namespace vellowstrand
