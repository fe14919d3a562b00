#pragma once

#include <map>
#include <string>

namespace vellowstrand {

// A measured element's rectangle, in points, relative to the top-left corner of the settings root.
struct LayoutFrame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// Element id to frame; ids sort by code point, which std::map's byte order gives for ASCII ids.
using LayoutFrames = std::map<std::string, LayoutFrame>;

// Writes the settings window's measured frames to the log whenever their rounded text changes, so
// layout problems can be diagnosed from the log alone.
class SettingsLayoutLog {
public:
    // "root=0,0 760x540 right=760 row.menu_bar=...": one entry per id, in id order.
    static std::string snapshot(const LayoutFrames& frames);

    // Logs "settings_layout <snapshot>" unless the snapshot is empty or the same as the last one.
    void logIfChanged(const LayoutFrames& frames);

    const std::string& lastSnapshot() const { return lastSnapshot_; }

private:
    std::string lastSnapshot_;
};

}  // namespace vellowstrand
