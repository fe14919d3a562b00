/*
 * Gathers the rowids of one source's documents into a sorted vector and lets SQL test a rowid
 * against it. read builds the object, registerFunction must run before a statement naming the
 * function is prepared on that connection, and bind lends the object to the statement.
 */
#include "store/SourceDocuments.hpp"

#include <sqlite3.h>

#include <algorithm>

#include "store/BestHitPerSession.hpp"
#include "store/FullTextSearch.hpp"
#include "store/SQLiteConnection.hpp"

namespace vellowstrand {

namespace {

// The type tag of the bound documents; SQL cannot forge it.
constexpr const char* documentsPointerType = "vellowstrand_source_documents";

void containsFunction(sqlite3_context* result, int count, sqlite3_value** values) {
    const auto* documents =
        count == 2 ? static_cast<const SourceDocuments*>(sqlite3_value_pointer(values[1], documentsPointerType)) : nullptr;
    // A second argument that is NULL or an ordinary number also reads as null here, and fails the
    // statement instead of matching nothing.
    if (documents == nullptr) {
        sqlite3_result_error(result, "vellowstrand_source_document needs its documents", -1);
        return;
    }
    const std::vector<std::int64_t>& ids = documents->ids();
    // With ids 3, 8 and 21, rowid 8 gives 1 and rowid 9 gives 0; an empty list gives 0 for every
    // rowid.
    sqlite3_result_int(result, std::binary_search(ids.begin(), ids.end(), sqlite3_value_int64(values[0])) ? 1 : 0);
}

}  // namespace

SourceDocuments SourceDocuments::read(SQLiteConnection& connection, SourceKind source) {
    auto statement = connection.prepare(std::string(sourceDocumentsQuery));
    statement.bind({sourceFilterValue(source)});
    std::vector<std::int64_t> ids;
    while (statement.step()) {
        ids.push_back(statement.columnInt64(0));
    }
    // The join gives them session by session; the binary search and the ranges need rowid order.
    std::sort(ids.begin(), ids.end());
    return SourceDocuments(std::move(ids));
}

void SourceDocuments::registerFunction(SQLiteConnection& connection) {
    // The answer depends on the arguments alone, as SQLITE_DETERMINISTIC requires;
    // SQLITE_DIRECTONLY keeps the function out of triggers and views.
    if (sqlite3_create_function_v2(connection.handle(), "vellowstrand_source_document", 2,
                                   SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr, containsFunction,
                                   nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw SQLiteFailure::prepare("vellowstrand_source_document", connection.errorMessage());
    }
}

void SourceDocuments::bind(SQLiteStatement& statement, int index, const SourceDocuments& documents) {
    // The null destructor leaves ownership with the caller, and containsFunction only reads
    // through the pointer, so the cast changes nothing.
    if (sqlite3_bind_pointer(statement.handle(), index, const_cast<SourceDocuments*>(&documents), documentsPointerType,
                             nullptr) != SQLITE_OK) {
        throw SQLiteFailure::bind("source documents");
    }
}

}  // namespace vellowstrand
