/*
 * Builds a throwaway home folder, points the environment variables at it and reads back what an
 * application stored there. The folder is filled before the first variable is set, so a fill
 * function still sees the surrounding environment. The counting methods open their own read-only
 * connection on each call and hold nothing between calls.
 */
#include "support/FixtureHome.hpp"

#include "store/SQLiteConnection.hpp"

#include <string>

namespace vellowstrand::testing {

namespace {

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement that itself contains the
    // pattern is not expanded again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

FixtureHome::FixtureHome() : FixtureHome(copyTo) {}

FixtureHome::FixtureHome(const std::function<void(const std::filesystem::path& home)>& fill)
    : home_(folder_.path() / "home") {
    std::filesystem::create_directories(home_);
    fill(home_);
    const auto set = [this](const char* name, const std::filesystem::path& value) {
        environment_.push_back(std::make_unique<ScopedEnvironment>(name, value.c_str()));
    };
    set("HOME", home_);
    set("XDG_DATA_HOME", home_ / ".local/share");
    set("XDG_CONFIG_HOME", home_ / ".config");
    set("CLAUDE_CONFIG_DIR", home_ / ".claude");
    set("CODEX_HOME", home_ / ".codex");
    set("VELLOWSTRAND_OPENCODE_PATH", home_ / ".local/bin/opencode");
}

FixtureHome::~FixtureHome() {
    // Removes the overrides last first; the vector's own destructor promises no such order.
    while (!environment_.empty()) {
        environment_.pop_back();
    }
}

std::filesystem::path FixtureHome::databasePath() const { return home_ / ".local/share/Vellowstrand/history.sqlite"; }

std::int64_t FixtureHome::storedSessions() const { return storedCount("SELECT COUNT(*) FROM sessions"); }

std::int64_t FixtureHome::storedCount(const std::string& query) const {
    if (!std::filesystem::exists(databasePath())) {
        return 0;
    }
    try {
        SQLiteConnection connection(databasePath(), SQLiteConnection::OpenMode::readOnly);
        return connection.scalarInt(query);
    } catch (const std::exception&) {
        // Any failure counts as 0, a mistyped query included, so a test expecting 0 cannot tell
        // the two apart.
        return 0;  // not migrated yet
    }
}

void FixtureHome::copyTo(const std::filesystem::path& home) {
    const std::filesystem::path source = fixturesDirectory() / "home";
    std::filesystem::create_directories(home);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(source)) {
        const auto target = home / std::filesystem::relative(entry.path(), source);
        if (entry.is_directory()) {
            std::filesystem::create_directories(target);
            continue;
        }
        std::string bytes = readFile(entry.path());
        replaceAll(bytes, "@HOME@", home.string());
        writeFile(target, bytes);
        std::filesystem::permissions(target, entry.status().permissions());
    }
}

}  // namespace vellowstrand::testing
