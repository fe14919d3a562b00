/*
 * Gives tests scratch folders, whole-file reads and writes, and guards that change process-wide
 * state for one scope. Each guard saves the old environment value or signal action in its
 * constructor and puts it back in its destructor, so guards on the same name or signal must end in
 * reverse order of creation.
 */
#include "support/TestSupport.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vellowstrand::testing {

TemporaryDirectory::TemporaryDirectory() {
    // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "vellowstrand-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    // Emptying a folder needs owner write and search permission, which a test may have taken away.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

void appendFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << bytes;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::filesystem::path fixturesDirectory() { return VELLOWSTRAND_FIXTURES_DIR; }

ScopedEnvironment::ScopedEnvironment(std::string name, const char* value) : name_(std::move(name)) {
    // The old value is copied because setenv may invalidate the pointer; an empty value still
    // counts as set.
    if (const char* old = std::getenv(name_.c_str())) {
        hadValue_ = true;
        previous_ = old;
    }
    if (value != nullptr) {
        setenv(name_.c_str(), value, 1);
    } else {
        unsetenv(name_.c_str());
    }
}

ScopedEnvironment::~ScopedEnvironment() {
    if (hadValue_) {
        setenv(name_.c_str(), previous_.c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

ScopedSignalAction::ScopedSignalAction(int signal, const struct sigaction& action) : signal_(signal) {
    ::sigaction(signal_, &action, &previous_);
}

ScopedSignalAction::~ScopedSignalAction() { ::sigaction(signal_, &previous_, nullptr); }

}  // namespace vellowstrand::testing
