#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "store/DatabaseManager.hpp"
#include "store/DatabaseMigrations.hpp"
#include "support/TestSupport.hpp"

namespace vellowstrand::testing {

inline constexpr const char* fullTextIndexCheck = "INSERT INTO search_fts(search_fts, rank) VALUES ('integrity-check', 1)";

// A migrated archive in a temporary folder, with small readers of its rows.
class ImportTestDatabase {
public:
    ImportTestDatabase() {
        writer().performAndWait([](SQLiteConnection& connection) { migrateDatabase(connection); });
    }

    DatabaseWriter& writer() { return manager.writer(); }

    std::int64_t count(const std::string& sql, const std::vector<SQLiteValue>& values = {}) {
        return writer().performAndWait([&](SQLiteConnection& connection) { return connection.scalarInt(sql, values); });
    }

    std::optional<std::string> text(const std::string& sql, const std::vector<SQLiteValue>& values = {}) {
        return writer().performAndWait([&](SQLiteConnection& connection) {
            auto statement = connection.prepare(sql);
            statement.bind(values);
            return statement.step() ? statement.columnText(0) : std::nullopt;
        });
    }

    // Column 0 of every row, NULL read as "NULL".
    std::vector<std::string> column(const std::string& sql, const std::vector<SQLiteValue>& values = {}) {
        return writer().performAndWait([&](SQLiteConnection& connection) {
            auto statement = connection.prepare(sql);
            statement.bind(values);
            std::vector<std::string> rows;
            while (statement.step()) rows.push_back(statement.columnText(0).value_or("NULL"));
            return rows;
        });
    }

    void execute(const std::string& sql) {
        writer().performAndWait([&](SQLiteConnection& connection) { connection.execute(sql); });
    }

    // Source session ids of the sessions whose documents match the full-text query.
    std::vector<std::string> search(const std::string& match) {
        return column(
            "SELECT DISTINCT s.source_session_id FROM search_fts JOIN search_documents d ON d.id = search_fts.rowid "
            "JOIN sessions s ON s.id = d.session_id WHERE search_fts MATCH ? ORDER BY 1",
            {match});
    }

    // Documents whose full-text rows match, counted in the index alone: a row left behind by a
    // deleted document counts too.
    std::int64_t fullTextMatches(const std::string& match) {
        return count("SELECT COUNT(*) FROM search_fts WHERE search_fts MATCH ?", {match});
    }

    // Throws when the full-text index differs from the documents it indexes: the rank argument 1
    // makes the check compare the index with its external content, not only with itself.
    void checkFullTextIndex() { execute(fullTextIndexCheck); }

    TemporaryDirectory folder;
    DatabaseManager manager{folder / "history.sqlite"};
};

}  // namespace vellowstrand::testing
