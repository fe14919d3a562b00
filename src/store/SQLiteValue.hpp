/*
 * Wraps a bindable value in a variant; the implicit constructors let callers list plain C++
 * values, and those of unequal types can share one list.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vellowstrand {

using Bytes = std::vector<unsigned char>;

// One parameter to bind: integer, double, text, blob or null, in that case order.
class SQLiteValue {
public:
    using Storage = std::variant<std::int64_t, double, std::string, Bytes, std::nullptr_t>;

    SQLiteValue(std::nullptr_t = nullptr) : storage_(nullptr) {}
    SQLiteValue(std::int64_t value) : storage_(value) {}
    SQLiteValue(int value) : storage_(static_cast<std::int64_t>(value)) {}
    // Stored as integer 1 or 0, as the variant has no boolean case.
    SQLiteValue(bool value) : storage_(static_cast<std::int64_t>(value ? 1 : 0)) {}
    SQLiteValue(double value) : storage_(value) {}
    SQLiteValue(std::string value) : storage_(std::move(value)) {}
    // Without this overload a string literal would convert to bool and bind as 1. The pointer must
    // not be null.
    SQLiteValue(const char* value) : storage_(std::string(value)) {}
    SQLiteValue(Bytes value) : storage_(std::move(value)) {}

    // An absent optional binds as NULL.
    template <typename T>
    SQLiteValue(const std::optional<T>& value) : storage_(nullptr) {
        if (value) {
            *this = SQLiteValue(*value);
        }
    }

    const Storage& storage() const { return storage_; }
    bool operator==(const SQLiteValue&) const = default;

private:
    Storage storage_;
};

}  // namespace vellowstrand
