#include "sqlquery.h"

#include <sqlite3.h>

#include <new>
#include <stdexcept>
#include <utility>

#include "datenbankfehler.h"
#include "sqlite3connection.h"
#include "sqltransaction.h"

namespace {

// A column as UTF-8 text, through its value object: one lookup of the column gives text and
// length, where asking the statement for each costs a load a tenth more. The value object is an
// unprotected one, which SQLite lets us read only because SQLite3Connection opens every
// connection without a mutex (SQLITE_OPEN_NOMUTEX, one thread per connection).
std::string_view spaltentext(sqlite3_stmt* s, int spalte) {
    sqlite3_value* wert = sqlite3_column_value(s, spalte);
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(wert));
    if (!text) {
        // Not NULL: there was no memory to turn the number into text.
        if (sqlite3_value_type(wert) != SQLITE_NULL)
            throw std::bad_alloc();
        return {};
    }
    return {text, static_cast<std::size_t>(sqlite3_value_bytes(wert))};
}

}  // namespace

void SQLQuery::Finalize::operator()(sqlite3_stmt* s) const noexcept {
    sqlite3_finalize(s);
}

SQLQuery::SQLQuery(SQLTransaction& transaction) : transaction_(transaction) {
    transaction_.queries_.push_back(this);
}

SQLQuery::~SQLQuery() {
    close();
    std::erase(transaction_.queries_, this);
}

void SQLQuery::setSQL(const Anweisung& anweisung, std::vector<Wert> werte) {
    if (active())
        throw std::logic_error("SQLQuery1: Anweisung bei offener Abfrage geändert");
    anweisung_ = anweisung;
    werte_ = std::move(werte);
}

void SQLQuery::prepare() {
    if (!anweisung_)
        throw std::logic_error("SQLQuery1: keine Anweisung gesetzt");
    SQLite3Connection& verbindung = transaction_.database();
    verbindung.connect();
    begonnen_ = !transaction_.active();
    transaction_.startIfNeeded();

    sqlite3* db = verbindung.handle();
    sqlite3_stmt* roh = nullptr;
    // A damaged file is first noticed here, not at step.
    const int rc = sqlite3_prepare_v2(db, anweisung_->sql, -1, &roh, nullptr);
    std::unique_ptr<sqlite3_stmt, Finalize> stmt(roh);
    if (rc != SQLITE_OK)
        verbindung.throwStatementError(rc);
    // A value for a parameter the statement lacks, or a parameter left without one, is a
    // mistake in the program; it must not run with NULL in place of a field.
    std::vector<bool> gebunden(static_cast<std::size_t>(sqlite3_bind_parameter_count(roh)) + 1);
    for (const Wert& w : werte_) {
        const int stelle = sqlite3_bind_parameter_index(roh, w.name);
        if (stelle == 0 || gebunden[static_cast<std::size_t>(stelle)])
            throw std::logic_error(std::string("SQLQuery1: Parameter ") + w.name +
                                   " fehlt oder kommt doppelt");
        gebunden[static_cast<std::size_t>(stelle)] = true;
        // SQLITE_STATIC: werte_ lives unchanged while the statement does.
        const int brc = sqlite3_bind_text(roh, stelle, w.text.data(),
                                          static_cast<int>(w.text.size()), SQLITE_STATIC);
        if (brc != SQLITE_OK)
            verbindung.throwStatementError(brc);
    }
    if (werte_.size() + 1 != gebunden.size())
        throw std::logic_error("SQLQuery1: nicht jeder Parameter hat einen Wert");
    stmt_ = std::move(stmt);
}

void SQLQuery::spaltenPruefen() {
    spalten_ = sqlite3_column_count(stmt_.get());
    if (spalten_ < anweisung_->mindestSpalten)
        throw DatenbankFehler("Das Ergebnis hat " +
                                  std::to_string(spalten_) + " Spalten, gebraucht werden " +
                                  std::to_string(anweisung_->mindestSpalten),
                              SQLITE_ERROR);
}

void SQLQuery::step() {
    const int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW) {
        eof_ = false;
        return;
    }
    eof_ = true;
    if (rc != SQLITE_DONE)
        transaction_.database().throwStatementError(rc);
}

// A transaction this statement started and that has changed nothing is ended as soon as it is
// not needed: it holds the file's shared lock, and while one program holds that, no other can
// commit. After a failure it also makes the next statement read the file as it is then
// (unlocked, repaired) instead of a damaged page kept in the cache. A transaction holding a
// change stays open with it, and one the caller began is the caller's to end.
void SQLQuery::ohneAenderungBeenden() noexcept {
    if (!std::exchange(begonnen_, false))
        return;
    SQLite3Connection& verbindung = transaction_.database();
    if (verbindung.inTransaction() && !verbindung.changePending()) {
        try {
            verbindung.execute(Anweisungen::Zuruecknehmen);
        } catch (...) {
            // The next statement meets this failure anyway.
        }
    }
}

void SQLQuery::nachFehler() noexcept {
    close();
    ohneAenderungBeenden();
}

void SQLQuery::open() {
    close();
    mitAufraeumen([this] {
        prepare();
        liest_ = true;
        step();
        // Only now: prepare compiles against the schema this connection last saw, and when
        // another process has changed the table since, SQLite compiles it again at this step.
        spaltenPruefen();
    });
    if (eof_)
        close();
}

void SQLQuery::execSQL() {
    close();
    geaendert_ = 0;
    zurueck_.reset();
    mitAufraeumen([this] {
        prepare();
        for (step(); !eof_; step())
            if (!zurueck_)
                zurueck_ = std::string(spaltentext(stmt_.get(), 0));
    });
    geaendert_ = transaction_.database().rowsChanged();
    close();
    // An update or delete that met no row leaves a transaction without a change.
    ohneAenderungBeenden();
}

void SQLQuery::next() {
    if (!stmt_ || eof_)
        return;
    mitAufraeumen([this] { step(); });
    if (eof_)
        close();
}

std::string_view SQLQuery::field(int i) const {
    if (!stmt_ || eof_ || i < 0 || i >= spalten_)
        throw std::out_of_range("SQLQuery1: kein Feld " + std::to_string(i));
    return spaltentext(stmt_.get(), i);
}

void SQLQuery::fields(std::span<std::string_view> ziel) const {
    if (!stmt_ || eof_ || ziel.size() > static_cast<std::size_t>(spalten_))
        throw std::out_of_range("SQLQuery1: keine " + std::to_string(ziel.size()) + " Felder");
    sqlite3_stmt* s = stmt_.get();
    for (std::size_t i = 0; i < ziel.size(); ++i)
        ziel[i] = spaltentext(s, static_cast<int>(i));
}

void SQLQuery::close() noexcept {
    const bool warLesen = stmt_ && liest_;
    stmt_.reset();
    eof_ = true;
    spalten_ = 0;
    liest_ = false;
    // The rows read are in the caller's hands by now.
    if (warLesen)
        ohneAenderungBeenden();
}
