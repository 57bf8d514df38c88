/*
 * Keeps what the sync has to remember between runs in three tables, reached through prepared
 * statements. tabellenSichern has to come first, as everything else here names those tables;
 * verbinden then fills the single connection row that zustandLesen reads and tokenSetzen updates.
 * The card rows go out in two parts, a light list from gespeichertLesen and single texts from
 * Basiskarten, and come back through Zustandsschreiber. Set-up and verbinden commit transactions
 * of their own, while Zustandsschreiber begins and commits none.
 */
#include "zustand.h"

#include <random>

#include "anweisungen.h"
#include "austausch.h"
#include "eigenetabellen.h"
#include "kontakte.h"
#include "sqlite3connection.h"
#include "sqltransaction.h"

namespace abgleich {

namespace {

// The CHECK on the primary key allows one connection row at most, which is why the statements on
// Abgleich need no WHERE. Href is unique beside Uid, so a write has to clear both keys.
// AbgleichKonflikte has no key: one entry can have many rows.
constexpr const char* Schema =
    "CREATE TABLE IF NOT EXISTS Abgleich (Nr INTEGER PRIMARY KEY CHECK (Nr = 1), "
    "Angegeben TEXT NOT NULL, Url TEXT NOT NULL, Benutzer TEXT NOT NULL, Buch TEXT NOT NULL, "
    "Token TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE IF NOT EXISTS AbgleichKarten (Uid TEXT PRIMARY KEY, "
    "Href TEXT NOT NULL UNIQUE, ETag TEXT NOT NULL, Karte TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS AbgleichKonflikte (ID INTEGER, Eigenschaft TEXT, Wert TEXT, "
    "Zeit TEXT)";

std::string text(std::string_view t) {
    return std::string(t);
}

// Names this copy of the book to the server; no UID, so any random text does.
std::string buchkennung() {
    // Each draw gives one hex digit, so the result is 16 digits or 64 bits.
    std::random_device zufall;
    std::string s;
    for (int i = 0; i < 16; ++i)
        s += "0123456789abcdef"[zufall() % 16];
    return s;
}

// Books synced before every entry had a UID knew their entries by number (and their own new
// cards as "<book>-<number>"): each entry takes the UID its card has on the server, and keeps
// that card's further lines, so that nothing is sent or fetched twice.
void frueherenStandUebernehmen(SQLite3Connection& db) {
    {
        // The ID column marks the older layout. It is dropped in the same transaction that moves
        // the entries over, so the marker goes only together with finished work, and later calls
        // return here.
        Vorbereitet frage(db, "SELECT count(*) FROM pragma_table_info('AbgleichKarten') "
                              "WHERE name = 'ID'");
        if (!frage.schritt() || frage.zahl(0) == 0)
            return;
    }
    SQLTransaction t(db);
    t.startWriting();
    eigeneTabellenSichern(db);
    struct Alt {
        std::string uid, nummer, karte;
    };
    // Read out completely first, so that the query is over before the loop writes and the column
    // it reads is dropped. Rows without an ID name no entry and are passed over.
    std::vector<Alt> alte;
    {
        Vorbereitet a(db, "SELECT Uid, CAST(ID AS TEXT), Karte FROM AbgleichKarten "
                          "WHERE ID IS NOT NULL");
        while (a.schritt())
            alte.push_back({text(a.text(0)), text(a.text(1)), text(a.text(2))});
    }
    for (const Alt& a : alte) {
        std::string eigenschaften;
        try {
            eigenschaften = austausch::eigenschaftenVon(austausch::karteLesen(a.karte));
        } catch (const austausch::LeseFehler&) {
            // A card that cannot be read keeps nothing; the entry still takes its UID.
        }
        austausch::uidUebernehmen(db, a.nummer, a.uid, eigenschaften);
    }
    db.execute("ALTER TABLE AbgleichKarten DROP COLUMN ID");
    t.commit();
}

}  // namespace

// Fewer than three tables found, say two, runs the whole schema; IF NOT EXISTS leaves those two
// and their rows alone.
void tabellenSichern(SQLite3Connection& db) {
    bool da = false;
    {
        Vorbereitet frage(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name "
                              "IN ('Abgleich', 'AbgleichKarten', 'AbgleichKonflikte')");
        da = frage.schritt() && frage.zahl(0) == 3;
    }
    if (!da) {
        SQLTransaction t(db);
        t.startWriting();
        db.execute(Schema);
        t.commit();
    }
    frueherenStandUebernehmen(db);
}

// Empty when the tables exist but verbinden has not yet stored a connection. The SELECT order must
// match the field order of Zustand.
std::optional<Zustand> zustandLesen(SQLite3Connection& db) {
    Vorbereitet a(db, "SELECT Angegeben, Url, Benutzer, Buch, Token FROM Abgleich");
    if (!a.schritt())
        return std::nullopt;
    return Zustand{text(a.text(0)), text(a.text(1)), text(a.text(2)), text(a.text(3)),
                   text(a.text(4))};
}

void verbinden(SQLite3Connection& db, const std::string& angegeben, const std::string& url,
               const std::string& benutzer) {
    SQLTransaction t(db);
    t.startWriting();
    // The old row must go before the insert, which uses the same Nr 1. Token is left to its
    // default, the empty string, so the next listing asks for all cards. Recorded conflicts stay.
    db.execute("DELETE FROM Abgleich; DELETE FROM AbgleichKarten");
    {
        Vorbereitet a(db, "INSERT INTO Abgleich (Nr, Angegeben, Url, Benutzer, Buch) "
                          "VALUES (1, :angegeben, :url, :benutzer, :buch)");
        const std::string buch = buchkennung();
        a.binden(":angegeben", angegeben);
        a.binden(":url", url);
        a.binden(":benutzer", benutzer);
        a.binden(":buch", buch);
        a.schritt();
    }
    t.commit();
}

// Leaves out the card texts, which Basiskarten reads singly.
std::vector<Gespeichert> gespeichertLesen(SQLite3Connection& db) {
    std::vector<Gespeichert> g;
    Vorbereitet a(db, "SELECT Uid, Href, ETag FROM AbgleichKarten");
    while (a.schritt())
        g.push_back({text(a.text(0)), text(a.text(1)), text(a.text(2))});
    return g;
}

Basiskarten::Basiskarten(SQLite3Connection& db)
    : lesen_(db, "SELECT Karte FROM AbgleichKarten WHERE Uid = :uid") {}

std::string Basiskarten::text(const std::string& uid) {
    lesen_.binden(":uid", uid);
    // Copied before the reset, after which SQLite no longer guarantees the column's memory. A UID
    // without a row gives an empty text.
    std::string t = lesen_.schritt() ? std::string(lesen_.text(0)) : std::string();
    lesen_.zuruecksetzen();
    return t;
}

Zustandsschreiber::Zustandsschreiber(SQLite3Connection& db)
    : db_(db),
      hrefFrei_(db, "DELETE FROM AbgleichKarten WHERE Href = :href AND Uid <> :uid"),
      schreiben_(db, "INSERT INTO AbgleichKarten (Uid, Href, ETag, Karte) "
                     "VALUES (:uid, :href, :etag, :karte) "
                     "ON CONFLICT (Uid) DO UPDATE SET Href = excluded.Href, "
                     "ETag = excluded.ETag, Karte = excluded.Karte"),
      loeschen_(db, "DELETE FROM AbgleichKarten WHERE Uid = :uid OR Href = :href") {}

// The upsert resolves a clash on Uid only; one on Href would fail it. With A stored at /1.vcf,
// writing B at /1.vcf first deletes A's row, then inserts B; the Uid <> :uid test spares B's own
// row for the update. A deletion matches either key, so it can remove two rows.
void Zustandsschreiber::schreiben(const Zustandszeile& z) {
    if (z.loeschen) {
        loeschen_.binden(":uid", z.uid);
        loeschen_.binden(":href", z.href);
        loeschen_.schritt();
        loeschen_.zuruecksetzen();
        return;
    }
    hrefFrei_.binden(":href", z.href);
    hrefFrei_.binden(":uid", z.uid);
    hrefFrei_.schritt();
    hrefFrei_.zuruecksetzen();
    schreiben_.binden(":uid", z.uid);
    schreiben_.binden(":href", z.href);
    schreiben_.binden(":etag", z.etag);
    schreiben_.binden(":karte", z.text);
    schreiben_.schritt();
    schreiben_.zuruecksetzen();
}

// With ab = 2 and five conflicts, those at index 2, 3 and 4 are written; ab at or past the end
// writes none.
void Zustandsschreiber::konflikteMerken(const std::vector<Konflikt>& konflikte, std::size_t ab,
                                        const std::string& jetzt) {
    Vorbereitet k(db_, "INSERT INTO AbgleichKonflikte (ID, Eigenschaft, Wert, Zeit) "
                       "VALUES (:nummer, :eigenschaft, :wert, :zeit)");
    for (std::size_t i = ab; i < konflikte.size(); ++i) {
        const Konflikt& f = konflikte[i];
        k.binden(":nummer", f.nummer);
        k.binden(":eigenschaft", f.eigenschaft);
        k.binden(":wert", f.anderer);
        k.binden(":zeit", jetzt);
        k.schritt();
        k.zuruecksetzen();
    }
}

// Changes nothing when no connection row exists. The token belongs in one transaction with the
// card rows it covers: kept without them, the next listing would leave those changes out.
void Zustandsschreiber::tokenSetzen(const std::string& token) {
    Vorbereitet a(db_, "UPDATE Abgleich SET Token = :token");
    a.binden(":token", token);
    a.schritt();
}

}  // namespace abgleich
