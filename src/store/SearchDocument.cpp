#include "store/SearchDocument.hpp"

namespace vellowstrand {

std::int64_t insertSearchDocument(SQLiteConnection& connection, const SearchDocument& document) {
    connection.run(
        "INSERT INTO search_documents(session_id, message_id, block_id, source, title_text, project_text, "
        "body_text, index_text, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {document.sessionID, document.messageID, document.blockID, document.source, document.titleText,
         document.projectText, document.bodyText, document.indexText, document.createdAt, document.updatedAt});
    const std::int64_t id = connection.scalarInt("SELECT last_insert_rowid()");
    connection.run("INSERT INTO search_fts(rowid, title_text, project_text, index_text) VALUES (?, ?, ?, ?)",
                   {id, document.titleText, document.projectText, document.indexText});
    return id;
}

std::string makeSearchDocumentText(std::initializer_list<std::optional<std::string_view>> parts) {
    std::string text;
    bool first = true;
    for (const auto& part : parts) {
        if (!part) {
            continue;
        }
        if (!first) {
            text += ' ';
        }
        text += *part;
        first = false;
    }
    return text;
}

}  // namespace vellowstrand
