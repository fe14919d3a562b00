/*
 * Feeds ordinary and extreme strings to ShapingBound and compares what it hands to text layout
 * with the expected text. One table drives both checks: the exact shaped text, including any
 * ellipsis, and a length that stays within the unit limit.
 */
#include <gtest/gtest.h>

#include <QString>

#include "views/ShapingBound.hpp"

namespace vellowstrand {
namespace {

// A letter carrying `marks` combining marks, cycling through the block of combining diacritics.
QString letterWithMarks(int marks) {
    QString text(QLatin1Char('Z'));
    // The remainder keeps every mark between U+0300 and U+036F, so large counts repeat marks and
    // never run into other characters. The result has marks + 1 UTF-16 units.
    for (int mark = 0; mark < marks; ++mark) text += QChar(0x0300 + mark % 0x70);
    return text;
}

// What people write is shaped whole, however many code points a character takes; only texts far
// past what a line shows are cut.
TEST(ShapingBoundTest, RealTextsAreShapedWholeAndHostileOnesOnlyAsFarAsALineCanShow) {
    const QString ellipsis(QChar(0x2026));
    const QString prose = QStringLiteral("The importer reads each session file once and keeps its messages in order. ");
    struct Case {
        const char* name;
        QString text;
        QString shaped;  // what is handed to text layout
    };
    // Three limits are exercised. A letter keeps 31 marks, so it takes 32 units, and everything
    // after the cut goes, even the trailing " fails". The Chinese run has one unit per character
    // and stops at the character limit. A family emoji takes 11 units, four surrogate pairs and
    // three joiners, so the integer division leaves whole families only.
    const Case cases[] = {
        {"a title", QStringLiteral("Fix the login timeout on slow connections"),
         QStringLiteral("Fix the login timeout on slow connections")},
        {"Vietnamese with two marks on a letter", QStringLiteral("Sửa lỗi hết thời gian đăng nhập"),
         QStringLiteral("Sửa lỗi hết thời gian đăng nhập")},
        {"Hindi conjuncts", QStringLiteral("स्क्रिप्ट की त्रुटि ठीक करें"), QStringLiteral("स्क्रिप्ट की त्रुटि ठीक करें")},
        {"emoji sequences", QStringLiteral("Ship it 👩🏽‍💻👨‍👩‍👧‍👦🏴󠁧󠁢󠁳󠁣󠁴󠁿"),
         QStringLiteral("Ship it 👩🏽‍💻👨‍👩‍👧‍👦🏴󠁧󠁢󠁳󠁣󠁴󠁿")},
        {"text decorated with a dozen marks per letter", QStringLiteral("Why ") + letterWithMarks(12) + QStringLiteral(" fails"),
         QStringLiteral("Why ") + letterWithMarks(12) + QStringLiteral(" fails")},
        {"a letter with 10,000 marks", QStringLiteral("Why ") + letterWithMarks(10000) + QStringLiteral(" fails"),
         QStringLiteral("Why ") + letterWithMarks(31) + ellipsis},
        {"a letter with 50,000 marks first", letterWithMarks(50000), letterWithMarks(31) + ellipsis},
        {"a prompt of 1,000 characters", prose.repeated(13).left(1000), prose.repeated(13).left(1000)},
        {"a pasted prompt", prose.repeated(200), prose.repeated(200).left(ShapingBound::characters) + ellipsis},
        {"a run of Chinese past the units", QString(5000, QChar(0x6587)),
         QString(ShapingBound::characters, QChar(0x6587)) + ellipsis},
        {"emoji past the units", QStringLiteral("👨‍👩‍👧‍👦").repeated(400),
         QStringLiteral("👨‍👩‍👧‍👦").repeated(ShapingBound::units / 11) + ellipsis},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShapingBound::shapedText(c.text), c.shaped) << c.name;
        // Checked for uncut texts too, so the limit holds whether or not an ellipsis was added.
        EXPECT_LE(ShapingBound::shapedLength(c.text), ShapingBound::units) << c.name;
    }
}

}  // namespace
}  // namespace vellowstrand
