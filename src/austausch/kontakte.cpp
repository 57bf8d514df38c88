/*
 * Reads contacts from the SQLite database, as vCard text or as Karte, and applies cards to it.
 * Reads turn a row into a result through kontaktAus or karteAus. Writes go through a
 * Kontaktsitzung, which needs an open transaction and keeps its statements prepared for reuse; the
 * free writing functions make one for a single call. The session decides whether a card is new,
 * changed or the same, and its Kontaktschreiber does the inserting and updating. A shared
 * statement is reset after its step, so that it can be bound again.
 */
#include "kontakte.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "anweisungen.h"
#include "eigenetabellen.h"
#include "sqlite3connection.h"
#include "vcard.h"

namespace austausch {

Kontaktschreiber::Kontaktschreiber(SQLite3Connection& db)
    : db_(db),
      mitUid_(db, Anweisungen::EintragMitUid.sql),
      aktualisieren_(db, Anweisungen::EintragAktualisieren.sql),
      eigenschaftenSetzen_(db, Anweisungen::EigenschaftenSetzen.sql),
      kontaktdaten_(db, Anweisungen::KontaktdatenEintragen.sql),
      einfuegen_(db, Anweisungen::Einfuegen.sql),
      nummernart_(nummernart(db)) {}

// The result points to the member vorhanden_, so the next successful lookup overwrites it; null
// means that no entry has this UID.
const Kontaktschreiber::Vorhanden* Kontaktschreiber::mitUid(std::string_view uid) {
    mitUid_.binden(":uid", uid);
    const Vorhanden* v = nullptr;
    if (mitUid_.schritt()) {
        Vorhanden& w = vorhanden_;
        w.rowid = mitUid_.zahl(0);
        w.nummer = mitUid_.text(1);
        w.eintrag.nummer = w.nummer;
        // Columns 0 and 1 are row id and number. The content columns follow in the order of
        // AlleSpalten, and i ends on the kept lines, so the query has to list its columns in the
        // same order.
        int i = 2;
        for (Spalte s : AlleSpalten)
            if (istInhalt(s))
                w.eintrag[s] = mitUid_.text(i++);
        w.eigenschaften = mitUid_.text(i);
        v = &w;
    }
    mitUid_.zuruecksetzen();
    return v;
}

// The number is left out, so an update does not bind a new one, and the stamp comes from datum
// instead of from e.
void Kontaktschreiber::aktualisieren(std::int64_t rowid, const Eintrag& e, std::string_view datum) {
    for (Spalte s : AlleSpalten)
        if (s != Spalte::ID)
            aktualisieren_.binden(parameter(s), s == Spalte::Datum ? std::string_view(datum)
                                                                   : std::string_view(e[s]));
    aktualisieren_.binden(Anweisungen::Rowid, rowid);
    aktualisieren_.schritt();
    aktualisieren_.zuruecksetzen();
}

void Kontaktschreiber::eigenschaftenSetzen(std::int64_t rowid, std::string_view eigenschaften) {
    eigenschaftenSetzen_.binden(":eigenschaften", eigenschaften);
    eigenschaftenSetzen_.binden(Anweisungen::Rowid, rowid);
    eigenschaftenSetzen_.schritt();
    eigenschaftenSetzen_.zuruecksetzen();
}

std::int64_t Kontaktschreiber::hinzufuegen(std::string_view nummer, const Eintrag& e,
                                           std::string_view datum, std::string_view uid,
                                           std::string_view eigenschaften) {
    // The number as Namen will hold it, so that the trigger meets this row and adds none.
    std::int64_t ganz = 0;
    // Only text that is a number from end to end counts: "12" does, while "12a", an empty text or
    // one too large for 64 bits is bound as text.
    const auto [ende, fehler] = std::from_chars(nummer.data(), nummer.data() + nummer.size(), ganz);
    const bool zahl = fehler == std::errc() && ende == nummer.data() + nummer.size();
    if (zahl && nummernart_ == Nummernart::Ganz)
        kontaktdaten_.binden(":nummer", ganz);
    else if (zahl && nummernart_ == Nummernart::Gleitend)
        kontaktdaten_.binden(":nummer", static_cast<double>(ganz));
    else
        kontaktdaten_.binden(":nummer", nummer);
    // Kept in uid_ so that the caller can learn a generated UID through uid() after the insert.
    uid_ = uid.empty() ? uids_.naechste() : uid;
    kontaktdaten_.binden(":uid", uid_);
    kontaktdaten_.binden(":eigenschaften", eigenschaften);
    kontaktdaten_.schritt();
    kontaktdaten_.zuruecksetzen();
    // The same number as above, here as text, and the caller's stamp; the ID and Datum held in e
    // are ignored.
    for (Spalte s : AlleSpalten)
        einfuegen_.binden(parameter(s),
                          s == Spalte::ID ? nummer : s == Spalte::Datum ? datum : e[s]);
    einfuegen_.schritt();
    einfuegen_.zuruecksetzen();
    // Read after the second insert, so that it does not give the id of the kontaktdaten_ row.
    return sqlite3_last_insert_rowid(db_.handle());
}

namespace {

// The value of a Spalte is also its column number in the row, with UID and kept lines right after
// the last one; the queries must follow the enum's order. The card is written out in full here,
// because the caller steps or resets the statement next.
Kontakt kontaktAus(const Vorbereitet& zeile) {
    EintragSicht e;
    for (Spalte s : AlleSpalten)
        e[s] = zeile.text(static_cast<int>(s));
    e.uid = zeile.text(Anweisungen::Spalten);
    e.eigenschaften = zeile.text(Anweisungen::Spalten + 1);
    Kontakt k{std::string(e[Spalte::ID]), std::string(e.uid), {}};
    vcardEintragSchreiben(k.vcard, e);
    return k;
}

// Same row layout as kontaktAus. The columns become the entry while the kept lines are parsed on
// their own, so the Karte can tell which columns have changed since those lines were read.
Karte karteAus(const Vorbereitet& zeile) {
    Eintrag e;
    for (Spalte s : AlleSpalten)
        e[s] = zeile.text(static_cast<int>(s));
    return Karte(std::move(e), std::string(zeile.text(Anweisungen::Spalten)),
                 std::string(zeile.text(Anweisungen::Spalten + 1)));
}

// The first row of the statement, its one parameter `name` bound to `wert`, as `aus` makes it.
template <class Aus>
auto einer(Vorbereitet& zeilen, const char* name, std::string_view wert, Aus aus) {
    zeilen.binden(name, wert);
    std::optional<decltype(aus(zeilen))> k;
    if (zeilen.schritt())
        k = aus(zeilen);
    // Comes after aus has built its result, since a reset ends the validity of the row's column
    // data.
    zeilen.zuruecksetzen();
    return k;
}

std::optional<Kontakt> einer(SQLite3Connection& db, const Anweisung& anweisung, const char* name,
                             std::string_view wert) {
    // Before the statement is prepared, because SQLite cannot prepare a query on a table that does
    // not exist.
    eigeneTabellenSichern(db);
    Vorbereitet zeilen(db, anweisung.sql);
    return einer(zeilen, name, wert, kontaktAus);
}

// The connection, once it is known to be inside a write transaction on a file whose own tables
// are complete: what every statement of a Kontaktsitzung needs before it is prepared.
SQLite3Connection& bereit(SQLite3Connection& db) {
    // Checked first, so that a call outside a transaction throws before the tables are touched.
    if (!db.inTransaction())
        throw std::logic_error("Kontakte: Schreiben nur in einer offenen Transaktion");
    eigeneTabellenSichern(db);
    return db;
}

}  // namespace

std::optional<Kontakt> kontaktMitNummer(SQLite3Connection& db, std::string_view nummer) {
    return einer(db, Anweisungen::KontaktMitNummer, ":id", nummer);
}

std::optional<Kontakt> kontaktMitUid(SQLite3Connection& db, std::string_view uid) {
    return einer(db, Anweisungen::KontaktMitUid, ":uid", uid);
}

namespace {

// One pass over the rows, each converted before the next step replaces it. The statement is local
// and used once, so it needs no reset.
template <class Aus>
auto alle(SQLite3Connection& db, Aus aus) {
    eigeneTabellenSichern(db);
    Vorbereitet zeilen(db, Anweisungen::KontakteNachNummer.sql);
    std::vector<decltype(aus(zeilen))> alle;
    while (zeilen.schritt())
        alle.push_back(aus(zeilen));
    return alle;
}

}  // namespace

std::vector<Kontakt> alleKontakte(SQLite3Connection& db) {
    return alle(db, kontaktAus);
}

std::vector<Karte> alleKarten(SQLite3Connection& db) {
    return alle(db, karteAus);
}

// Prepares a whole session for one card; for a series of cards, one Kontaktsitzung kept by the
// caller avoids preparing the statements again.
Angewendet karteAnwenden(SQLite3Connection& db, std::string_view vcard,
                         const std::string& zeitstempel) {
    return Kontaktsitzung(db).karteAnwenden(vcard, zeitstempel);
}

bool kontaktLoeschen(SQLite3Connection& db, std::string_view uid) {
    return Kontaktsitzung(db).kontaktLoeschen(uid);
}

bool uidUebernehmen(SQLite3Connection& db, std::string_view nummer, std::string_view uid,
                    std::string_view eigenschaften) {
    return Kontaktsitzung(db).uidUebernehmen(nummer, uid, eigenschaften);
}

// Members are initialised in the order of their declaration, so db_ has to stay declared ahead of
// the statements for bereit to run before they are prepared.
Kontaktsitzung::Kontaktsitzung(SQLite3Connection& db)
    : db_(bereit(db)),
      schreiber_(db),
      mitUid_(db, Anweisungen::KontaktMitUid.sql),
      mitNummer_(db, Anweisungen::KontaktMitNummer.sql),
      loeschen_(db, Anweisungen::LoeschenMitUid.sql),
      uidSetzen_(db, Anweisungen::UidUebernehmen.sql),
      gemerkt_(db, Anweisungen::NachDemGemerkten.sql) {}

std::optional<Kontakt> Kontaktsitzung::kontaktMitUid(std::string_view uid) {
    return einer(mitUid_, ":uid", uid, kontaktAus);
}

std::optional<Kontakt> Kontaktsitzung::kontaktMitNummer(std::string_view nummer) {
    return einer(mitNummer_, ":id", nummer, kontaktAus);
}

// Gives the next number without using it up: repeated calls can return the same one until
// karteAnwenden has added an entry.
std::string Kontaktsitzung::naechsteNummer() {
    if (!naechste_) {
        Vorbereitet frei(db_, Anweisungen::NaechsteNummerGemerkt.sql);
        frei.schritt();
        naechste_ = frei.zahl(0);
    } else {
        gemerkt_.schritt();
        // The remembered number may have moved on since the last call. With 8 held, a stored 12
        // gives 12, while a stored 5 leaves 8.
        naechste_ = std::max(*naechste_, gemerkt_.zahl(0));
        gemerkt_.zuruecksetzen();
    }
    return std::to_string(*naechste_);
}

// Shares its statement with kontaktMitUid; only the function that converts the row differs.
std::optional<Karte> Kontaktsitzung::karteMitUid(std::string_view uid) {
    return einer(mitUid_, ":uid", uid, karteAus);
}

std::optional<Karte> Kontaktsitzung::karteMitNummer(std::string_view nummer) {
    return einer(mitNummer_, ":id", nummer, karteAus);
}

// The text is parsed before anything is written, so a LeseFehler leaves the database as it was.
Angewendet Kontaktsitzung::karteAnwenden(std::string_view vcard, const std::string& zeitstempel) {
    return karteAnwenden(austausch::karteLesen(vcard), zeitstempel);
}

Angewendet Kontaktsitzung::karteAnwenden(const Karte& karte, const std::string& zeitstempel) {
    const std::string eigenschaften = eigenschaftenVon(karte);
    Angewendet a;
    // A card without a UID cannot be matched to an entry and is added each time it is applied.
    if (!karte.uid.empty()) {
        if (auto v = schreiber_.mitUid(karte.uid)) {
            a.nummer = v->nummer;
            a.uid = karte.uid;
            // Nothing is written when columns and kept lines agree, so the entry keeps its old
            // stamp, and a.was keeps its initial value.
            if (v->eintrag.gleicherInhalt(karte.eintrag) && v->eigenschaften == eigenschaften)
                return a;
            // Columns and kept lines are two statements and both have to run: kept lines from the
            // older card would no longer match the columns.
            schreiber_.aktualisieren(v->rowid, karte.eintrag, zeitstempel);
            schreiber_.eigenschaftenSetzen(v->rowid, eigenschaften);
            a.was = Anwendung::Aktualisiert;
            return a;
        }
    }
    a.nummer = naechsteNummer();
    // The entry and its identity are two rows: the caller's transaction gets both or neither.
    db_.execute(Anweisungen::KarteMerken);
    try {
        schreiber_.hinzufuegen(a.nummer, karte.eintrag, zeitstempel, karte.uid, eigenschaften);
    } catch (...) {
        try {
            // Both statements run on failure, discard first and then release; success needs the
            // release alone. An error in either is swallowed, so the throw below passes on the one
            // from hinzufuegen.
            db_.execute(Anweisungen::KarteVerwerfen);
            db_.execute(Anweisungen::KarteBehalten);
        } catch (...) {
            // The first failure is the one to report.
        }
        throw;
    }
    // The number counts as used only from here on: after adding entry 8 the next is 9, while a
    // failed insert leaves 8 to be given out again.
    db_.execute(Anweisungen::KarteBehalten);
    *naechste_ += 1;
    a.was = Anwendung::Hinzugefuegt;
    // Taken from the writer rather than the card, whose UID may be empty and replaced by a
    // generated one.
    a.uid = schreiber_.uid();
    return a;
}

bool Kontaktsitzung::kontaktLoeschen(std::string_view uid) {
    loeschen_.binden(":uid", uid);
    loeschen_.schritt();
    loeschen_.zuruecksetzen();
    // Read straight after the delete, before another statement changes the count; false means that
    // no row was deleted.
    return db_.rowsChanged() > 0;
}

bool Kontaktsitzung::uidUebernehmen(std::string_view nummer, std::string_view uid,
                                    std::string_view eigenschaften) {
    // A UID already in use is refused, even when it belongs to this same number, so one UID never
    // comes to name two entries here.
    if (schreiber_.mitUid(uid))
        return false;
    uidSetzen_.binden(":uid", uid);
    uidSetzen_.binden(":eigenschaften", eigenschaften);
    uidSetzen_.binden(":id", nummer);
    uidSetzen_.schritt();
    uidSetzen_.zuruecksetzen();
    // False also when the update changed no row, such as for a number that is not there.
    return db_.rowsChanged() > 0;
}

}  // namespace austausch
