#include "ingest/StreamingJSONLReader.hpp"

#include <algorithm>

namespace vellowstrand {

StreamingJSONLReader::StreamingJSONLReader(const std::filesystem::path& path,
                                           const std::optional<SourceCursor>& storedCursor, std::size_t chunkSize,
                                           int parserVersion)
    : file_(path), chunkSize_(std::max<std::size_t>(chunkSize, 1)), parserVersion_(parserVersion) {
    fingerprint_ = file_.headDigest(fingerprintBytes);
    if (storedCursor) {
        // The fresh head covers the prefix that the stored fingerprint covered; mostly that is
        // the prefix just digested, and a second read of it is spared.
        const bool samePrefix = storedCursor->fileSize >= std::min(fingerprintBytes, file_.size());
        const auto freshHead =
            samePrefix ? fingerprint_ : file_.headDigest(std::min(storedCursor->fileSize, fingerprintBytes));
        if (resumes(*storedCursor, freshHead)) {
            offset_ = storedCursor->byteOffset;
            buffer_ = storedCursor->partialBuffer;
        } else {
            resetRequired_ = true;
        }
    }
    file_.seek(offset_);
}

bool StreamingJSONLReader::resumes(const SourceCursor& stored, const std::optional<std::string>& freshHead) const {
    if (stored.parserVersion != parserVersion_) {
        return false;
    }
    const auto& inode = file_.inode();
    const bool sameFile = (!inode || inode == stored.inode) &&
                          (!stored.fingerprint || !freshHead || stored.fingerprint == freshHead);
    // A file shorter than what was read of it was truncated, even when it is as long as it was
    // when the cursor was taken.
    return sameFile && file_.size() >= stored.fileSize && file_.size() >= stored.byteOffset &&
           stored.byteOffset >= 0;
}

std::string_view StreamingJSONLReader::pending() const {
    return std::string_view(buffer_).substr(bufferStart_);
}

SourceCursor StreamingJSONLReader::cursor() const {
    SourceCursor cursor;
    cursor.inode = file_.inode();
    cursor.fileSize = file_.size();
    cursor.mtime = file_.modificationTime();
    cursor.byteOffset = offset_;
    cursor.partialBuffer = std::string(pending());
    cursor.parserVersion = parserVersion_;
    cursor.fingerprint = fingerprint_;
    return cursor;
}

bool StreamingJSONLReader::readChunk() {
    std::string chunk = file_.read(chunkSize_);
    if (chunk.empty()) {
        reachedEOF_ = true;
        return false;
    }
    offset_ += static_cast<std::int64_t>(chunk.size());
    buffer_.erase(0, bufferStart_);
    bufferStart_ = 0;
    buffer_ += chunk;
    // A line with no end in sight is skipped up to its line feed, so memory stays bounded.
    // Only the new chunk can hold a line feed: chunks are read when the buffer has none.
    if (buffer_.size() > oversizedLineBytes && chunk.find('\n') == std::string::npos) {
        buffer_.clear();
        discardingOversizedLine_ = true;
    }
    return true;
}

JSONLBatch StreamingJSONLReader::nextBatch(int maxLines) {
    JSONLBatch batch;
    if (maxLines < 1) {
        batch.cursor = cursor();
        return batch;
    }
    const auto wanted = static_cast<std::size_t>(maxLines);
    std::size_t scanned = 0;  // leading bytes of the pending ones known to hold no line feed
    while (batch.lines.size() < wanted) {
        const auto lineFeed = buffer_.find('\n', bufferStart_ + scanned);
        if (lineFeed == std::string::npos) {
            scanned = buffer_.size() - bufferStart_;
            if (reachedEOF_ || !readChunk()) {
                break;
            }
            scanned = std::min(scanned, buffer_.size());
            continue;
        }
        scanned = 0;
        std::string_view line(buffer_.data() + bufferStart_, lineFeed - bufferStart_);
        bufferStart_ = lineFeed + 1;
        if (discardingOversizedLine_) {
            discardingOversizedLine_ = false;
        } else if (!line.empty()) {
            batch.lines.emplace_back(line);
        }
    }
    batch.cursor = cursor();
    batch.isComplete = reachedEOF_ && batch.lines.size() < wanted;
    return batch;
}

}  // namespace vellowstrand
