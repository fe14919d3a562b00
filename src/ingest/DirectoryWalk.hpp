#pragma once

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ingest/RegularFile.hpp"
#include "store/SharedRecords.hpp"

namespace vellowstrand {

// A regular file found under a root, with the times its attributes give (absent when they
// cannot be read; a file system may not keep a creation time) and its identity, size,
// modification and change seconds as the walk saw them.
struct WalkedFile {
    std::filesystem::path path;
    std::optional<Timestamp> createdAt;
    std::optional<Timestamp> modifiedAt;
    std::optional<RegularFileAttributes> attributes;
};

// Lists every regular file under `root`, at any depth, whose name `accept` takes, in path order.
// Hidden names (a leading ".") and names that are not valid UTF-8 are skipped, symlinked folders
// are never entered (a symlink to a regular file is listed), and unreadable folders and entries
// that vanish during the walk are passed over. A missing root, or one that is not a folder, gives
// nothing. Paths are `absoluteKeyPath(root)` joined with the names by single slashes.
std::vector<WalkedFile> walkRegularFiles(const std::filesystem::path& root,
                                         const std::function<bool(std::string_view name)>& accept);

// The path made absolute, without "." components, repeated or trailing slashes. Symlinks and ".."
// stay as written, so the same file has the same text on every run.
std::filesystem::path absoluteKeyPath(const std::filesystem::path& path);

// The key of path order: the NFC form of the path's text, compared by code points (the byte
// order of UTF-8), with no locale rules, so "B" sorts before "a".
std::string pathOrderKey(const std::filesystem::path& path);

// Sorts stably in path order by the path that `pathOf` gives for each element.

template <typename T, typename PathOf>
void sortInPathOrder(std::vector<T>& items, PathOf pathOf) {
    std::vector<std::pair<std::string, size_t>> keys;
    keys.reserve(items.size());
    for (size_t index = 0; index < items.size(); ++index) {
        keys.emplace_back(pathOrderKey(pathOf(items[index])), index);
    }
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (const auto& key : keys) {
        sorted.push_back(std::move(items[key.second]));
    }
    items = std::move(sorted);
}

}  // namespace vellowstrand
