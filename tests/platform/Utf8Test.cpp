#include <gtest/gtest.h>

#include "platform/Utf8.hpp"

namespace vellowstrand {
namespace {

// A folder's name printed to a terminal must show, not act: no escape sequence, no line break.
TEST(Utf8Test, VisibleTextEscapesControlsAndIllFormedBytesAndKeepsTheRest) {
    const std::pair<std::string, std::string> cases[] = {
        {"/home/me/my project", "/home/me/my project"},
        {"/w/\x1b]0;title\x07", "/w/\\x1b]0;title\\x07"},
        {"/w/\x1b[2J\x1b[31mred", "/w/\\x1b[2J\\x1b[31mred"},
        {"a\nb\rc\td\x7f", "a\\x0ab\\x0dc\\x09d\\x7f"},
        {"caf\xc3\xa9 \xe6\x97\xa5", "caf\xc3\xa9 \xe6\x97\xa5"},
        {"c1 \xc2\x9b" "31m", "c1 \\xc2\\x9b31m"},
        {"bad \xff\xfe \xe6\x97", "bad \\xff\\xfe \\xe6\\x97"},
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(visibleText(text), shown) << text;
    }
}

}  // namespace
}  // namespace vellowstrand
