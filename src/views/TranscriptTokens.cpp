/*
 * Builds fonts sized in pixels rather than points: one starts from the application's default font,
 * the other from the system's fixed-pitch font.
 */
#include "views/TranscriptTokens.hpp"

#include <QFontDatabase>

namespace vellowstrand {

QFont TranscriptTokens::font(int pixelSize, QFont::Weight weight) {
    QFont result;
    result.setPixelSize(pixelSize);
    result.setWeight(weight);
    return result;
}

QFont TranscriptTokens::monospaced(int pixelSize, QFont::Weight weight) {
    QFont result = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    result.setPixelSize(pixelSize);
    result.setWeight(weight);
    return result;
}

}  // namespace vellowstrand
