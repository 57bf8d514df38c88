#include "kontakte.h"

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
      eigenschaftenVon_(db, Anweisungen::EigenschaftenVon.sql),
      aktualisieren_(db, Anweisungen::EintragAktualisieren.sql),
      eigenschaftenSetzen_(db, Anweisungen::EigenschaftenSetzen.sql),
      kontaktdaten_(db, Anweisungen::KontaktdatenEintragen.sql),
      einfuegen_(db, Anweisungen::Einfuegen.sql),
      nummernart_(nummernart(db)) {}

const Kontaktschreiber::Vorhanden* Kontaktschreiber::mitUid(std::string_view uid) {
    mitUid_.binden(1, uid);
    const Vorhanden* v = nullptr;
    if (mitUid_.schritt()) {
        Vorhanden& w = vorhanden_;
        w.rowid = mitUid_.zahl(0);
        w.nummer = mitUid_.text(1);
        w.eintrag.nummer = w.nummer;
        int i = 2;
        for (Spalte s : AlleSpalten)
            if (inhalt(s))
                w.eintrag[s] = mitUid_.text(i++);
        w.eigenschaften = mitUid_.text(i);
        v = &w;
    }
    mitUid_.zuruecksetzen();
    return v;
}

std::string Kontaktschreiber::eigenschaftenVon(std::int64_t rowid) {
    eigenschaftenVon_.binden(1, rowid);
    std::string e;
    if (eigenschaftenVon_.schritt())
        e = eigenschaftenVon_.text(0);
    eigenschaftenVon_.zuruecksetzen();
    return e;
}

void Kontaktschreiber::aktualisieren(std::int64_t rowid, const Eintrag& e, std::string_view datum) {
    int i = 1;
    for (Spalte s : AlleSpalten)
        if (s != Spalte::ID)
            aktualisieren_.binden(i++, s == Spalte::Datum ? std::string_view(datum)
                                                          : std::string_view(e[s]));
    aktualisieren_.binden(i, rowid);
    aktualisieren_.schritt();
    aktualisieren_.zuruecksetzen();
}

void Kontaktschreiber::eigenschaftenSetzen(std::int64_t rowid, std::string_view eigenschaften) {
    eigenschaftenSetzen_.binden(1, eigenschaften);
    eigenschaftenSetzen_.binden(2, rowid);
    eigenschaftenSetzen_.schritt();
    eigenschaftenSetzen_.zuruecksetzen();
}

std::int64_t Kontaktschreiber::hinzufuegen(std::string_view nummer, const Eintrag& e,
                                           std::string_view datum, std::string_view uid,
                                           std::string_view eigenschaften) {
    // The number as Namen will hold it, so that the trigger meets this row and adds none.
    std::int64_t ganz = 0;
    const auto [ende, fehler] = std::from_chars(nummer.data(), nummer.data() + nummer.size(), ganz);
    const bool zahl = fehler == std::errc() && ende == nummer.data() + nummer.size();
    if (zahl && nummernart_ == Nummernart::Ganz)
        kontaktdaten_.binden(1, ganz);
    else if (zahl && nummernart_ == Nummernart::Gleitend)
        kontaktdaten_.binden(1, static_cast<double>(ganz));
    else
        kontaktdaten_.binden(1, nummer);
    uid_ = uid.empty() ? uids_.naechste() : uid;
    kontaktdaten_.binden(2, uid_);
    kontaktdaten_.binden(3, eigenschaften);
    kontaktdaten_.schritt();
    kontaktdaten_.zuruecksetzen();
    for (Spalte s : AlleSpalten)
        einfuegen_.binden(static_cast<int>(s) + 1,
                          s == Spalte::ID ? nummer : s == Spalte::Datum ? datum : e[s]);
    einfuegen_.schritt();
    einfuegen_.zuruecksetzen();
    return sqlite3_last_insert_rowid(db_.handle());
}

