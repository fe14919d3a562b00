#include "views/TextShape.hpp"

namespace vellowstrand {

TextShape TextShape::of(std::string_view text) {
    TextShape shape;
    int run = 0;
    const auto endLine = [&] {
        if (run >= minimumPerLine) shape.longLines.push_back(run);
        run = 0;
    };
    for (const char character : text) {
        if (character == '\n') {
            ++shape.lineBreaks;
            endLine();
        } else if ((character & 0xC0) != 0x80) {
            ++run;
        }
    }
    endLine();
    return shape;
}

int TextShape::lines(int perLine) const {
    int lines = 1 + lineBreaks;
    for (const int run : longLines) lines += run / perLine;
    return lines;
}

}  // namespace vellowstrand
