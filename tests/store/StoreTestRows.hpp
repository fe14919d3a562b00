#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/SQLiteConnection.hpp"

// Minimal rows for store tests; they use only columns that exist since the base schema,
// so they work on a file of any schema version.
namespace vellowstrand::testing {

inline void insertSession(SQLiteConnection& connection, const std::string& id, const std::string& source,
                          const std::optional<std::string>& title = std::string("Title"),
                          std::int64_t lastIndexedAt = 1) {
    connection.run(
        "INSERT INTO sessions(id, source, source_session_id, session_kind, title, imported_at, last_indexed_at) "
        "VALUES (?, ?, ?, 'coding', ?, ?, ?)",
        {id, source, id, title, lastIndexedAt, lastIndexedAt});
}

inline void insertMessage(SQLiteConnection& connection, const std::string& id, const std::string& sessionID,
                          const std::string& role, std::optional<std::int64_t> createdAt = std::nullopt) {
    connection.run(
        "INSERT INTO messages(id, session_id, source_message_id, role, sequence, created_at) VALUES (?, ?, ?, ?, 0, ?)",
        {id, sessionID, id, role, createdAt});
}

inline void insertBlock(SQLiteConnection& connection, const std::string& id, const std::string& messageID,
                        const std::string& type, const std::string& content = "content") {
    connection.run("INSERT INTO blocks(id, message_id, sequence, type, content) VALUES (?, ?, 0, ?, ?)",
                   {id, messageID, type, content});
}

// A search document with its full-text row, as every writer inserts them.
inline std::int64_t insertSearchDocument(SQLiteConnection& connection, const std::string& sessionID,
                                         const std::string& messageID, const std::string& blockID,
                                         const std::string& indexText) {
    connection.run(
        "INSERT INTO search_documents(session_id, message_id, block_id, source, title_text, project_text, body_text, "
        "index_text) VALUES (?, ?, ?, 'codex', 'title', 'project', ?, ?)",
        {sessionID, messageID, blockID, indexText, indexText});
    const auto id = connection.lastInsertRowID();
    connection.run("INSERT INTO search_fts(rowid, title_text, project_text, index_text) VALUES (?, 'title', 'project', ?)",
                   {id, indexText});
    return id;
}

// A session with one message, one block and its search document, the ids derived from `id`.
inline void insertIndexedSession(SQLiteConnection& connection, const std::string& id, const std::string& word) {
    insertSession(connection, id, "codex");
    insertMessage(connection, id + "-message", id, "user", 10);
    insertBlock(connection, id + "-block", id + "-message", "text", word);
    insertSearchDocument(connection, id, id + "-message", id + "-block", word);
}

inline std::int64_t fullTextMatches(SQLiteConnection& connection, const std::string& query) {
    return connection.scalarInt("SELECT COUNT(*) FROM search_fts WHERE search_fts MATCH ?", {query});
}

// Column 0 of every row as text ("NULL" for NULL).
inline std::vector<std::string> textColumn(SQLiteConnection& connection, const std::string& sql,
                                           const std::vector<SQLiteValue>& values = {}) {
    auto statement = connection.prepare(sql);
    statement.bind(values);
    std::vector<std::string> result;
    while (statement.step()) {
        result.push_back(statement.columnText(0).value_or("NULL"));
    }
    return result;
}

}  // namespace vellowstrand::testing
