#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/Log.hpp"

namespace vellowstrand::testing {

// Collects the log records written on any thread while it lives; afterwards records are dropped
// again, as everywhere in the tests.
class LogCapture {
public:
    LogCapture() {
        Log::setSink([this](const LogRecord& record) {
            std::lock_guard lock(mutex_);
            records_.push_back(record);
        });
    }
    ~LogCapture() { Log::setSink([](const LogRecord&) {}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogRecord> records() const {
        std::lock_guard lock(mutex_);
        return records_;
    }

    // The messages of one category that start with `prefix`, in order.
    std::vector<std::string> lines(const std::string& category, const std::string& prefix = "") const {
        std::vector<std::string> found;
        for (const auto& record : records()) {
            if (record.category == category && record.message.starts_with(prefix)) {
                found.push_back(record.message);
            }
        }
        return found;
    }

private:
    mutable std::mutex mutex_;
    std::vector<LogRecord> records_;
};

}  // namespace vellowstrand::testing
