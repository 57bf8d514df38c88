/*
 * Wraps one SQLite statement for repeated use: bind values from position 1, step, read columns
 * from 0 while a row is current, then reset before binding again. SQLite error codes become
 * exceptions through the connection, which must outlive this object.
 */
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <new>
#include <string_view>

#include "sqlite3connection.h"

// One statement prepared once and run for every record with new values; preparing it anew
// for each took most of an import's time.
class Vorbereitet {
  public:
    // If this throws, the destructor does not run; nothing leaks, because a failed prepare leaves
    // stmt_ null.
    Vorbereitet(SQLite3Connection& db, const char* sql) : db_(db) {
        const int rc = sqlite3_prepare_v2(db.handle(), sql, -1, &stmt_, nullptr);
        if (rc != SQLITE_OK)
            db.throwStatementError(rc);
    }
    ~Vorbereitet() { sqlite3_finalize(stmt_); }
    Vorbereitet(const Vorbereitet&) = delete;
    Vorbereitet& operator=(const Vorbereitet&) = delete;

    // The texts stay the caller's until the next zuruecksetzen().
    void binden(int stelle, std::string_view text) {
        // SQLITE_STATIC stores the pointer without copying. The explicit length means the text
        // needs no terminating zero.
        const int rc = sqlite3_bind_text(stmt_, stelle, text.data(), static_cast<int>(text.size()),
                                         SQLITE_STATIC);
        if (rc != SQLITE_OK)
            db_.throwStatementError(rc);
    }
    void binden(int stelle, std::int64_t zahl) {
        const int rc = sqlite3_bind_int64(stmt_, stelle, zahl);
        if (rc != SQLITE_OK)
            db_.throwStatementError(rc);
    }
    void binden(int stelle, double zahl) {
        const int rc = sqlite3_bind_double(stmt_, stelle, zahl);
        if (rc != SQLITE_OK)
            db_.throwStatementError(rc);
    }
    // Steps once: true on a row.
    bool schritt() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE) {
            sqlite3_reset(stmt_);
            db_.throwStatementError(rc);
        }
        return false;
    }
    void zuruecksetzen() {
        sqlite3_reset(stmt_);
        // A reset alone keeps the old bindings; clearing sets them to NULL and drops pointers into
        // the caller's texts.
        sqlite3_clear_bindings(stmt_);
    }
    std::string_view text(int spalte) const {
        // Fetched before the byte count, since this call may convert the value to UTF-8. The view
        // ends with the next step or reset.
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, spalte));
        if (!t) {
            // A null pointer means either SQL NULL, returned as an empty view, or a failed
            // allocation.
            if (sqlite3_column_type(stmt_, spalte) != SQLITE_NULL)
                throw std::bad_alloc();
            return {};
        }
        return {t, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, spalte))};
    }
    std::int64_t zahl(int spalte) const { return sqlite3_column_int64(stmt_, spalte); }

  private:
    SQLite3Connection& db_;
    sqlite3_stmt* stmt_ = nullptr;
};