namespace {

// Runs the statement, its one parameter bound to `wert`, and hands each row on as a Kontakt.
template <typename F>
void kontakteLesen(SQLite3Connection& db, const Anweisung& anweisung,
                   std::optional<std::string_view> wert, F f) {
    eigeneTabellenSichern(db);
    Vorbereitet zeilen(db, anweisung.sql);
    if (wert)
        zeilen.binden(1, *wert);
    while (zeilen.schritt()) {
        EintragSicht e;
        for (Spalte s : AlleSpalten)
            e[s] = zeilen.text(static_cast<int>(s));
        e.uid = zeilen.text(Anweisungen::Spalten);
        e.eigenschaften = zeilen.text(Anweisungen::Spalten + 1);
        Kontakt k{std::string(e[Spalte::ID]), std::string(e.uid), {}};
        vcardEintragSchreiben(k.vcard, e);
        f(std::move(k));
    }
}

std::optional<Kontakt> einer(SQLite3Connection& db, const Anweisung& anweisung,
                             std::string_view wert) {
    std::optional<Kontakt> k;
    kontakteLesen(db, anweisung, wert, [&](Kontakt&& g) {
        if (!k)
            k = std::move(g);
    });
    return k;
}

void transaktionVerlangt(SQLite3Connection& db) {
    if (!db.inTransaction())
        throw std::logic_error("Kontakte: Schreiben nur in einer offenen Transaktion");
}

}  // namespace

std::optional<Kontakt> kontaktMitNummer(SQLite3Connection& db, std::string_view nummer) {
    return einer(db, Anweisungen::KontaktMitNummer, nummer);
}

std::optional<Kontakt> kontaktMitUid(SQLite3Connection& db, std::string_view uid) {
    return einer(db, Anweisungen::KontaktMitUid, uid);
}

std::vector<Kontakt> alleKontakte(SQLite3Connection& db) {
    std::vector<Kontakt> alle;
    kontakteLesen(db, Anweisungen::KontakteNachNummer, std::nullopt,
                  [&](Kontakt&& k) { alle.push_back(std::move(k)); });
    return alle;
}

Angewendet karteAnwenden(SQLite3Connection& db, std::string_view vcard,
                         const std::string& zeitstempel) {
    transaktionVerlangt(db);
    Gelesen g = vcardLesen(vcard);
    if (!g.uebersprungen.empty())
        throw LeseFehler(g.uebersprungen.front().zeile, g.uebersprungen.front().grund);
    if (g.datensaetze.size() != 1)
        throw LeseFehler(0, "Erwartet wird genau eine Karte, die Datei hat " +
                                std::to_string(g.datensaetze.size()));
    const Datensatz& d = g.datensaetze.front();
    eigeneTabellenSichern(db);
    Kontaktschreiber schreiber(db);
    Angewendet a;
    if (!d.uid.empty()) {
        if (auto v = schreiber.mitUid(d.uid)) {
            a.nummer = v->nummer;
            a.uid = d.uid;
            if (v->eintrag.gleicherInhalt(d.eintrag) && v->eigenschaften == d.eigenschaften)
                return a;
            schreiber.aktualisieren(v->rowid, d.eintrag, zeitstempel);
            schreiber.eigenschaftenSetzen(v->rowid, d.eigenschaften);
            a.was = Anwendung::Aktualisiert;
            return a;
        }
    }
    Vorbereitet frei(db, Anweisungen::NaechsteNummerGemerkt.sql);
    frei.schritt();
    a.nummer = std::to_string(frei.zahl(0));
    frei.zuruecksetzen();
    // The entry and its identity are two rows: the caller's transaction gets both or neither.
    db.execute(Anweisungen::KarteMerken);
    try {
        schreiber.hinzufuegen(a.nummer, d.eintrag, zeitstempel, d.uid, d.eigenschaften);
    } catch (...) {
        try {
            db.execute(Anweisungen::KarteVerwerfen);
            db.execute(Anweisungen::KarteBehalten);
        } catch (...) {
            // The first failure is the one to report.
        }
        throw;
    }
    db.execute(Anweisungen::KarteBehalten);
    a.was = Anwendung::Hinzugefuegt;
    a.uid = schreiber.uid();
    return a;
}

bool kontaktLoeschen(SQLite3Connection& db, std::string_view uid) {
    transaktionVerlangt(db);
    eigeneTabellenSichern(db);
    Vorbereitet loeschen(db, Anweisungen::LoeschenMitUid.sql);
    loeschen.binden(1, uid);
    loeschen.schritt();
    return db.rowsChanged() > 0;
}

bool uidUebernehmen(SQLite3Connection& db, std::string_view nummer, std::string_view uid,
                    std::string_view eigenschaften) {
    transaktionVerlangt(db);
    eigeneTabellenSichern(db);
    Kontaktschreiber schreiber(db);
    if (schreiber.mitUid(uid))
        return false;
    Vorbereitet setzen(db, Anweisungen::UidUebernehmen.sql);
    setzen.binden(1, uid);
    setzen.binden(2, eigenschaften);
    setzen.binden(3, nummer);
    setzen.schritt();
    return db.rowsChanged() > 0;
}

}  // namespace austausch
