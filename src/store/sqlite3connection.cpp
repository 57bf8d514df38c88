#include "sqlite3connection.h"

#include <sqlite3.h>

#include "datenbankfehler.h"

void SQLite3Connection::Close::operator()(sqlite3* db) const noexcept {
    sqlite3_close_v2(db);
}

void SQLite3Connection::connect() {
    if (db_)
        return;
    sqlite3* roh = nullptr;
    // Only the GUI thread uses the connection, so SQLite's lock around every call (several per
    // value read) would be pure cost.
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (createMissing_ ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(databaseName_.c_str(), &roh, flags, nullptr);
    // sqlite3_open_v2 hands out a handle even when it fails; it carries the message.
    std::unique_ptr<sqlite3, Close> db(roh);
    if (rc != SQLITE_OK) {
        const std::string meldung = roh ? sqlite3_errmsg(roh) : sqlite3_errstr(rc);
        throw DatenbankFehler(std::string(Name) + " : " + meldung, rc);
    }
    sqlite3_extended_result_codes(roh, 0);
    db_ = std::move(db);
}

sqlite3* SQLite3Connection::handle() {
    connect();
    return db_.get();
}

bool SQLite3Connection::inTransaction() const {
    return db_ && sqlite3_get_autocommit(db_.get()) == 0;
}

bool SQLite3Connection::changePending() const {
    return db_ && sqlite3_txn_state(db_.get(), nullptr) == SQLITE_TXN_WRITE;
}

void SQLite3Connection::execute(const char* sql) {
    sqlite3* db = handle();
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw DatenbankFehler(sqlite3_errmsg(db), rc);
}

void SQLite3Connection::throwStatementError(int code) const {
    const std::string meldung = db_ ? sqlite3_errmsg(db_.get()) : sqlite3_errstr(code);
    throw DatenbankFehler(std::string(Name) + " : " + meldung, code);
}
