#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

namespace vellowstrand {

// The few colours, fonts and timings the transcript draws with. A local stand-in for the shared
// design tokens: every transcript widget asks here, so switching to the shared ones is one edit.
struct TranscriptTokens {
    static constexpr int quickEaseOutMs = 140;
    static constexpr int bodyPixelSize = 16;
    // Off in tests, benchmarks and pictures, so that every state is reached at once.
    static inline bool animationsEnabled = true;

    static QColor accent() { return QColor::fromRgbF(0.16f, 0.31f, 0.42f); }
    // Light or dark is read from the window colour: this Qt has no colour-scheme query.
    static bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }
    static QColor bubbleTint(const QPalette& palette) {
        return isDark(palette) ? QColor(23, 62, 118) : QColor(232, 243, 254);
    }
    static QColor label(const QPalette& palette) { return palette.color(QPalette::WindowText); }
    static QColor primary(const QPalette& palette) { return withAlpha(label(palette), 1.0); }
    static QColor secondary(const QPalette& palette) { return withAlpha(label(palette), 0.5); }
    static QColor tertiary(const QPalette& palette) { return withAlpha(label(palette), 0.26); }
    static QColor hairline(const QPalette& palette) { return withAlpha(label(palette), 0.12); }
    static QColor surface(const QPalette& palette) { return palette.color(QPalette::Base); }
    static QColor viewerBackground(const QPalette& palette) { return palette.color(QPalette::Window); }
    static QColor orange(const QPalette& palette) { return isDark(palette) ? QColor(255, 159, 10) : QColor(201, 110, 0); }
    static QColor red(const QPalette& palette) { return isDark(palette) ? QColor(255, 105, 97) : QColor(215, 0, 21); }
    static QColor link(const QPalette& palette) { return isDark(palette) ? QColor(68, 147, 248) : QColor(9, 105, 218); }

    static QColor withAlpha(QColor colour, double alpha) {
        colour.setAlphaF(static_cast<float>(colour.alphaF() * alpha));
        return colour;
    }

    // Text styles in logical pixels.
    static QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);
    static QFont monospaced(int pixelSize, QFont::Weight weight = QFont::Normal);
    static QFont body() { return font(13); }
    static QFont caption() { return font(11); }
    static QFont caption2() { return font(10); }
};

}  // namespace vellowstrand
