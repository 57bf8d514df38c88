#include "eigenetabellen.h"

#include <span>
#include <string>

#include "datenbankfehler.h"
#include "sqlite3connection.h"
#include "sqlquery.h"
#include "sqltransaction.h"
#include "vorbereitet.h"

namespace {

bool ja(SQLQuery& query, const Anweisung& anweisung) {
    query.close();
    query.setSQL(anweisung);
    query.open();
    const bool wahr = query.field(0) == "1";
    query.close();
    return wahr;
}

// The write lock taken first, and the set-up's statements, fail as the change the user asked
// for, not as transaction control.
DatenbankFehler alsAnweisung(const DatenbankFehler& e) {
    return DatenbankFehler(e.what(), e.code(), DatenbankFehler::Quelle::Anweisung);
}

}  // namespace

bool nummernstandVollstaendig(SQLQuery& query) {
    return ja(query, Anweisungen::NummernstandVollstaendig) &&
           ja(query, Anweisungen::NummernstandBelegt);
}

bool eigeneTabellenVollstaendig(SQLQuery& query) {
    return nummernstandVollstaendig(query) && ja(query, Anweisungen::KontaktdatenVollstaendig);
}

void schreibenBeginnen(SQLite3Connection& verbindung) {
    try {
        verbindung.execute(Anweisungen::SchreibendBeginnen);
    } catch (const DatenbankFehler& e) {
        throw alsAnweisung(e);
    }
}

void eigeneTabellenSichern(SQLTransaction& transaktion, SQLQuery& query) {
    if (eigeneTabellenVollstaendig(query))
        return;
    query.close();
    eigeneTabellenSichern(transaktion.database());
}

void eigeneTabellenSichern(SQLite3Connection& verbindung) {
    auto ja = [&](const Anweisung& anweisung) {
        Vorbereitet frage(verbindung, anweisung.sql);
        return frage.schritt() && frage.zahl(0) == 1;
    };
    if (ja(Anweisungen::NummernstandVollstaendig) && ja(Anweisungen::NummernstandBelegt) &&
        ja(Anweisungen::KontaktdatenVollstaendig))
        return;
    const bool eigene = !verbindung.inTransaction();
    if (eigene)
        schreibenBeginnen(verbindung);
    try {
        for (const auto& schritte :
             {std::span<const Anweisung>(Anweisungen::NummernstandEinrichten),
              std::span<const Anweisung>(Anweisungen::KontaktdatenEinrichten)})
            for (const Anweisung& anweisung : schritte) {
                try {
                    verbindung.execute(anweisung.sql);
                } catch (const DatenbankFehler& e) {
                    throw alsAnweisung(e);
                }
            }
        if (eigene)
            verbindung.execute(Anweisungen::Festschreiben);
    } catch (...) {
        if (eigene) {
            try {
                verbindung.execute(Anweisungen::Zuruecknehmen);
            } catch (...) {
                // The first failure is the one to report.
            }
        }
        throw;
    }
}
