#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ingest/RegularFile.hpp"
#include "ingest/SourceCursor.hpp"

namespace vellowstrand {

// The result of one `nextBatch`.
struct JSONLBatch {
    std::vector<std::string> lines;  // complete, non-empty lines without their line feed
    SourceCursor cursor;             // the reader's state after this batch
    bool isComplete = false;         // the end was reached with fewer lines than asked for
};

// Reads a JSON-lines file in chunks and hands out complete lines in batches. Opened with the
// stored cursor of the file, it resumes where that cursor ends, or starts again from byte 0 with
// `resetRequired` set when the file was replaced, rewritten at its head, shortened, or read
// under another parser version. It knows nothing of JSON: a line ends at a line feed.
class StreamingJSONLReader {
public:
    static constexpr std::size_t oversizedLineBytes = 8 * 1024 * 1024;
    static constexpr std::int64_t fingerprintBytes = 4096;

    // Throws FileError when the file cannot be opened, examined or positioned, or is not a
    // regular file.
    StreamingJSONLReader(const std::filesystem::path& path, const std::optional<SourceCursor>& storedCursor,
                         std::size_t chunkSize, int parserVersion);

    // The rows stored for this file must be discarded: reading starts at byte 0.
    bool resetRequired() const { return resetRequired_; }

    // At most `maxLines` lines; throws FileError when a read fails.
    JSONLBatch nextBatch(int maxLines);

    SourceCursor cursor() const;

private:
    bool resumes(const SourceCursor& stored, const std::optional<std::string>& freshHead) const;
    std::string_view pending() const;
    // Reads one chunk; false at the end of the file.
    bool readChunk();

    RegularFile file_;
    bool resetRequired_ = false;
    std::optional<std::string> fingerprint_;
    std::size_t chunkSize_;
    int parserVersion_;
    std::int64_t offset_ = 0;
    std::string buffer_;
    std::size_t bufferStart_ = 0;  // bytes of `buffer_` before this were handed out
    bool reachedEOF_ = false;
    bool discardingOversizedLine_ = false;
};

}  // namespace vellowstrand
