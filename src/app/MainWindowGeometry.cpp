/*
 * Computes the main window's frames from plain rectangles, and their text forms for the log and
 * the preferences. To fit a restored frame, fitOnScreens picks a screen through bestScreen and
 * passes the frame to fitRestoredFrame, which takes its size limits from firstRunSize. A frame of
 * the old fixed size is instead resized by migrateFrame to a target the caller supplies. No
 * function keeps state between calls.
 */
#include "app/MainWindowGeometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace vellowstrand::MainWindowGeometry {

namespace {

std::string whole(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}

// The shortest decimal that reads back to the same value, always with a fractional digit.
std::string shortestDecimal(double value) {
    char text[64];
    // Seventeen significant digits are enough to give back any finite double. A scale of 1.25
    // stops at three digits, while 2 stops at one and gets its ".0" below.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(text, sizeof text, "%.*g", precision, value);
        if (std::strtod(text, nullptr) == value) {
            break;
        }
    }
    std::string result(text);
    if (result.find_first_of(".e") == std::string::npos) {
        result += ".0";
    }
    return result;
}

}  // namespace

QSizeF preferredWindowSize(const QRectF& visibleFrame) {
    // A visible area of 1920 by 1080 gives 1497.6 by 885.6. One of 1366 by 768 gives 1280 by 800,
    // larger than the screen, so callers must still limit the result.
    const double width = std::clamp(visibleFrame.width() * 0.78, 1280.0, 1800.0);
    const double height = std::clamp(visibleFrame.height() * 0.82, 800.0, 1120.0);
    return {width, height};
}

QSizeF firstRunSize(const QSizeF& preferred, const QRectF& visibleFrame) {
    // The minimum is applied last and therefore wins: an area 900 wide still gives a width of
    // 1000.
    return {std::max(std::min(preferred.width(), visibleFrame.width()), minimumSize.width()),
            std::max(std::min(preferred.height(), visibleFrame.height()), minimumSize.height())};
}

QRectF centred(const QSizeF& size, const QRectF& visibleFrame) {
    return {visibleFrame.center().x() - size.width() / 2, visibleFrame.center().y() - size.height() / 2, size.width(),
            size.height()};
}

QRectF fitRestoredFrame(const QRectF& frame, const QRectF& visibleFrame, const QMarginsF& decorations) {
    // What the content may take: the visible area less the decorations around it.
    const QRectF area = visibleFrame.marginsRemoved(decorations);
    const QSizeF size = firstRunSize(frame.size(), area);
    // The decorated frame is tested against the whole visible area, so a window with only its
    // title bar showing is moved, not centred.
    if (!frame.marginsAdded(decorations).intersects(visibleFrame)) {
        return centred(size, area);
    }
    // The left and top edges win over the right and bottom, so a frame kept at the minimum size on
    // a smaller screen still shows its title bar.
    const double x = std::max(std::min(frame.x(), area.right() - size.width()), area.left());
    // With an area from 30 to 1080 and a height of 800, a y of 500 becomes 280.
    const double y = std::max(std::min(frame.y(), area.bottom() - size.height()), area.top());
    return {x, y, size.width(), size.height()};
}

QRectF fitOnScreens(const QRectF& frame, const std::vector<QRectF>& visibleFrames, std::optional<size_t> mainScreen,
                    const QMarginsF& decorations) {
    const QRectF decorated = frame.marginsAdded(decorations);
    const auto best = bestScreen(decorated, visibleFrames);
    if (!best) {
        return frame;
    }
    const QRectF& visible = visibleFrames[*best];
    // bestScreen names a screen even when the frame touches none, so the overlap is tested again
    // before that choice is preferred to the main screen.
    return fitRestoredFrame(frame, decorated.intersects(visible) || !mainScreen ? visible : visibleFrames[*mainScreen],
                            decorations);
}

bool needsMigration(const QSizeF& size) {
    return std::abs(size.width() - migratedSize.width()) < 1 && std::abs(size.height() - migratedSize.height()) < 1;
}

std::optional<size_t> bestScreen(const QRectF& frame, const std::vector<QRectF>& visibleFrames) {
    if (visibleFrames.empty()) {
        return std::nullopt;
    }
    size_t best = 0;
    // Starting below zero lets the first screen win with no overlap at all, and the strict
    // comparison below leaves a tie with the earlier screen.
    double bestArea = -1;
    for (size_t index = 0; index < visibleFrames.size(); ++index) {
        const QRectF shared = frame.intersected(visibleFrames[index]);
        const double area = shared.isEmpty() ? 0 : shared.width() * shared.height();
        if (area > bestArea) {
            best = index;
            bestArea = area;
        }
    }
    return best;
}

QRectF migrateFrame(const QRectF& frame, const QRectF& visibleFrame, const QSizeF& target) {
    const double width = std::min(visibleFrame.width(), target.width());
    const double height = std::min(visibleFrame.height(), target.height());
    double x = frame.center().x() - width / 2;
    double y = frame.center().y() - height / 2;
    // A frame at 100,100 of 1280 by 800 has its centre at 740,500. With a target of 1497.6 by
    // 885.6 on a 1920 by 1080 area, x comes to -8.8 and is raised to 0, while y stays at 57.2.
    x = std::min(std::max(x, visibleFrame.left()), visibleFrame.left() + visibleFrame.width() - width);
    y = std::min(std::max(y, visibleFrame.top()), visibleFrame.top() + visibleFrame.height() - height);
    return {x, y, width, height};
}

std::string describeRect(const QRectF& rect) {
    const QRectF normal = rect.normalized();
    return whole(rect.x()) + "," + whole(rect.y()) + " " + whole(normal.width()) + "x" + whole(normal.height());
}

std::string describeSize(const QSizeF& size) { return whole(size.width()) + "x" + whole(size.height()); }

std::string describeScreen(size_t index, const QRectF& visibleFrame, double scale) {
    return "screen[" + std::to_string(index) + "]=" + describeRect(visibleFrame) + " scale=" + shortestDecimal(scale);
}

std::string frameText(const QRect& frame) {
    return std::to_string(frame.x()) + " " + std::to_string(frame.y()) + " " + std::to_string(frame.width()) + " " +
           std::to_string(frame.height());
}

std::optional<QRect> parseFrameText(const std::string& text) {
    std::istringstream stream(text);
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    if (!(stream >> x >> y >> width >> height) || width <= 0 || height <= 0) {
        return std::nullopt;
    }
    std::string rest;
    // Anything after the fourth number rejects the text, so "10 20 1280 800 5" gives nothing,
    // while trailing spaces are accepted.
    if (stream >> rest) {
        return std::nullopt;
    }
    return QRect(x, y, width, height);
}

}  // namespace vellowstrand::MainWindowGeometry
