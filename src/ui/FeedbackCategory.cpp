/*
 * Maps categories to raw strings and back. The way back searches through the forward mapping, so
 * each spelling stands in one place.
 */
#include "ui/FeedbackCategory.hpp"

namespace vellowstrand {

std::string_view rawValue(FeedbackCategory category) {
    switch (category) {
        case FeedbackCategory::feedback:
            return "feedback";
        case FeedbackCategory::bug:
            return "bug";
        case FeedbackCategory::feature:
            return "feature";
    }
    // Reached only by a value outside the enumerators. Without a default case, compilers can warn
    // of an enumerator the switch lacks.
    return "feedback";
}

std::optional<FeedbackCategory> feedbackCategory(std::string_view raw) {
    for (const FeedbackCategory category : allFeedbackCategories) {
        if (rawValue(category) == raw) {
            return category;
        }
    }
    return std::nullopt;
}

}  // namespace vellowstrand
