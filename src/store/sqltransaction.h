#pragma once

class SQLite3Connection;
class SQLQuery;

// The one transaction every statement runs in. A read starts it and it stays open until the
// next commit; whatever is still open when the program ends is rolled back.
class SQLTransaction {
  public:
    SQLTransaction() = default;
    SQLTransaction(const SQLTransaction&) = delete;
    SQLTransaction& operator=(const SQLTransaction&) = delete;
    // Never throws: a failing rollback at the end loses nothing that was committed.
    ~SQLTransaction();

    void setDatabase(SQLite3Connection* connection) { connection_ = connection; }
    SQLite3Connection* database() const { return connection_; }
    // The query whose result set a commit closes first.
    void setQuery(SQLQuery* query) { query_ = query; }

    bool active() const;
    // Sends "BEGIN" when no transaction is open.
    void startIfNeeded();
    // Closes the query's result set, then sends "COMMIT".
    void commit();
    void rollback();

  private:
    SQLite3Connection* connection_ = nullptr;
    SQLQuery* query_ = nullptr;
};
