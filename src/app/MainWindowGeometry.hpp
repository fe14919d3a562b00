#pragma once

#include <QMarginsF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <string>
#include <vector>

namespace vellowstrand {

// The main window's frame rules, as plain functions of rectangles. Sizes are logical pixels.
namespace MainWindowGeometry {

inline constexpr QSizeF minimumSize{1000, 640};
// The visible area assumed when there is no screen at all.
inline constexpr QRectF assumedVisibleFrame{0, 0, 1280, 800};
// A restored frame of this size (within a pixel) predates the screen-relative size: it migrates.
inline constexpr QSizeF migratedSize{1280, 800};

// 0.78 of the visible width by 0.82 of its height, each at least 1280 by 800, at most 1800 by 1120.
QSizeF preferredWindowSize(const QRectF& visibleFrame);

// A first-run window fits its screen: the preferred size clamped to the visible area, but never
// below the minimum size.
QSizeF firstRunSize(const QSizeF& preferred, const QRectF& visibleFrame);

// A frame of `size` centred in the visible area.
QRectF centred(const QSizeF& size, const QRectF& visibleFrame);

// A restored frame (the window's content) made to fit the visible area of a current screen with
// the decorations the window manager draws around it, title bar and borders: its size kept within
// what the area leaves inside them (never below the minimum size), and moved so that the decorated
// frame lies inside the area; a frame wholly off the area (its monitor is gone) is centred there.
QRectF fitRestoredFrame(const QRectF& frame, const QRectF& visibleFrame, const QMarginsF& decorations);

// A restored frame fitted (as above) to the screen its decorated frame shares the most with, or to
// the main screen when it is on none; unchanged without screens.
QRectF fitOnScreens(const QRectF& frame, const std::vector<QRectF>& visibleFrames, std::optional<size_t> mainScreen,
                    const QMarginsF& decorations);

// Whether a restored frame has the old fixed size (each side within less than one pixel).
bool needsMigration(const QSizeF& size);

// The screen whose visible area shares the most with the frame; the earlier screen wins ties and
// the first wins when none intersects; none without screens.
std::optional<size_t> bestScreen(const QRectF& frame, const std::vector<QRectF>& visibleFrames);

// The frame at the target size (no larger than the visible area), keeping the old centre, then
// moved inside the visible area.
QRectF migrateFrame(const QRectF& frame, const QRectF& visibleFrame, const QSizeF& target);

// Log texts: "x,y wxh", "wxh" and "screen[i]=x,y wxh scale=2.0", numbers rounded to whole ones.
std::string describeRect(const QRectF& rect);
std::string describeSize(const QSizeF& size);
std::string describeScreen(size_t index, const QRectF& visibleFrame, double scale);

// The stored form of a frame under "Vellowstrand.MainWindow.Frame": "x y width height".
std::string frameText(const QRect& frame);
std::optional<QRect> parseFrameText(const std::string& text);

}  // namespace MainWindowGeometry

}  // namespace vellowstrand
