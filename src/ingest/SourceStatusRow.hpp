#pragma once

#include <optional>
#include <string>

#include "store/DomainTypes.hpp"
#include "store/SQLiteConnection.hpp"

namespace vellowstrand {

// Writes the source's `sources` row for a state reached by an indexing pass (any state but
// checking), in one statement outside any transaction. The time of the first write and of
// every ready write is kept as the last success. Runs on the writer; throws SQLiteFailure.
void recordSourceStatus(SQLiteConnection& connection, SourceKind source, SourceIndexState state,
                        const std::optional<std::string>& error);

}  // namespace vellowstrand
