#pragma once
// A prepared SQLite statement that finalizes itself, and text bound as text: the pieces every
// file of the platform that speaks SQLite shares.
#include <sqlite3.h>

#include <functional>
#include <map>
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

/// The statements of one connection, each prepared at its first use and kept for the next, so that
/// the statements a payment runs again and again are parsed once. A kept statement serves one use
/// at a time: a use nested in another of the same text gets one of its own. The cache goes before
/// its connection closes.
class StatementCache {
    struct Kept {
        Statement statement;
        bool lent = false;
    };

  public:
    explicit StatementCache(sqlite3* db) : db_(db) {}
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    sqlite3* db() const { return db_; }

    /// One use of a statement: reset, its values unbound, and given back when the use ends.
    class Use {
      public:
        Use(Use&& other) noexcept
            : handle(std::exchange(other.handle, nullptr)),
              kept_(std::exchange(other.kept_, nullptr)),
              own_(std::move(other.own_)) {}
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        Use& operator=(Use&&) = delete;
        ~Use() {
            if (!kept_ || !handle) return;
            sqlite3_reset(handle);
            sqlite3_clear_bindings(handle);
            kept_->lent = false;
        }
        explicit operator bool() const { return handle != nullptr; }
        sqlite3_stmt* handle = nullptr;

      private:
        friend class StatementCache;
        explicit Use(Kept* kept) : handle(kept->statement.handle), kept_(kept) {
            kept->lent = true;
        }
        explicit Use(Statement own) : handle(own.handle), own_(std::move(own)) {}
        Kept* kept_ = nullptr;
        Statement own_;
    };

    Use use(const std::string& sql) {
        auto found = kept_.find(sql);
        if (found == kept_.end()) {
            Statement made(db_, sql);
            if (!made) return Use(std::move(made));
            found = kept_.emplace(sql, Kept{std::move(made)}).first;
        }
        if (found->second.lent) return Use(Statement(db_, sql));
        return Use(&found->second);
    }

    /// Finalizes every kept statement (none may be in use).
    void clear() { kept_.clear(); }

  private:
    sqlite3* db_;
    std::map<std::string, Kept, std::less<>> kept_;
};

/// Runs one statement of `cache` that returns no row; false when it fails.
inline bool run(StatementCache& cache, const std::string& sql) {
    StatementCache::Use use = cache.use(sql);
    return use && sqlite3_step(use.handle) == SQLITE_DONE;
}

/// The text of a result column ("" for NULL).
inline std::string column_text(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? std::string(text,
                              static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                : std::string();
}

}  // namespace corvanta
