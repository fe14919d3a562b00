#pragma once

#include <optional>
#include <string>
#include <vector>

#include "store/SessionPreview.hpp"

namespace vellowstrand {

// A time in the header's form, "yyyy-MM-dd HH:mm:ss", in the current time zone.
std::string headerDate(Timestamp time);

// The header's meta line, part by part: the project name, then "Created …" and "Last active …",
// each only when present, with a "·" between parts.
std::vector<std::string> sessionMetaParts(const SessionPreview& session);

// The message's time of day in the user's locale, short form; none without a time.
std::optional<std::string> messageTimeLabel(const std::optional<Timestamp>& createdAt);

}  // namespace vellowstrand
