/*
 * Builds the two refusals of a Gemini snapshot: each factory fixes the kind and composes the whole
 * description up front, so what() only has to point into the stored string.
 */
#include "sources/GeminiImportError.hpp"

namespace vellowstrand {

GeminiImportError::GeminiImportError(Kind kind, std::int64_t size, std::string description)
    : kind_(kind), size_(size), description_(std::move(description)) {}

GeminiImportError GeminiImportError::snapshotTooLarge(std::int64_t size) {
    return GeminiImportError(Kind::snapshotTooLarge, size,
                             "Gemini snapshot exceeds the 64 MiB safety limit (" + std::to_string(size) + " bytes)");
}

GeminiImportError GeminiImportError::invalidSnapshot() {
    return GeminiImportError(Kind::invalidSnapshot, 0, "Gemini snapshot is not valid JSON");
}

}  // namespace vellowstrand
