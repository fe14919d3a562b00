#pragma once

#include <string>
#include <string_view>

#include "store/DomainTypes.hpp"

namespace vellowstrand {

// sha256Hex of "<source raw value>|<source session id>".
std::string sessionIdentifier(SourceKind source, std::string_view sourceSessionID);

// sha256Hex of "<source raw value>|<session id named by the source>|<source message id>".
std::string messageIdentifier(SourceKind source, std::string_view sessionID, std::string_view sourceMessageID);

// sha256Hex of "<message id>|<seed>": the seed names the block within its message.
std::string blockIdentifier(std::string_view messageID, std::string_view seed);

}  // namespace vellowstrand
