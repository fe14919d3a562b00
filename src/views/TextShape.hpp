#pragma once

#include <string_view>
#include <vector>

namespace vellowstrand {

// What a height estimate needs of a text, measured once where the transcript is projected (a
// session of 300,000 messages holds hundreds of megabytes, too many to read again on the UI
// thread at every width): its line breaks and the characters of each line long enough to wrap.
struct TextShape {
    // Lines shorter than this never wrap in an estimate.
    static constexpr int minimumPerLine = 8;

    int lineBreaks = 0;
    std::vector<int> longLines;

    static TextShape of(std::string_view text);
    // Lines of the text wrapped at `perLine` characters (at least `minimumPerLine`).
    int lines(int perLine) const;
};

}  // namespace vellowstrand
