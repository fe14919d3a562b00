#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sources/OpenCodeCommandClient.hpp"
#include "support/TestSupport.hpp"

namespace vellowstrand::testing {

// The fake opencode tool of tests/fixtures/fake-tools with a private data folder, a log of its
// runs and the behaviour switches it reads from the environment.
class FakeOpenCode {
public:
    static std::filesystem::path executable() { return fixturesDirectory() / "fake-tools" / "opencode"; }

    FakeOpenCode() {
        setEnvironment("FAKE_OPENCODE_DATA", data().string());
        setEnvironment("FAKE_OPENCODE_LOG", log().string());
        setEnvironment("FAKE_OPENCODE_PIDS", (folder_ / "pids").string());
        for (const char* command : {"SCRAP", "LIST", "EXPORT"}) {
            setMode(command, "");
        }
        setEnvironment("FAKE_OPENCODE_LIST_MODE_IN", "");
    }

    ~FakeOpenCode() {
        // Restored in reverse, so a variable set twice ends as it was before the first time.
        while (!environment_.empty()) {
            environment_.pop_back();
        }
    }

    // Limits that keep failing runs short; passing runs have plenty of time even on a busy machine.
    static OpenCodeCommandLimits limits() {
        return {.listingOutputBytes = 4096,
                .listingTimeout = std::chrono::seconds(20),
                .exportOutputBytes = 8192,
                .exportTimeout = std::chrono::seconds(20)};
    }
    static OpenCodeCommandLimits impatientLimits() {
        auto shortened = limits();
        shortened.listingTimeout = std::chrono::milliseconds(300);
        shortened.exportTimeout = std::chrono::milliseconds(300);
        return shortened;
    }
    OpenCodeCommandClient client(OpenCodeCommandLimits commandLimits = limits()) const {
        return OpenCodeCommandClient(executable(), commandLimits);
    }

    // `command` is SCRAP, LIST or EXPORT; an empty mode answers normally. A listing mode may be
    // limited to the project folder of one name.
    void setMode(const std::string& command, const std::string& mode, const std::string& onlyInFolder = "") {
        setEnvironment("FAKE_OPENCODE_" + command + "_MODE", mode);
        if (command == "LIST") {
            setEnvironment("FAKE_OPENCODE_LIST_MODE_IN", onlyInFolder);
        }
    }

    // An existing project folder; its name selects its session listing.
    std::filesystem::path makeProject(const std::string& name) const {
        const auto path = folder_ / "projects" / name;
        std::filesystem::create_directories(path);
        return path;
    }

    void setProjects(const nlohmann::json& projects) const { writeFile(data() / "projects.json", projects.dump()); }
    // `folder` is a project folder's name, or "default" for any other folder.
    void setSessions(const std::string& folder, const nlohmann::json& sessions) const {
        writeFile(data() / "sessions" / (folder + ".json"), sessions.dump());
    }
    void setExport(const std::string& sessionID, const std::string& bytes) const {
        writeFile(data() / "exports" / (sessionID + ".json"), bytes);
    }

    // One line per run: the working directory, a tab, the arguments.
    std::vector<std::string> runs() const {
        std::vector<std::string> lines;
        std::istringstream stream(readFile(log()));
        for (std::string line; std::getline(stream, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    std::vector<std::string> exportRuns() const {
        std::vector<std::string> exports;
        for (const auto& line : runs()) {
            if (line.find("\texport ") != std::string::npos) {
                exports.push_back(line);
            }
        }
        return exports;
    }

    // The process id of each run so far; each run leads a process group of its own.
    std::vector<pid_t> pids() const {
        std::vector<pid_t> pids;
        std::istringstream stream(readFile(folder_ / "pids"));
        for (pid_t pid = 0; stream >> pid;) {
            pids.push_back(pid);
        }
        return pids;
    }

    const std::filesystem::path& folder() const { return folder_.path(); }

private:
    std::filesystem::path data() const { return folder_ / "data"; }
    std::filesystem::path log() const { return folder_ / "runs.log"; }

    void setEnvironment(const std::string& name, const std::string& value) {
        environment_.push_back(std::make_unique<ScopedEnvironment>(name, value.empty() ? nullptr : value.c_str()));
    }

    TemporaryDirectory folder_;
    std::vector<std::unique_ptr<ScopedEnvironment>> environment_;
};

// Names of leftover temporary files of the command client.
inline std::vector<std::string> leftoverCommandFiles() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path())) {
        const auto name = entry.path().filename().string();
        if (name.starts_with(OpenCodeCommandClient::temporaryFilePrefix)) {
            names.push_back(name);
        }
    }
    return names;
}

}  // namespace vellowstrand::testing
