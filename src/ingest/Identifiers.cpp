/*
 * Builds ids as hashes of their joined parts, so equal parts give equal ids on every import;
 * another separator or order would no longer match the ids already stored.
 */
#include "ingest/Identifiers.hpp"

#include "platform/Sha256.hpp"

namespace vellowstrand {

namespace {

std::string joined(std::initializer_list<std::string_view> parts) {
    std::string text;
    bool first = true;
    for (auto part : parts) {
        // A flag, not text.empty(), so an empty first part keeps its separator: "" and "b" give
        // "|b".
        if (!first) {
            text += '|';
        }
        text += part;
        first = false;
    }
    return text;
}

}  // namespace

std::string sessionIdentifier(SourceKind source, std::string_view sourceSessionID) {
    return sha256Hex(joined({rawValue(source), sourceSessionID}));
}

std::string messageIdentifier(SourceKind source, std::string_view sessionID, std::string_view sourceMessageID) {
    return sha256Hex(joined({rawValue(source), sessionID, sourceMessageID}));
}

std::string blockIdentifier(std::string_view messageID, std::string_view seed) {
    return sha256Hex(joined({messageID, seed}));
}

}  // namespace vellowstrand
