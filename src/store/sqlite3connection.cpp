#include "sqlite3connection.h"

#include <sqlite3.h>

#include "datenbankfehler.h"
#include "suchvergleich.h"

void SQLite3Connection::Close::operator()(sqlite3* db) const noexcept {
    sqlite3_close_v2(db);
}

void SQLite3Connection::connect() {
    if (db_)
        return;
    sqlite3* roh = nullptr;
    // A connection is only ever used by the thread that opened it (the window's, or that of a
    // command-line call or a sync), so SQLite's lock around every call (several per value read)
    // would be pure cost.
    // NOMUTEX is relied on: SQLQuery reads column values as unprotected value objects.
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (createMissing_ ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(databaseName_.c_str(), &roh, flags, nullptr);
    // sqlite3_open_v2 hands out a handle even when it fails; it carries the message.
    std::unique_ptr<sqlite3, Close> db(roh);
    if (rc != SQLITE_OK) {
        const std::string meldung = roh ? sqlite3_errmsg(roh) : sqlite3_errstr(rc);
        throw DatenbankFehler(meldung, rc);
    }
    sqlite3_extended_result_codes(roh, 0);
    sqlite3_busy_timeout(roh, static_cast<int>(wartezeit_.count()));
    // Searches match umlauts in either case. Only this connection knows: other programs on the
    // file see the table exactly as before.
    if (const int lrc = likeEinrichten(roh); lrc != SQLITE_OK)
        throw DatenbankFehler(sqlite3_errmsg(roh), lrc);
    db_ = std::move(db);
}

void SQLite3Connection::setBusyTimeout(std::chrono::milliseconds wartezeit) {
    wartezeit_ = wartezeit;
    if (db_)
        sqlite3_busy_timeout(db_.get(), static_cast<int>(wartezeit_.count()));
}

sqlite3* SQLite3Connection::handle() {
    connect();
    return db_.get();
}

bool SQLite3Connection::inTransaction() const {
    return db_ && sqlite3_get_autocommit(db_.get()) == 0;
}

// Not SQLite's transaction state: a write that failed or met no row still leaves the
// transaction a writer, holding the lock that keeps every other program from writing.
bool SQLite3Connection::changePending() const {
    return inTransaction() && sqlite3_total_changes64(db_.get()) != aenderungenBeiBeginn_;
}

std::int64_t SQLite3Connection::rowsChanged() const {
    return db_ ? sqlite3_changes64(db_.get()) : 0;
}

bool SQLite3Connection::statementCompiles(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(handle(), sql, -1, &stmt, nullptr);
    sqlite3_finalize(stmt);
    return rc == SQLITE_OK;
}

void SQLite3Connection::execute(const char* sql) {
    sqlite3* db = handle();
    const bool warOffen = inTransaction();
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw DatenbankFehler(sqlite3_errmsg(db), rc, DatenbankFehler::Quelle::Transaktion);
    if (!warOffen && inTransaction())
        aenderungenBeiBeginn_ = sqlite3_total_changes64(db);
}

void SQLite3Connection::throwStatementError(int code) const {
    const std::string meldung = db_ ? sqlite3_errmsg(db_.get()) : sqlite3_errstr(code);
    throw DatenbankFehler(meldung, code);
}

void SQLite3Connection::backupTo(SQLite3Connection& ziel) {
    sqlite3* nach = ziel.handle();
    sqlite3_backup* kopie = sqlite3_backup_init(nach, "main", handle(), "main");
    if (!kopie)
        throw DatenbankFehler(sqlite3_errmsg(nach), sqlite3_errcode(nach));
    const int schritt = sqlite3_backup_step(kopie, -1);
    // finish leaves the step's message on the copy's connection.
    const int ende = sqlite3_backup_finish(kopie);
    if (schritt != SQLITE_DONE)
        throw DatenbankFehler(sqlite3_errmsg(nach), schritt);
    if (ende != SQLITE_OK)
        throw DatenbankFehler(sqlite3_errmsg(nach), ende);
}

std::string sqliteName(const std::string& datei) {
    if (datei.starts_with('/') || datei.starts_with("./"))
        return datei;
    return "./" + datei;
}
