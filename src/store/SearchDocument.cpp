/*
 * Joins the parts that are present into one text.
 */
#include "store/SearchDocument.hpp"

namespace vellowstrand {

std::string makeSearchDocumentText(std::initializer_list<std::optional<std::string_view>> parts) {
    std::string text;
    // A flag instead of text.empty(), so an empty first part still gets its separator: "" and "a"
    // give " a".
    bool first = true;
    for (const auto& part : parts) {
        if (!part) {
            continue;
        }
        if (!first) {
            text += ' ';
        }
        text += *part;
        first = false;
    }
    return text;
}

}  // namespace vellowstrand
