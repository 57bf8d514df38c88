#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;

// The address book opened when none is named: in the working directory, or in the home folder
// from the menu.
inline constexpr const char* Standarddatei = "Adressen.db";

// The name under which SQLite opens exactly the file `datei`: SQLite reads a name beginning
// with "file:" as a URI and ":memory:" as no file at all, "./" in front keeps them plain.
std::string sqliteName(const std::string& datei);

// The one connection to the database file. It connects on first use and stays open until it is
// destroyed; statements are run by SQLQuery, transactions by SQLTransaction.
class SQLite3Connection {
  public:
    // How long a statement waits for another program's lock before it fails as locked: long
    // enough for any commit of another copy of this program, short enough for a user to wait.
    static constexpr std::chrono::milliseconds Wartezeit{3000};

    SQLite3Connection() = default;
    SQLite3Connection(const SQLite3Connection&) = delete;
    SQLite3Connection& operator=(const SQLite3Connection&) = delete;

    void setDatabaseName(std::string name) { databaseName_ = std::move(name); }
    // Whether connecting creates a missing file (SQLite's default) or fails on it.
    void setCreateMissing(bool create) { createMissing_ = create; }

    bool connected() const { return db_ != nullptr; }
    // The wait for another program's lock; takes effect at once when connected.
    void setBusyTimeout(std::chrono::milliseconds wartezeit);
    // Opens the file read-write, creating it when missing unless told otherwise. Does nothing
    // when already connected.
    void connect();
    // The open handle; connects first when needed.
    sqlite3* handle();

    // Whether a transaction is open on the connection. Read from SQLite itself, because it may
    // roll a transaction back on its own after a full disk or an I/O error.
    bool inTransaction() const;
    // Whether the open transaction holds a change not yet committed: a row inserted, changed or
    // deleted since "BEGIN". A statement that failed or met no row leaves none.
    bool changePending() const;
    // Rows changed by the last insert, update or delete.
    std::int64_t rowsChanged() const;
    // Whether `sql` compiles on this file, i.e. whatever it names exists; runs nothing.
    bool statementCompiles(const char* sql);

    // Runs a statement without parameters or rows, mostly transaction control: a failure is
    // the transaction's (DatenbankFehler::Quelle::Transaktion).
    void execute(const char* sql);

    // Throws the error of a failed statement: SQLite's message and `code`.
    [[noreturn]] void throwStatementError(int code) const;

    // Copies the whole database into `ziel`'s (SQLite's online backup) in one step, so one read
    // transaction: a writer committing meanwhile cannot mix old and new pages. Waits for a lock
    // as long as each connection's busy timeout. A failure carries the message SQLite leaves on
    // `ziel` and the code of the step that failed.
    void backupTo(SQLite3Connection& ziel);

  private:
    struct Close {
        void operator()(sqlite3* db) const noexcept;
    };
    std::string databaseName_;
    bool createMissing_ = true;
    std::chrono::milliseconds wartezeit_ = Wartezeit;
    // SQLite's count of changed rows when the current transaction began.
    std::int64_t aenderungenBeiBeginn_ = 0;
    std::unique_ptr<sqlite3, Close> db_;
};
