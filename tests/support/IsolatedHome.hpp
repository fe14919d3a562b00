#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/Log.hpp"

namespace vellowstrand::testing {

// Every test program runs in a private home: nothing touches the real one.
class IsolatedHome : public ::testing::Environment {
public:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "vellowstrand-home-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        root_ = pattern;
        const auto set = [&](const char* name, const std::filesystem::path& path) {
            std::filesystem::create_directories(path);
            setenv(name, path.c_str(), 1);
        };
        set("HOME", root_ / "home");
        set("XDG_DATA_HOME", root_ / "home/.local/share");
        set("XDG_CONFIG_HOME", root_ / "home/.config");
        set("CLAUDE_CONFIG_DIR", root_ / "home/.claude");
        set("CODEX_HOME", root_ / "home/.codex");
        set("TMPDIR", root_ / "tmp");
        // Log records go nowhere unless a test installs its own sink.
        vellowstrand::Log::setSink([](const vellowstrand::LogRecord&) {});
    }

    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

private:
    std::filesystem::path root_;
};

}  // namespace vellowstrand::testing
