#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <thread>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace vellowstrand::testing {

// A process as /proc/PID/stat tells it: its number, state, parent, process group, session and
// the foreground process group of its terminal (the one a Ctrl+C reaches).
struct ProcessStatus {
    pid_t process = 0;
    char state = 0;
    pid_t parent = 0;
    pid_t group = 0;
    pid_t session = 0;
    pid_t foregroundGroup = 0;

    // Killed members wait to be reaped by their new parent; they no longer run.
    bool isRunning() const { return state != 'Z' && state != 'X'; }
};

// Every process there is now, in no order; `visit` returns true to stop early.
template <typename Visit>
void visitProcesses(Visit visit) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only the numbered entries are processes ("self" names this one again).
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stream(entry.path() / "stat");
        std::string stat;
        if (!std::getline(stream, stat) || stat.rfind(')') == std::string::npos) {
            continue;
        }
        // After the command name: state, parent, process group, session, terminal, foreground group.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        ProcessStatus status;
        long terminal = 0;
        if (fields >> status.state >> status.parent >> status.group >> status.session >> terminal >>
            status.foregroundGroup) {
            status.process = std::stoi(name);
            if (visit(status)) return;
        }
    }
}

// The process as it is now, when it still exists.
inline std::optional<ProcessStatus> processStatus(pid_t process) {
    std::optional<ProcessStatus> found;
    visitProcesses([&](const ProcessStatus& status) {
        if (status.process == process) found = status;
        return found.has_value();
    });
    return found;
}

// True while a process of the group runs.
inline bool processGroupIsRunning(pid_t group) {
    bool running = false;
    visitProcesses([&](const ProcessStatus& status) {
        running = status.group == group && status.isRunning();
        return running;
    });
    return running;
}

// True once no process of the group runs. A SIGKILL is delivered asynchronously, so a busy machine
// may show a killed member as running for a moment; this waits for that, never for a live process.
inline bool processGroupEnds(pid_t group, std::chrono::milliseconds patience = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (processGroupIsRunning(group)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Kills every process of a session: a terminal window's shell and whatever it left running.
inline void killSession(pid_t session) {
    visitProcesses([&](const ProcessStatus& status) {
        if (status.session == session) ::kill(status.process, SIGKILL);
        return false;
    });
}

}  // namespace vellowstrand::testing
