#pragma once

#include <cstdint>

#include "store/SQLiteConnection.hpp"
#include "store/SearchDocument.hpp"

namespace vellowstrand {

// Inserts search documents, each with its full-text row right after it under the same id. Its two
// statements are the connection's kept ones, so it must not outlive that connection.
class SearchDocumentWriter {
public:
    explicit SearchDocumentWriter(SQLiteConnection& connection);

    // Returns the new document's id. Documents are never updated: the delete trigger relies on
    // the indexed texts staying as written.
    std::int64_t insert(const SearchDocument& document);

private:
    SQLiteConnection& connection_;
    SQLiteStatement& document_;
    SQLiteStatement& fullText_;
};

}  // namespace vellowstrand
