#pragma once

#include <stdexcept>
#include <string>

// A failure reported by the database library, or by our own check of its results: what() is
// SQLite's message alone, code() its result code (SQLITE_ERROR where our own check failed).
// A statement reports it, or the transaction control around the statements (BEGIN, COMMIT,
// ROLLBACK); the window names the connection only for the first.
class DatenbankFehler : public std::runtime_error {
  public:
    enum class Quelle { Anweisung, Transaktion };

    DatenbankFehler(const std::string& meldung, int code, Quelle quelle = Quelle::Anweisung)
        : std::runtime_error(meldung), code_(code), quelle_(quelle) {}
    int code() const noexcept { return code_; }
    Quelle quelle() const noexcept { return quelle_; }

    // What callers above the store need to know of the code, so that they need not know SQLite:
    // another connection holds a lock the statement needed;
    bool gesperrt() const noexcept;
    // the file is no database, or its pages are damaged;
    bool keineDatenbank() const noexcept;
    // the file or the connection allows reading only.
    bool nurLesbar() const noexcept;

  private:
    int code_;
    Quelle quelle_;
};
