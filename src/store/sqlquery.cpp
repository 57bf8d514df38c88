#include "sqlquery.h"

#include <sqlite3.h>

#include <stdexcept>

#include "datenbankfehler.h"
#include "sqlite3connection.h"
#include "sqltransaction.h"

void SQLQuery::Finalize::operator()(sqlite3_stmt* s) const noexcept {
    sqlite3_finalize(s);
}

void SQLQuery::setSQL(const Anweisung& anweisung, std::vector<std::string> werte) {
    if (active())
        throw std::logic_error("SQLQuery1: Anweisung bei offener Abfrage geändert");
    if (static_cast<int>(werte.size()) != anweisung.parameter)
        throw std::logic_error("SQLQuery1: falsche Zahl von Werten für die Anweisung");
    anweisung_ = anweisung;
    werte_ = std::move(werte);
}

void SQLQuery::prepare() {
    if (!transaction_ || !transaction_->database())
        throw std::logic_error("SQLQuery1: keine Transaktion zugeordnet");
    SQLite3Connection& verbindung = *transaction_->database();
    verbindung.connect();
    transaction_->startIfNeeded();

    sqlite3* db = verbindung.handle();
    sqlite3_stmt* roh = nullptr;
    // A damaged file is first noticed here, not at step.
    const int rc = sqlite3_prepare_v2(db, anweisung_.sql, -1, &roh, nullptr);
    std::unique_ptr<sqlite3_stmt, Finalize> stmt(roh);
    if (rc != SQLITE_OK)
        verbindung.throwStatementError(rc);
    for (int i = 0; i < static_cast<int>(werte_.size()); ++i) {
        const std::string& w = werte_[static_cast<std::size_t>(i)];
        // SQLITE_STATIC: werte_ lives unchanged while the statement does.
        const int brc = sqlite3_bind_text(stmt.get(), i + 1, w.data(), static_cast<int>(w.size()),
                                          SQLITE_STATIC);
        if (brc != SQLITE_OK)
            verbindung.throwStatementError(brc);
    }
    const int spalten = sqlite3_column_count(stmt.get());
    if (spalten < anweisung_.mindestSpalten)
        throw DatenbankFehler(std::string(SQLite3Connection::Name) + " : Das Ergebnis hat " +
                                  std::to_string(spalten) + " Spalten, gebraucht werden " +
                                  std::to_string(anweisung_.mindestSpalten),
                              SQLITE_ERROR);
    stmt_ = std::move(stmt);
    spalten_ = spalten;
}

void SQLQuery::step() {
    const int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW) {
        eof_ = false;
        return;
    }
    eof_ = true;
    if (rc != SQLITE_DONE)
        transaction_->database()->throwStatementError(rc);
}

void SQLQuery::open() {
    close();
    prepare();
    try {
        step();
    } catch (...) {
        close();
        throw;
    }
}

void SQLQuery::execSQL() {
    close();
    prepare();
    try {
        do
            step();
        while (!eof_);
    } catch (...) {
        close();
        throw;
    }
    close();
}

void SQLQuery::next() {
    if (!stmt_ || eof_)
        return;
    step();
}

std::string_view SQLQuery::field(int i) const {
    if (!stmt_ || eof_ || i < 0 || i >= spalten_)
        throw std::out_of_range("SQLQuery1: kein Feld " + std::to_string(i));
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), i));
    if (!text)
        return {};
    return {text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_.get(), i))};
}

void SQLQuery::close() noexcept {
    stmt_.reset();
    eof_ = true;
    spalten_ = 0;
}
