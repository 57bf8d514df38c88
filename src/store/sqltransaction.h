#pragma once

#include <vector>

class SQLite3Connection;
class SQLQuery;

// The one transaction every statement runs in. A statement starts it when none is open; it
// lasts until the next commit while it holds a change, and only as long as that statement while
// it holds none (SQLQuery ends it), so that a program sitting idle leaves the file to others.
// Whatever is still open when the program ends is rolled back.
class SQLTransaction {
  public:
    explicit SQLTransaction(SQLite3Connection& connection) : connection_(connection) {}
    SQLTransaction(const SQLTransaction&) = delete;
    SQLTransaction& operator=(const SQLTransaction&) = delete;
    // Never throws: a failing rollback at the end loses nothing that was committed.
    ~SQLTransaction();

    SQLite3Connection& database() const { return connection_; }

    bool active() const;
    // Sends "BEGIN" when no transaction is open.
    void startIfNeeded();
    // Opens a transaction that holds the write lock from the start: one that reads and then
    // asks to write could meet another writer waiting for it, and SQLite would fail at once.
    void startWriting();
    // Closes the query's result set, then sends "COMMIT".
    void commit();
    void rollback();

  private:
    // Every query made over this transaction announces itself, so a commit can close their
    // result sets first.
    friend class SQLQuery;
    void closeQueries() noexcept;

    SQLite3Connection& connection_;
    std::vector<SQLQuery*> queries_;
};
