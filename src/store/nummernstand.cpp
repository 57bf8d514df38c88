#include "nummernstand.h"

#include <string>

#include "datenbankfehler.h"
#include "sqlite3connection.h"
#include "sqlquery.h"
#include "sqltransaction.h"

namespace {

bool ja(SQLQuery& query, const Anweisung& anweisung) {
    query.close();
    query.setSQL(anweisung);
    query.open();
    const bool wahr = query.field(0) == "1";
    query.close();
    return wahr;
}

}  // namespace

void nummernstandSichern(SQLTransaction& transaktion, SQLQuery& query) {
    if (ja(query, Anweisungen::NummernstandVollstaendig) &&
        ja(query, Anweisungen::NummernstandBelegt))
        return;
    SQLite3Connection& verbindung = transaktion.database();
    const bool eigene = !transaktion.active();
    if (eigene) {
        // The write lock first: reading the rows and then asking to write could meet another
        // writer that waits for this reader, and SQLite would then fail at once.
        try {
            verbindung.execute(Anweisungen::SchreibendBeginnen);
        } catch (const DatenbankFehler& e) {
            throw DatenbankFehler(std::string(SQLite3Connection::Name) + " : " + e.what(),
                                  e.code());
        }
    }
    try {
        for (const Anweisung& anweisung : Anweisungen::NummernstandEinrichten) {
            query.setSQL(anweisung);
            query.execSQL();
        }
        if (eigene)
            transaktion.commit();
    } catch (...) {
        if (eigene) {
            try {
                transaktion.rollback();
            } catch (...) {
                // The first failure is the one to report.
            }
        }
        throw;
    }
}
