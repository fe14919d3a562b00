#pragma once

#include <string>
#include <string_view>

namespace vellowstrand {

// The text a search result shows of its body: white space runs collapsed, then about 180
// characters around the first occurrence of the query (case and accents ignored), with "…" where
// text was cut; the body's start when the query is empty or not found.
std::string makeSearchSnippet(std::string_view body, std::string_view query);

}  // namespace vellowstrand
