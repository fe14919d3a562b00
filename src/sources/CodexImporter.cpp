#include "sources/CodexImporter.hpp"

#include "sources/CodexAdapter.hpp"

namespace vellowstrand {

namespace {

// Rollout files are known by name alone here: reading the head of every other file of the
// source inside a restart's transaction would hold the writer. A rollout's name carries the
// UUID of its thread.
std::optional<std::string> sessionIDOfFile(const std::filesystem::path& path) {
    return CodexAdapter::sessionIDOfFileName(path);
}

constexpr IncrementalImport::Source source{
    .kind = SourceKind::codex,
    .parserVersion = CodexImporter::parserVersion,
    .storedMessage = MessageRowWriter::StoredMessage::keep,
    // Any other session stored from a restarted file goes too: the file now names another.
    .restartDeletesSessionsOfFile = true,
    .sessionIDOfFile = sessionIDOfFile,
};

// A fork recorded in the legacy way repeats its parent's user turns as response items.
bool isLegacyFork(const SourceSessionDescriptor& descriptor) {
    return descriptor.historyMode == "legacy" && descriptor.sourceParentSessionID.has_value();
}

// The descriptor's working directory, from the file's first record, stands in for a batch
// without one, and a thread's name titles its search documents.
BatchFacts batchFacts(const std::vector<ParsedSourceRecord>& events, const SourceSessionDescriptor& descriptor) {
    BatchFacts facts = BatchFacts::of(events);
    if (!facts.cwd) facts.cwd = descriptor.cwd;
    if (descriptor.agentTitle) facts.searchTitle = descriptor.agentTitle;
    return facts;
}

}  // namespace

CodexImporter::CodexImporter(std::shared_ptr<DatabaseWriter> writer, CodexParser parser)
    : writer_(std::move(writer)), parser_(parser) {}

void CodexImporter::importSession(const SourceSessionDescriptor& descriptor, std::stop_token stop) const {
    importOf(descriptor).run(*writer_, std::move(stop));
}

std::vector<SourceSessionDescriptor> CodexImporter::sessionsToImport(std::vector<SourceSessionDescriptor> descriptors) const {
    return IncrementalImport::sessionsToImport(*writer_, std::move(descriptors),
                                               [this](const SourceSessionDescriptor& descriptor) { return importOf(descriptor); });
}

IncrementalImport CodexImporter::importOf(const SourceSessionDescriptor& descriptor) const {
    const auto parseLine = [this, &descriptor, legacyFork = isLegacyFork(descriptor)](const std::string& line) {
        return parser_.parseLine(line, descriptor.sourceSessionID, legacyFork);
    };
    const auto facts = [&descriptor](const std::vector<ParsedSourceRecord>& events) {
        return batchFacts(events, descriptor);
    };
    return IncrementalImport(source, descriptor, parseLine, facts);
}

}  // namespace vellowstrand
