#include "store/SearchTokenizer.hpp"

namespace vellowstrand {

std::string makeSearchIndexText(std::string_view text) { return std::string(text); }

std::vector<std::string> makeSearchQueryTerms(std::string_view /*query*/) { return {}; }

std::optional<std::string> makeMatchExpression(std::string_view /*query*/) { return std::nullopt; }

}  // namespace vellowstrand
