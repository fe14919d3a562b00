/*
 * Wraps one SQLite handle and its prepared statements, and turns failing result codes into
 * exceptions. The connection compiles SQL into statements, which take bound values, step through
 * rows and hand out columns. A statement prepared for one use is finalized with its scope; a
 * cached one stays in the connection's map, so it must be reset between uses and finalized before
 * the handle closes. Error texts come from the handle and are fetched directly after the failing
 * call, since a later call may replace them.
 */
#include "store/SQLiteConnection.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <exception>
#include <mutex>
#include <type_traits>

#include "platform/Utf8.hpp"

namespace vellowstrand {

namespace {

// A value that is no integer, double, text or blob is bound as NULL. SQLITE_TRANSIENT makes SQLite
// copy texts and blobs, so the caller's values may go before the statement is stepped.
int bindValue(sqlite3_stmt* statement, int index, const SQLiteValue& value) {
    return std::visit(
        [&](const auto& payload) -> int {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, std::int64_t>) {
                return sqlite3_bind_int64(statement, index, payload);
            } else if constexpr (std::is_same_v<T, double>) {
                return sqlite3_bind_double(statement, index, payload);
            } else if constexpr (std::is_same_v<T, std::string>) {
                // With its length: a text holding U+0000 (binary tool output, pasted data) is
                // stored whole, as its size and hash say, and its tail is indexed too.
                return sqlite3_bind_text64(statement, index, payload.data(), payload.size(), SQLITE_TRANSIENT,
                                           SQLITE_UTF8);
            } else if constexpr (std::is_same_v<T, Bytes>) {
                if (payload.empty()) {
                    // A null pointer would store NULL; an empty buffer is a zero-length blob.
                    return sqlite3_bind_zeroblob(statement, index, 0);
                }
                return sqlite3_bind_blob(statement, index, payload.data(), static_cast<int>(payload.size()),
                                         SQLITE_TRANSIENT);
            } else {
                return sqlite3_bind_null(statement, index);
            }
        },
        value.storage());
}

// Without this SQLite counts every allocation under one process-wide mutex, and a search ranked
// on several threads at once spends its time waiting there. It must come before SQLite starts;
// later it is refused and changes nothing.
void stopCountingAllocations() {
    // Once per process, and under a guard, since sqlite3_config is not thread-safe and two threads
    // may open their first connections together.
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

int openFlags(SQLiteConnection::OpenMode mode) {
    switch (mode) {
        case SQLiteConnection::OpenMode::readOnly:
            return SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX;
        case SQLiteConnection::OpenMode::readWriteExisting:
            return SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
        case SQLiteConnection::OpenMode::readWrite:
            break;
    }
    return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
}

}  // namespace

SQLiteStatement::SQLiteStatement(SQLiteStatement&& other) noexcept
    : connection_(other.connection_), handle_(other.handle_) {
    // With a null handle the source's destructor finalizes nothing, so the statement has one
    // owner.
    other.handle_ = nullptr;
}

SQLiteStatement& SQLiteStatement::operator=(SQLiteStatement&& other) noexcept {
    if (this != &other) {
        // The statement held so far would leak if its handle were simply overwritten.
        finalize();
        connection_ = other.connection_;
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

void SQLiteStatement::bind(const std::vector<SQLiteValue>& values) {
    // SQLite numbers parameters from 1. Values beyond the last parameter make the bind fail; with
    // two values for three parameters, the third keeps what it had, which is NULL after a reset.
    int index = 1;
    for (const auto& value : values) {
        if (bindValue(handle_, index, value) != SQLITE_OK) {
            throw SQLiteFailure::bind(connection_->errorMessage());
        }
        ++index;
    }
}

bool SQLiteStatement::step() {
    const int result = sqlite3_step(handle_);
    if (result == SQLITE_ROW) {
        return true;
    }
    if (result == SQLITE_DONE) {
        return false;
    }
    // A lock still held after the busy timeout and a call of interrupt end up here as well.
    throw SQLiteFailure::step(connection_->errorMessage());
}

void SQLiteStatement::run(const std::vector<SQLiteValue>& values) {
    // SQLite refuses to bind to a statement that has been stepped and not reset.
    reset();
    // Left reset, also after an error: a kept statement is run again later.
    const ResetAfterUse resetAfterUse{*this};
    bind(values);
    if (step()) {
        // A row is not "done": run is for statements that return nothing.
        throw SQLiteFailure::step(connection_->errorMessage());
    }
}

void SQLiteStatement::reset() {
    if (handle_ == nullptr) {
        return;
    }
    // The result repeats the last step's error, which that step already reported.
    sqlite3_reset(handle_);
    // sqlite3_reset keeps the bindings; without this an old value could slip into the next run,
    // and a kept statement would hold on to large texts.
    sqlite3_clear_bindings(handle_);
}

std::optional<std::string> SQLiteStatement::columnText(int column) const {
    // Asked first, because reading the text may convert the value, and the type is undefined after
    // that.
    if (sqlite3_column_type(handle_, column) == SQLITE_NULL) {
        return std::nullopt;
    }
    // Must come before the length is asked: this call converts the value to UTF-8, so an integer
    // 42 becomes "42" with length 2.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(handle_, column));
    if (text == nullptr) {
        return std::nullopt;
    }
    // Read with its length, so a stored U+0000 does not cut it; stored bytes may be ill-formed,
    // so repair them.
    const int size = sqlite3_column_bytes(handle_, column);
    return repairUtf8(std::string_view(text, static_cast<size_t>(std::max(size, 0))));
}

// NULL reads as 0 here; columnIsNull tells the two apart.
std::int64_t SQLiteStatement::columnInt64(int column) const { return sqlite3_column_int64(handle_, column); }

double SQLiteStatement::columnDouble(int column) const { return sqlite3_column_double(handle_, column); }

Bytes SQLiteStatement::columnBlob(int column) const {
    const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(handle_, column));
    const int size = sqlite3_column_bytes(handle_, column);
    // NULL and a zero-length blob both give an empty result.
    if (data == nullptr || size <= 0) {
        return {};
    }
    return Bytes(data, data + size);
}

bool SQLiteStatement::columnIsNull(int column) const {
    return sqlite3_column_type(handle_, column) == SQLITE_NULL;
}

// May be called again, as the destructor does after an explicit call: the null handle makes the
// second call do nothing.
void SQLiteStatement::finalize() {
    if (handle_ != nullptr) {
        sqlite3_finalize(handle_);
        handle_ = nullptr;
    }
}

SQLiteConnection::SQLiteConnection(const std::filesystem::path& path, OpenMode mode) : path_(path) {
    stopCountingAllocations();
    const int result = sqlite3_open_v2(path_.c_str(), &database_, openFlags(mode), nullptr);
    if (result != SQLITE_OK) {
        // SQLite usually supplies a handle even when opening fails. It holds the message, which is
        // copied before the close, and it must be closed here because no destructor runs after a
        // throwing constructor.
        std::string message = database_ != nullptr ? sqlite3_errmsg(database_) : "unknown error";
        sqlite3_close(database_);
        database_ = nullptr;
        throw SQLiteFailure::open(path_.string(), message);
    }
    sqlite3_busy_timeout(database_, 2000);
}

SQLiteConnection::~SQLiteConnection() {
    // Members are destroyed only after this body, so without this line the kept statements would
    // outlast the close and hold the database open.
    cachedStatements_.clear();
    if (database_ != nullptr) {
        sqlite3_close_v2(database_);
        database_ = nullptr;
    }
}

// The script stops at its first error. If the second of three statements fails, the third does not
// run, and the first stays in effect unless a transaction is rolled back.
void SQLiteConnection::execute(const std::string& sql) {
    char* error = nullptr;
    const int result = database_ != nullptr ? sqlite3_exec(database_, sql.c_str(), nullptr, nullptr, &error)
                                            : SQLITE_MISUSE;
    if (result != SQLITE_OK) {
        std::string message = error != nullptr ? std::string(error) : errorMessage();
        sqlite3_free(error);
        throw SQLiteFailure::execute(sql, message);
    }
}

SQLiteStatement SQLiteConnection::prepare(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    const int result = database_ != nullptr ? sqlite3_prepare_v2(database_, sql.c_str(), -1, &statement, nullptr)
                                            : SQLITE_MISUSE;
    if (result != SQLITE_OK) {
        sqlite3_finalize(statement);
        throw SQLiteFailure::prepare(sql, errorMessage());
    }
    // A text of only blanks or comments compiles without error to a null handle; binding or
    // stepping it then throws.
    return SQLiteStatement(*this, statement);
}

void SQLiteConnection::run(const std::string& sql, const std::vector<SQLiteValue>& values) {
    prepare(sql).run(values);
}

std::int64_t SQLiteConnection::scalarInt(const std::string& sql, const std::vector<SQLiteValue>& values) {
    auto statement = prepare(sql);
    statement.bind(values);
    std::optional<std::int64_t> first;
    // Steps to the end even though the first row has the answer, so that an error in a later row
    // still throws. cachedScalarInt stops after one step.
    while (statement.step()) {
        if (!first) {
            first = statement.columnInt64(0);
        }
    }
    return first.value_or(0);
}

std::int64_t SQLiteConnection::cachedScalarInt(const std::string& sql, const std::vector<SQLiteValue>& values) {
    return readCached(sql, values, [](SQLiteStatement& statement) { return statement.step() ? statement.columnInt64(0) : 0; });
}

SQLiteStatement& SQLiteConnection::cachedStatement(const std::string& sql) {
    auto cached = cachedStatements_.find(sql);
    if (cached == cachedStatements_.end()) {
        // The key is the exact text, so changing values belong in parameters, or the map grows
        // with each one. References into the map stay valid when others are added.
        cached = cachedStatements_.emplace(sql, prepare(sql)).first;
    }
    return cached->second;
}

void SQLiteConnection::transaction(const std::function<void()>& body) {
    // Takes the write lock before any work, so a busy database fails here and not halfway through
    // the body. It stands outside the try: inside an open transaction BEGIN fails, and the outer
    // transaction must not be rolled back for that.
    execute("BEGIN IMMEDIATE");
    try {
        body();
        // Inside the try, because a COMMIT refused as busy leaves the transaction open.
        execute("COMMIT");
    } catch (...) {
        try {
            execute("ROLLBACK");
        } catch (...) {
            // The rollback's own error is never reported: the first error wins.
        }
        throw;
    }
}

std::string SQLiteConnection::errorMessage() const {
    if (database_ == nullptr) {
        return "database is closed";
    }
    return sqlite3_errmsg(database_);
}

std::int64_t SQLiteConnection::lastInsertRowID() const {
    return database_ != nullptr ? sqlite3_last_insert_rowid(database_) : 0;
}

std::int64_t SQLiteConnection::changes() const {
    return database_ != nullptr ? sqlite3_changes(database_) : 0;
}

// Unlike changes, this also counts rows changed by triggers and foreign key actions.
std::int64_t SQLiteConnection::totalChanges() const {
    return database_ != nullptr ? sqlite3_total_changes64(database_) : 0;
}

// An open savepoint counts as well, since it also turns autocommit off.
bool SQLiteConnection::isInTransaction() const { return database_ != nullptr && sqlite3_get_autocommit(database_) == 0; }

void SQLiteConnection::interrupt() {
    if (database_ != nullptr) {
        sqlite3_interrupt(database_);
    }
}

}  // namespace vellowstrand
