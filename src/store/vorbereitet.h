#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

    // By the parameter's name (":vorname"), so that a reordered column list cannot send a value
    // to another column. The name's place is looked up once per statement and kept under the
    // name's address, which an import binding every record through it notices; a name the
    // statement does not have is a mistake in the program (std::logic_error).
    // The texts stay the caller's until the next zuruecksetzen().
    void binden(const char* name, std::string_view text) { binden(stelle(name), text); }
    void binden(const char* name, std::int64_t zahl) { binden(stelle(name), zahl); }
    void binden(const char* name, double zahl) { binden(stelle(name), zahl); }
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
        sqlite3_clear_bindings(stmt_);
    }
    std::string_view text(int spalte) const {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, spalte));
        if (!t) {
            if (sqlite3_column_type(stmt_, spalte) != SQLITE_NULL)
                throw std::bad_alloc();
            return {};
        }
        return {t, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, spalte))};
    }
    std::int64_t zahl(int spalte) const { return sqlite3_column_int64(stmt_, spalte); }

  private:
    // By place: only through a name, so that no value can go to another parameter.
    void binden(int stelle, std::string_view text) {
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
    int stelle(const char* name) {
        // The address alone could meet another name in a buffer used again.
        for (const Gemerkt& g : gemerkt_)
            if (g.adresse == name && g.name == name)
                return g.stelle;
        const int s = sqlite3_bind_parameter_index(stmt_, name);
        if (s == 0)
            throw std::logic_error(std::string("Vorbereitet: Parameter ") + name +
                                   " gibt es in der Anweisung nicht");
        gemerkt_.push_back({name, name, s});
        return s;
    }

    struct Gemerkt {
        const char* adresse;
        std::string name;
        int stelle;
    };
    SQLite3Connection& db_;
    sqlite3_stmt* stmt_ = nullptr;
    std::vector<Gemerkt> gemerkt_;
};
