/*
 * Turns each notice or error into one LogRecord and hands it to a single destination: the
 * installed sink, else the system journal, else stderr. The sink is process-wide state guarded by
 * sinkMutex, so a change through setSink affects all loggers at once. With a sink installed,
 * neither the journal nor stderr sees the record.
 */
#include "platform/Log.hpp"

#include <syslog.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace vellowstrand {

namespace {

std::mutex sinkMutex;
// Built on first use, so it is ready even for a logger used during static initialisation. Callers
// hold sinkMutex.
std::function<void(const LogRecord&)>& sinkStorage() {
    static std::function<void(const LogRecord&)> sink;
    return sink;
}

bool journalAvailable() {
    // Tested once; the answer then stands for the life of the process.
    static const bool available = access("/run/systemd/journal/socket", W_OK) == 0;
    return available;
}

void writeToJournal(const LogRecord& record) {
    const int priority = record.level == LogLevel::error ? LOG_ERR : LOG_NOTICE;
    const int result = sd_journal_send("MESSAGE=%s", record.message.c_str(), "PRIORITY=%i", priority,
                                       "SYSLOG_IDENTIFIER=vellowstrand", "VELLOWSTRAND_SUBSYSTEM=%s",
                                       record.subsystem.c_str(), "VELLOWSTRAND_CATEGORY=%s",
                                       record.category.c_str(), nullptr);
    if (result < 0) {
        std::fprintf(stderr, "vellowstrand[%s] %s\n", record.category.c_str(), record.message.c_str());
    }
}

}  // namespace

Log::Log(std::string category) : category_(std::move(category)) {}

void Log::notice(std::string_view message) const { write(LogLevel::defaultLevel, message); }

void Log::error(std::string_view message) const { write(LogLevel::error, message); }

const Log& Log::sessionPerformance() {
    static const Log logger("SessionPerformance");
    return logger;
}

void Log::setSink(std::function<void(const LogRecord&)> sink) {
    std::lock_guard lock(sinkMutex);
    sinkStorage() = std::move(sink);
}

void Log::write(LogLevel level, std::string_view message) const {
    LogRecord record{std::string(subsystem), category_, level, std::string(message)};
    {
        // The lock is held while the sink runs, so a sink must not log or call setSink itself: the
        // mutex is not recursive.
        std::lock_guard lock(sinkMutex);
        if (sinkStorage()) {
            sinkStorage()(record);
            return;
        }
    }
    if (journalAvailable()) {
        writeToJournal(record);
    } else {
        std::fprintf(stderr, "vellowstrand[%s] %s\n", record.category.c_str(), record.message.c_str());
    }
}

}  // namespace vellowstrand
