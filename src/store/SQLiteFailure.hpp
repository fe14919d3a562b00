/*
 * Carries a failed SQLite operation as an exception: a kind to branch on, the raw texts, and a
 * composed description that what() returns. The private constructor leaves the static factories as
 * the way to create one.
 */
#pragma once

#include <exception>
#include <string>

namespace vellowstrand {

// The one error of the store. The SQL text travels along but never appears in the description.
class SQLiteFailure : public std::exception {
public:
    enum class Kind { open, execute, prepare, bind, step };

    static SQLiteFailure open(std::string path, std::string message);
    static SQLiteFailure execute(std::string sql, std::string message);
    static SQLiteFailure prepare(std::string sql, std::string message);
    static SQLiteFailure bind(std::string message);
    static SQLiteFailure step(std::string message);

    Kind kind() const { return kind_; }
    const std::string& path() const { return path_; }
    const std::string& sql() const { return sql_; }
    const std::string& message() const { return message_; }

    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    SQLiteFailure(Kind kind, std::string path, std::string sql, std::string message);

    // Members initialise in declaration order, and description_ is computed from kind_, path_ and
    // message_, so it must stay below them.
    Kind kind_;
    std::string path_;
    std::string sql_;
    std::string message_;
    std::string description_;
};

}  // namespace vellowstrand
