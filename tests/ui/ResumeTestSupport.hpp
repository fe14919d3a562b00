#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/TestSupport.hpp"

namespace vellowstrand::testing {

inline const std::filesystem::path fakeTools = fixturesDirectory() / "fake-tools";

// A PATH of fake terminals alone, so no terminal of the machine running the tests is ever found.
class FakeTerminalPath {
public:
    explicit FakeTerminalPath(std::initializer_list<std::string> programs = {}) {
        for (const auto& program : programs) {
            add(program);
        }
    }

    // The fake terminal under the program's name.
    void add(const std::string& program) {
        std::filesystem::create_symlink(fakeTools / "fake-terminal", folder_ / program);
    }
    // A file of that name that is not executable, and a directory of that name: neither is installed.
    void addPlainFile(const std::string& program) { writeFile(folder_ / program, "#!/bin/sh\n"); }
    void addDirectory(const std::string& program) { std::filesystem::create_directories(folder_ / program); }

    std::filesystem::path path(const std::string& program) const { return folder_ / program; }

private:
    TemporaryDirectory folder_;
    ScopedEnvironment searchPath_{"PATH", folder_.path().c_str()};
};

// The fake terminal's record: its working directory, then its arguments.
inline std::vector<std::string> readNulSeparated(const std::filesystem::path& file) {
    const std::string bytes = readFile(file);
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    for (auto end = bytes.find('\0'); end != std::string::npos; end = bytes.find('\0', start)) {
        fields.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

}  // namespace vellowstrand::testing
