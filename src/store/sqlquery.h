#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "anweisungen.h"

struct sqlite3_stmt;
class SQLTransaction;

// The text for one named parameter of a statement, e.g. {":nachname", "Berg"}.
struct Wert {
    const char* name;
    std::string text;
};

// The one statement object: holds the current statement with its values and, while open, its
// result rows. Every column is read as text; NULL reads as the empty text.
class SQLQuery {
  public:
    // Closed and without a statement until setSQL.
    explicit SQLQuery(SQLTransaction& transaction);
    SQLQuery(const SQLQuery&) = delete;
    SQLQuery& operator=(const SQLQuery&) = delete;
    ~SQLQuery();

    // Replaces the statement and its values; only while closed. Running it fails unless the
    // values name every parameter of the statement and nothing else.
    void setSQL(const Anweisung& anweisung, std::vector<Wert> werte = {});

    // Runs a row-returning statement and stands on its first row. Once the rows are read (at
    // end, or closed) a transaction the read started ends, unless it holds a change.
    void open();
    // Runs a statement that returns no rows, or only what its RETURNING clause gives back.
    void execSQL();
    // Rows the last execSQL inserted, changed or deleted.
    std::int64_t rowsAffected() const { return geaendert_; }
    // The first column of the first row the last execSQL gave back, if it gave back any.
    const std::optional<std::string>& returned() const { return zurueck_; }
    // Ends the current result set; nothing happens when none is open.
    void close() noexcept;

    bool active() const { return stmt_ != nullptr; }
    bool eof() const { return eof_; }
    void next();
    // Text of column i of the current row; valid until next() or close().
    std::string_view field(int i) const;
    // The texts of the current row's first ziel.size() columns, as field() gives them: one
    // check for the whole row, which a load of a million rows notices.
    void fields(std::span<std::string_view> ziel) const;

  private:
    struct Finalize {
        void operator()(sqlite3_stmt* s) const noexcept;
    };
    void prepare();
    void step();
    void spaltenPruefen();
    void ohneAenderungBeenden() noexcept;
    void nachFehler() noexcept;
    // Runs a step of the statement; a failure ends the result set (and an unchanged
    // transaction) before it reaches the caller.
    template <typename Schritt>
    void mitAufraeumen(Schritt schritt) {
        try {
            schritt();
        } catch (...) {
            nachFehler();
            throw;
        }
    }

    SQLTransaction& transaction_;
    std::optional<Anweisung> anweisung_;
    std::vector<Wert> werte_;
    std::unique_ptr<sqlite3_stmt, Finalize> stmt_;
    bool eof_ = true;
    bool liest_ = false;
    bool begonnen_ = false;  // the current statement sent "BEGIN"
    int spalten_ = 0;
    std::int64_t geaendert_ = 0;
    std::optional<std::string> zurueck_;
};
