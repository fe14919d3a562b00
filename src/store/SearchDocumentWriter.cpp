/*
 * Stores a document as two rows through two cached statements: the document row first, then a
 * full-text row that reuses its rowid. insert opens no transaction itself, so a caller that needs
 * both rows or neither must hold one.
 */
#include "store/SearchDocumentWriter.hpp"

namespace vellowstrand {

SearchDocumentWriter::SearchDocumentWriter(SQLiteConnection& connection)
    : connection_(connection),
      document_(connection.cachedStatement(
          "INSERT INTO search_documents(session_id, message_id, block_id, source, title_text, project_text, "
          "body_text, index_text, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")),
      fullText_(connection.cachedStatement(
          "INSERT INTO search_fts(rowid, title_text, project_text, index_text) VALUES (?, ?, ?, ?)")) {}

std::int64_t SearchDocumentWriter::insert(const SearchDocument& document) {
    document_.run({document.sessionID, document.messageID, document.blockID, document.source, document.titleText,
                   document.projectText, document.bodyText, document.indexText, document.createdAt,
                   document.updatedAt});
    // Read before the second insert, which would change the connection's last rowid.
    const std::int64_t id = connection_.lastInsertRowID();
    fullText_.run({id, document.titleText, document.projectText, document.indexText});
    return id;
}

}  // namespace vellowstrand
