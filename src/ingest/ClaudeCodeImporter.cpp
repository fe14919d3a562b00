/*
 * Fits Claude Code's parser and constants to the shared incremental import. Both public operations
 * build an import for each descriptor in the same way: one runs it on the writer, the other lets
 * the shared filter decide which descriptors are worth running.
 */
#include "ingest/ClaudeCodeImporter.hpp"

#include "ingest/ClaudeCodeAdapter.hpp"

namespace vellowstrand {

namespace {

// The session id that a session file's name gives; nothing for any other file.
std::optional<std::string> sessionIDOfFile(const std::filesystem::path& path) {
    // The name is checked first because describing a file removes the extension's length from any
    // name.
    if (!ClaudeCodeAdapter::isSessionFileName(path.filename().string())) {
        return std::nullopt;
    }
    return ClaudeCodeAdapter::describeSessionFile(path).sourceSessionID;
}

constexpr IncrementalImport::Source source{
    .kind = SourceKind::claudeCode,
    .parserVersion = ClaudeCodeImporter::parserVersion,
    .storedMessage = MessageRowWriter::StoredMessage::mergeModelAndTime,
    .restartDeletesSessionsOfFile = false,
    .sessionIDOfFile = sessionIDOfFile,
};

}  // namespace

ClaudeCodeImporter::ClaudeCodeImporter(std::shared_ptr<DatabaseWriter> writer, ClaudeCodeParser parser)
    : writer_(std::move(writer)), parser_(parser) {}

void ClaudeCodeImporter::importSession(const SourceSessionDescriptor& descriptor, std::stop_token stop) const {
    importOf(descriptor).run(*writer_, std::move(stop));
}

std::vector<SourceSessionDescriptor> ClaudeCodeImporter::sessionsToImport(
    std::vector<SourceSessionDescriptor> descriptors) const {
    return IncrementalImport::sessionsToImport(*writer_, std::move(descriptors),
                                               [this](const SourceSessionDescriptor& descriptor) { return importOf(descriptor); });
}

IncrementalImport ClaudeCodeImporter::importOf(const SourceSessionDescriptor& descriptor) const {
    // The descriptor is captured by reference, so the import returned here must not be used after
    // the descriptor is gone. Its session id serves lines that carry none of their own.
    const auto parseLine = [this, &descriptor](const std::string& line) {
        return parser_.parseLine(line, descriptor.sourceSessionID);
    };
    return IncrementalImport(source, descriptor, parseLine, BatchFacts::of);
}

}  // namespace vellowstrand
