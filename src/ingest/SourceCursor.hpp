#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vellowstrand {

// How far one source file has been read: one `source_cursors` row. The bytes of
// `partialBuffer` are the last bytes before `byteOffset`; reading resumes at `byteOffset`
// with them in front.
struct SourceCursor {
    std::optional<std::string> inode;
    std::int64_t fileSize = 0;
    std::int64_t mtime = 0;
    std::int64_t byteOffset = 0;
    std::string partialBuffer;  // bytes
    int parserVersion = 0;
    std::optional<std::string> fingerprint;

    bool operator==(const SourceCursor&) const = default;
};

}  // namespace vellowstrand
