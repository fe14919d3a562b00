#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vellowstrand {

enum class LogLevel { defaultLevel, error };

struct LogRecord {
    std::string subsystem;
    std::string category;
    LogLevel level = LogLevel::defaultLevel;
    std::string message;
};

// A logger of one category under the application's subsystem. Messages go to the
// system journal, or to stderr where there is no journal, or to the sink a test installs.
class Log {
public:
    static constexpr std::string_view subsystem = "com.vellowstrand.macos";

    explicit Log(std::string category);

    void notice(std::string_view message) const;
    void error(std::string_view message) const;

    const std::string& category() const { return category_; }

    // The transcript-loading logger, created once and shared.
    static const Log& sessionPerformance();

    // Routes every record to `sink` instead of the journal; an empty sink restores the journal.
    static void setSink(std::function<void(const LogRecord&)> sink);

private:
    void write(LogLevel level, std::string_view message) const;

    std::string category_;
};

}  // namespace vellowstrand
