#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/SQLiteFailure.hpp"
#include "store/SQLiteValue.hpp"

// SQLite's handle types, declared so that no includer of this header sees <sqlite3.h>.
struct sqlite3;
struct sqlite3_stmt;

namespace vellowstrand {

class SQLiteConnection;

// A prepared statement, finalized when it goes out of scope: statements never outlive the
// operation that prepared them, except the few that the connection keeps (`cachedStatement`).
// Within that operation one statement may run many times, so a loop over rows prepares it only
// once.
class SQLiteStatement {
public:
    SQLiteStatement(SQLiteConnection& connection, sqlite3_stmt* handle) : connection_(&connection), handle_(handle) {}
    ~SQLiteStatement() { finalize(); }
    SQLiteStatement(SQLiteStatement&& other) noexcept;
    SQLiteStatement& operator=(SQLiteStatement&& other) noexcept;
    SQLiteStatement(const SQLiteStatement&) = delete;
    SQLiteStatement& operator=(const SQLiteStatement&) = delete;

    // Binds the values to parameters 1, 2, 3 … in order.
    void bind(const std::vector<SQLiteValue>& values);

    // True on a row, false when done; anything else throws SQLiteFailure::step.
    bool step();

    // Binds the values and steps once; the step must report done. The statement is then reset,
    // ready to run again with new values.
    void run(const std::vector<SQLiteValue>& values);

    // Back to the start with no values bound.
    void reset();

    std::optional<std::string> columnText(int column) const;
    std::int64_t columnInt64(int column) const;
    double columnDouble(int column) const;
    Bytes columnBlob(int column) const;
    bool columnIsNull(int column) const;

    void finalize();
    sqlite3_stmt* handle() const { return handle_; }

private:
    SQLiteConnection* connection_;
    sqlite3_stmt* handle_;
};

// Resets a statement when the scope ends, however it ends.
struct ResetAfterUse {
    SQLiteStatement& statement;
    ~ResetAfterUse() { statement.reset(); }
};

// A thin wrapper over one SQLite connection handle. Used by one executor at a time.
class SQLiteConnection {
public:
    enum class OpenMode { readOnly, readWrite, readWriteExisting };

    // Opens the file; a read-only open of a missing file fails, a read-write one creates it, and
    // `readWriteExisting` writes but, like a read-only open, never creates a missing file.
    // Throws SQLiteFailure::open.
    SQLiteConnection(const std::filesystem::path& path, OpenMode mode);
    ~SQLiteConnection();
    SQLiteConnection(const SQLiteConnection&) = delete;
    SQLiteConnection& operator=(const SQLiteConnection&) = delete;

    // Runs a script of statements without parameters or results.
    void execute(const std::string& sql);

    // Compiles the first statement of the text.
    SQLiteStatement prepare(const std::string& sql);

    // Prepare, bind and step once; the step must report done.
    void run(const std::string& sql, const std::vector<SQLiteValue>& values = {});

    // Column 0 of the first row as an integer; 0 when there is no row.
    std::int64_t scalarInt(const std::string& sql, const std::vector<SQLiteValue>& values = {});

    // As scalarInt, for a fixed text asked for every session file of every pass, where compiling
    // the statement would cost more than running it: the statement is compiled once and kept,
    // reset after each use, until the connection closes.
    std::int64_t cachedScalarInt(const std::string& sql, const std::vector<SQLiteValue>& values = {});

    // A statement of a fixed text that runs for every import batch, compiled once and kept until
    // the connection closes. Use it with `run`, which leaves it reset.
    SQLiteStatement& cachedStatement(const std::string& sql);

    // As cachedScalarInt, for a statement whose rows `read` takes: it gets the statement bound to
    // the values and steps it; the statement is reset after, also after an error.
    template <typename Read>
    auto readCached(const std::string& sql, const std::vector<SQLiteValue>& values, Read read) {
        SQLiteStatement& statement = cachedStatement(sql);
        // A statement left stepped would keep its read snapshot.
        const ResetAfterUse resetAfterUse{statement};
        statement.bind(values);
        return read(statement);
    }

    // Runs `body` inside BEGIN IMMEDIATE … COMMIT; on failure rolls back and rethrows the first error.
    void transaction(const std::function<void()>& body);

    // SQLite's message for the handle, or "database is closed".
    std::string errorMessage() const;

    std::int64_t lastInsertRowID() const;
    // Rows changed by the latest INSERT, UPDATE or DELETE.
    std::int64_t changes() const;
    // Rows changed since the connection opened.
    std::int64_t totalChanges() const;
    // True inside an open transaction.
    bool isInTransaction() const;
    sqlite3* handle() const { return database_; }
    const std::filesystem::path& path() const { return path_; }

    // Makes a running statement of this connection stop at its next step (safe from any thread).
    void interrupt();

private:
    sqlite3* database_ = nullptr;
    std::filesystem::path path_;
    std::unordered_map<std::string, SQLiteStatement> cachedStatements_;
};

}  // namespace vellowstrand
