#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ingest/SourceCursor.hpp"
#include "store/DomainTypes.hpp"
#include "store/SQLiteConnection.hpp"
#include "store/SharedRecords.hpp"

namespace vellowstrand {

// Rows that the sources read and write the same way.

// A stored cursor and the time it was last saved.
struct StoredSourceCursor {
    SourceCursor cursor;
    Timestamp savedAt = 0;
};

// The stored cursor of one source item; absent without a row. Asked for every session file of
// every pass, so its statement is kept compiled.
std::optional<StoredSourceCursor> loadStoredSourceCursor(SQLiteConnection& connection, SourceKind source,
                                                         const std::string& key);
std::optional<SourceCursor> loadSourceCursor(SQLiteConnection& connection, SourceKind source, const std::string& key);
// Every stored cursor of the source by item key, read at once.
std::unordered_map<std::string, StoredSourceCursor> loadStoredSourceCursors(SQLiteConnection& connection,
                                                                            SourceKind source);

// Inserts or replaces the cursor of one item keyed by its path text; `source_path` keeps the
// value it was first written with.
void saveSourceCursor(SQLiteConnection& connection, SourceKind source, const std::string& key,
                      const SourceCursor& cursor, Timestamp now);

// Deletes the sessions whose ids `selectIDs` gives for the values, with their full-text rows,
// inside an open transaction: a source that replaces a session whole clears its old rows first.
// A NULL id reads as the empty text.
void deleteReplacedSessions(SQLiteConnection& connection, const std::string& selectIDs,
                            const std::vector<SQLiteValue>& values);


// The final name of a working directory's path, a trailing slash ignored; the root gives "/".
// Absent without a working directory.
std::optional<std::string> projectNameOfPath(const std::optional<std::string>& cwd);

}  // namespace vellowstrand
