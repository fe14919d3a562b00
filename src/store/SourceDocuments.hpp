#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "store/DomainTypes.hpp"

namespace vellowstrand {

class SQLiteConnection;
class SQLiteStatement;

// The documents of one source's active sessions that are not subagents' (sourceDocumentsQuery),
// read once for a search and shared by the statements that rank them in parts. Each part finding
// them itself would look up every session of the source again (about 10 ms for 1,400 sessions in
// an archive of 500,000 documents).
class SourceDocuments {
public:
    static SourceDocuments read(SQLiteConnection& connection, SourceKind source);

    // In rowid order.
    const std::vector<std::int64_t>& ids() const { return ids_; }

    // Registers `vellowstrand_source_document(rowid, ?documents)`, true when the rowid is one of
    // the bound documents; on a connection's first use.
    static void registerFunction(SQLiteConnection& connection);

    // Binds the documents to a statement's parameter `index`; they must outlive its steps.
    static void bind(SQLiteStatement& statement, int index, const SourceDocuments& documents);

private:
    explicit SourceDocuments(std::vector<std::int64_t> ids) : ids_(std::move(ids)) {}

    std::vector<std::int64_t> ids_;
};

}  // namespace vellowstrand
