#pragma once
// A prepared SQLite statement that finalizes itself, and text bound as text: the pieces every
// file of the platform that speaks SQLite shares.
#include <sqlite3.h>

#include <string>
#include <string_view>
#include <utility>

namespace corvanta {

struct Statement {
    sqlite3_stmt* handle = nullptr;
    Statement() = default;
    Statement(sqlite3* db, const std::string& sql) {
        if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &handle, nullptr) !=
            SQLITE_OK) {
            sqlite3_finalize(handle);
            handle = nullptr;
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept : handle(std::exchange(other.handle, nullptr)) {}
    Statement& operator=(Statement&& other) noexcept {
        std::swap(handle, other.handle);
        return *this;
    }
    ~Statement() { sqlite3_finalize(handle); }
    explicit operator bool() const { return handle != nullptr; }
};

inline bool bind_text(sqlite3_stmt* statement, int index, std::string_view text) {
    // A zero-length text is still a text, never a missing value.
    static const char kEmpty[] = "";
    return sqlite3_bind_text64(statement, index, text.empty() ? kEmpty : text.data(), text.size(),
                               SQLITE_STATIC, SQLITE_UTF8) == SQLITE_OK;
}

/// The text of a result column ("" for NULL).
inline std::string column_text(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? std::string(text,
                              static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                : std::string();
}

}  // namespace corvanta
