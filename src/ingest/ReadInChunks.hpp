#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <type_traits>
#include <vector>

#include "store/DatabaseWriter.hpp"
#include "store/ReadSnapshot.hpp"

namespace vellowstrand {

// Runs `read` as an import read job of the writer, in one read transaction: one for each of its
// statements would cost more than the statement. An open commit group's transaction serves as
// well. Not from a job of this writer.
template <typename Read>
auto readInOneTransaction(DatabaseWriter& writer, Read read) {
    return writer.performImportReadAndWait([&](SQLiteConnection& connection) {
        std::optional<ReadSnapshot> snapshot;
        if (!connection.isInTransaction()) {
            snapshot.emplace(connection);
        }
        return read(connection);
    });
}

// What `read` gives for each item, in order, from reads of up to `itemsPerJob` items each: a job
// per item costs a thread hop per session file, and one job for all of them would keep the
// writer from other work for long. Not from a job of this writer.
template <typename Item, typename Read>
auto readInChunks(DatabaseWriter& writer, const std::vector<Item>& items, Read read, std::size_t itemsPerJob = 512) {
    std::vector<std::invoke_result_t<Read&, SQLiteConnection&, const Item&>> results;
    results.reserve(items.size());
    for (std::size_t first = 0; first < items.size(); first += itemsPerJob) {
        const std::size_t end = std::min(items.size(), first + itemsPerJob);
        readInOneTransaction(writer, [&](SQLiteConnection& connection) {
            for (std::size_t index = first; index < end; ++index) {
                results.push_back(read(connection, items[index]));
            }
        });
    }
    return results;
}

}  // namespace vellowstrand
