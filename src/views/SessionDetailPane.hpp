#pragma once

#include <QWidget>

#include <chrono>
#include <optional>
#include <string>

namespace vellowstrand {

// The transcript beside the search list, as the search view drives it: load a session (with the
// block to highlight, after a delay) or show nothing.
class SessionDetailPane : public QWidget {
public:
    using QWidget::QWidget;

    virtual void load(const std::string& sessionID, const std::optional<std::string>& highlightedBlockID,
                      std::chrono::nanoseconds delay) = 0;
    virtual void clear() = 0;
};

}  // namespace vellowstrand
