#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace vellowstrand {

// Why a Gemini CLI snapshot was refused; the description becomes the source's status detail.
class GeminiImportError : public std::exception {
public:
    enum class Kind { snapshotTooLarge, invalidSnapshot };

    static GeminiImportError snapshotTooLarge(std::int64_t size);
    static GeminiImportError invalidSnapshot();

    Kind kind() const { return kind_; }
    // The file's size by its attributes (snapshotTooLarge only).
    std::int64_t size() const { return size_; }

    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    GeminiImportError(Kind kind, std::int64_t size, std::string description);

    Kind kind_;
    std::int64_t size_ = 0;
    std::string description_;
};

}  // namespace vellowstrand
