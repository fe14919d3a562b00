/*
 * Turns the frame map into one line of text and logs it when it differs from the last line logged,
 * so moves too small to change the rounded numbers stay silent.
 */
#include "support/SettingsLayoutLog.hpp"

#include <cstdio>

#include "platform/AppLog.hpp"

namespace vellowstrand {

namespace {

std::string describeEntry(const std::string& id, const LayoutFrame& frame) {
    char numbers[160];
    // The right edge is summed before rounding: x 10.4 and width 20.4 print as 10, 20 and
    // right=31.
    std::snprintf(numbers, sizeof(numbers), "=%.0f,%.0f %.0fx%.0f right=%.0f", frame.x, frame.y, frame.width,
                  frame.height, frame.x + frame.width);
    return id + numbers;
}

}  // namespace

std::string SettingsLayoutLog::snapshot(const LayoutFrames& frames) {
    std::string text;
    for (const auto& [id, frame] : frames) {
        if (!text.empty()) {
            text += ' ';
        }
        text += describeEntry(id, frame);
    }
    return text;
}

void SettingsLayoutLog::logIfChanged(const LayoutFrames& frames) {
    std::string text = snapshot(frames);
    if (text.empty() || text == lastSnapshot_) {
        return;
    }
    lastSnapshot_ = std::move(text);
    AppLog::windowLayout().notice("settings_layout " + lastSnapshot_);
}

}  // namespace vellowstrand
