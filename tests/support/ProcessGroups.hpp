#pragma once

#include <sys/types.h>

#include <chrono>
#include <thread>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vellowstrand::testing {

// True while a process of the group runs; members that were killed and wait to be reaped by
// their new parent do not count.
inline bool processGroupIsRunning(pid_t group) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stream(entry.path() / "stat");
        std::string stat;
        if (!std::getline(stream, stat) || stat.rfind(')') == std::string::npos) {
            continue;
        }
        // After the command name: state, parent, process group.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        char state = 0;
        pid_t parent = 0;
        pid_t processGroup = 0;
        if (fields >> state >> parent >> processGroup && processGroup == group && state != 'Z' && state != 'X') {
            return true;
        }
    }
    return false;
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

}  // namespace vellowstrand::testing
