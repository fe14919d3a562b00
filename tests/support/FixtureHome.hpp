#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/TestSupport.hpp"

namespace vellowstrand::testing {

// A private copy of tests/fixtures/home: one session of each agent (OpenCode through a stand-in
// tool) and two project folders. While it lives, the agents' locations and the data and
// configuration folders point into it.
class FixtureHome {
public:
    FixtureHome();
    // The same environment on a home that `fill` writes in place of the fixture's copy.
    explicit FixtureHome(const std::function<void(const std::filesystem::path& home)>& fill);
    ~FixtureHome();
    FixtureHome(const FixtureHome&) = delete;
    FixtureHome& operator=(const FixtureHome&) = delete;

    const std::filesystem::path& path() const { return home_; }
    // Where the application keeps its archive inside this home.
    std::filesystem::path databasePath() const;
    // The sessions stored there so far, read while an application may be writing; 0 before the
    // archive exists and is migrated.
    std::int64_t storedSessions() const;
    // The number that `query` reads from the archive, on the same terms.
    std::int64_t storedCount(const std::string& query) const;

    // Copies the fixture to `home`, with "@HOME@" in every file replaced by `home`.
    static void copyTo(const std::filesystem::path& home);

private:
    TemporaryDirectory folder_;
    std::filesystem::path home_;
    std::vector<std::unique_ptr<ScopedEnvironment>> environment_;
};

}  // namespace vellowstrand::testing
