#pragma once

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>

namespace vellowstrand::testing {

// Runs the UI thread's events until `done` holds or `limit` passes; returns whether it holds.
// The limit only keeps a broken test from hanging; it is no claim about speed, and the default
// leaves room for the sanitizer build on a machine busy with other builds.
inline bool processEventsUntil(const std::function<bool()>& done,
                               std::chrono::milliseconds limit = std::chrono::minutes(5)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        // Sleeps in the event loop until something arrives or a short tick passes.
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

}  // namespace vellowstrand::testing
