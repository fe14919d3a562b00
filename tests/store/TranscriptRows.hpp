/*
 * Inserts one session, message or block per call from a struct with defaults, so a test sets just
 * the fields it is about. The argument's type picks the insertRow overload, which binds the fields
 * in the order of its column list. Rows refer to their parents by id: a message names its session
 * and a block names its message, so a test has to keep those ids in step itself.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "store/SQLiteConnection.hpp"

// Full session, message and block rows for tests of the read side, on a version-7 database.
namespace vellowstrand::testing {

using OptionalText = std::optional<std::string>;
using OptionalTime = std::optional<std::int64_t>;

// An optional left empty is stored as NULL. The title starts as "Title", so a session without one
// needs title = std::nullopt.
struct SessionSpec {
    std::string id{};
    std::string source = "codex";
    OptionalText title = std::string("Title");
    OptionalText agentTitle{};
    OptionalText projectName{};
    // When empty, insertRow stores `id` here instead: a session "s1" gets source_session_id "s1".
    OptionalText sourceSessionID{};
    OptionalText cwd{};
    OptionalTime createdAt{};
    OptionalTime sourceUpdatedAt{};
    OptionalTime lastMessageAt{};
    OptionalTime archivedAt{};
    bool isSubagent = false;
    bool isDeletedAtSource = false;
};

struct MessageSpec {
    std::string id{};
    std::string sessionID{};
    std::string role = "user";
    // Stays 0 unless set, so two messages of one session share a position until the test numbers
    // them.
    std::int64_t sequence = 0;
    OptionalTime createdAt{};
    OptionalText model{};
};

struct BlockSpec {
    std::string id{};
    std::string messageID{};
    std::int64_t sequence = 0;
    std::string type = "text";
    OptionalText content{};
    OptionalText language{};
    OptionalText toolName{};
    OptionalText toolCallID{};
    bool truncated = false;
    OptionalText filePath{};
};

inline void insertRow(SQLiteConnection& connection, const SessionSpec& session) {
    // Thirteen values fill sixteen columns; session_kind, imported_at and last_indexed_at are
    // literals in the SQL. A new field needs its column, its placeholder and its value at the same
    // position.
    connection.run(
        "INSERT INTO sessions(id, source, source_session_id, session_kind, title, agent_title, project_name, cwd, "
        "created_at, source_updated_at, last_message_at, archived_at, is_subagent, is_deleted_at_source, "
        "imported_at, last_indexed_at) VALUES (?, ?, ?, 'coding', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 1)",
        {session.id, session.source, session.sourceSessionID.value_or(session.id), session.title, session.agentTitle,
         session.projectName, session.cwd, session.createdAt, session.sourceUpdatedAt, session.lastMessageAt,
         session.archivedAt, session.isSubagent, session.isDeletedAtSource});
}

// The id is bound twice, as the row's own id and as source_message_id.
inline void insertRow(SQLiteConnection& connection, const MessageSpec& message) {
    connection.run(
        "INSERT INTO messages(id, session_id, source_message_id, role, model, sequence, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        {message.id, message.sessionID, message.id, message.role, message.model, message.sequence,
         message.createdAt});
}

inline void insertRow(SQLiteConnection& connection, const BlockSpec& block) {
    connection.run(
        "INSERT INTO blocks(id, message_id, sequence, type, content, language, tool_name, tool_call_id, truncated, "
        "file_path) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {block.id, block.messageID, block.sequence, block.type, block.content, block.language, block.toolName,
         block.toolCallID, block.truncated, block.filePath});
}

}  // namespace vellowstrand::testing
