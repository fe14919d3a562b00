#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "store/SharedRecords.hpp"

namespace vellowstrand {

// One searchable block as stored in `search_documents`, with the texts its full-text row indexes.
struct SearchDocument {
    std::string sessionID{};
    std::optional<std::string> messageID{};
    std::optional<std::string> blockID{};
    std::string source{};
    std::optional<std::string> titleText{};
    std::optional<std::string> projectText{};
    std::string bodyText{};
    std::string indexText{};
    std::optional<Timestamp> createdAt{};
    std::optional<Timestamp> updatedAt{};
};

// The text a document is indexed from (before makeSearchIndexText): the present parts, in the
// order title, project, tool name, file path, content, joined by single spaces; empty parts stay.
std::string makeSearchDocumentText(std::initializer_list<std::optional<std::string_view>> parts);

}  // namespace vellowstrand
