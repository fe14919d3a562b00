/*
 * Builds the exception through one private constructor that the named factories share; each
 * factory passes the texts its kind has and leaves the others empty. The description is composed
 * once, during construction, so reading it later only returns a stored string.
 */
#include "store/SQLiteFailure.hpp"

namespace vellowstrand {

namespace {

std::string describe(SQLiteFailure::Kind kind, const std::string& path, const std::string& message) {
    switch (kind) {
        case SQLiteFailure::Kind::open:
            return "Unable to open SQLite database at " + path + ": " + message;
        case SQLiteFailure::Kind::execute:
            return "SQLite execution failed: " + message;
        case SQLiteFailure::Kind::prepare:
            return "SQLite statement preparation failed: " + message;
        case SQLiteFailure::Kind::bind:
            return "SQLite binding failed: " + message;
        case SQLiteFailure::Kind::step:
            return "SQLite statement failed: " + message;
    }
    // Reached only if kind holds a value outside the enumerators; the switch has no default, so a
    // compiler can warn when a new kind is not handled.
    return message;
}

}  // namespace

// describe reads the members because the parameters are already moved from by then.
SQLiteFailure::SQLiteFailure(Kind kind, std::string path, std::string sql, std::string message)
    : kind_(kind),
      path_(std::move(path)),
      sql_(std::move(sql)),
      message_(std::move(message)),
      description_(describe(kind_, path_, message_)) {}

SQLiteFailure SQLiteFailure::open(std::string path, std::string message) {
    return SQLiteFailure(Kind::open, std::move(path), {}, std::move(message));
}

SQLiteFailure SQLiteFailure::execute(std::string sql, std::string message) {
    return SQLiteFailure(Kind::execute, {}, std::move(sql), std::move(message));
}

SQLiteFailure SQLiteFailure::prepare(std::string sql, std::string message) {
    return SQLiteFailure(Kind::prepare, {}, std::move(sql), std::move(message));
}

SQLiteFailure SQLiteFailure::bind(std::string message) {
    return SQLiteFailure(Kind::bind, {}, {}, std::move(message));
}

SQLiteFailure SQLiteFailure::step(std::string message) {
    return SQLiteFailure(Kind::step, {}, {}, std::move(message));
}

}  // namespace vellowstrand
