#pragma once

#include <optional>
#include <string_view>

namespace vellowstrand {

// What kind of report the user is writing; shared by the menus that open the feedback form and
// the form itself.
enum class FeedbackCategory { feedback, bug, feature };

inline constexpr FeedbackCategory allFeedbackCategories[] = {FeedbackCategory::feedback, FeedbackCategory::bug,
                                                             FeedbackCategory::feature};

std::string_view rawValue(FeedbackCategory category);
// Exactly the three raw values, case-sensitive; anything else is none.
std::optional<FeedbackCategory> feedbackCategory(std::string_view rawValue);

}  // namespace vellowstrand
