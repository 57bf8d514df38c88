// The whole sync of real SQLite files against a server in memory: random changes on both sides,
// random faults on any request, then an undisturbed sync; and how often one card is read and
// written on its way into the table.

#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <set>

#include "austausch.h"
#include "datenbankfehler.h"
#include "eigenetabellen.h"
#include "http.h"
#include "karte.h"
#include "kontakte.h"
#include "lauf.h"
#include "speicherserver.h"
#include "sqlite3connection.h"
#include "testhilfen.h"
#include "zustand.h"

namespace {

// How many generated cases each property tries, unless RC_PARAMS says otherwise.
const bool faelleGesetzt = [] { return setenv("RC_PARAMS", "max_success=300", 0) == 0; }();

using austausch::Karte;
using testhilfen::Speicherserver;
using Inhalt = std::multiset<std::string>;

// Same order as Felder and as the columns read in zeileVon(), so one index from 0 to 4 names the
// same property in SQL, in a card and in a row. A change to one list has to be made in the others.
const char* const Spaltennamen[] = {"Vorname", "Nachname", "Wohnort", "Strasse", "EMail"};
const Spalte Felder[] = {Spalte::Vorname, Spalte::Nachname, Spalte::Wohnort, Spalte::Strasse,
                         Spalte::EMail};

// The members depend on each other in the order they are declared: datei is made from ordner, and
// on destruction db goes before the directory its file lies in.
struct Buch {
    testhilfen::TempVerzeichnis ordner;
    std::string datei = ordner.datei("buch.db");
    SQLite3Connection db;
    Speicherserver server;

    // The entries are numbered from 1: with 2 the table holds V1/N1 and V2/N2, with 0 it is empty.
    // Their stamp of 10:00 lies before every stamp that Lauf gives out. The file has to exist
    // before db connects to it.
    explicit Buch(int eintraege) {
        std::vector<testhilfen::Zeile> zeilen;
        for (int i = 1; i <= eintraege; ++i)
            zeilen.push_back({std::to_string(i), "V" + std::to_string(i), "N" + std::to_string(i),
                              "", "", "", "01.01.2027 10:00:00"});
        testhilfen::erzeugeDatenbank(datei, testhilfen::Schema::IntegerPrimaryKey, zeilen);
        db.setDatabaseName(datei);
        db.connect();
        // A book the program has written before: every entry has its identity and kept lines.
        eigeneTabellenSichern(db);
        abgleich::tabellenSichern(db);
        abgleich::verbinden(db, server.adresse(), server.adresse(), "");
    }
    // Failures leave this as exceptions. Lauf catches just the kinds its own faults provoke; any
    // other ends the test case.
    abgleich::Ergebnis abgleichen() { return abgleich::abgleichenMit(db, server, false); }
};

// The columns and the further lines, each ended by '|'.
std::string inhaltVon(const Karte& k) {
    // UID and Datum are left out, so two sides that differ only in those count as alike. The bar
    // follows empty properties too, which keeps positions apart, and it lets pruefen() search for
    // "w1|" without hitting "w12|".
    std::string s;
    for (Spalte f : Felder)
        s += k.eintrag[f] + "|";
    for (const std::string_view w : k.weitere())
        s.append(w).append("|");
    return s;
}

// A multiset, so that two entries with the same content count twice and a doubled or missing one
// shows in the comparison with the server.
Inhalt buchInhalt(Buch& b) {
    Inhalt i;
    for (const Karte& k : austausch::alleKarten(b.db))
        i.insert(inhaltVon(k));
    return i;
}

Inhalt serverInhalt(const Speicherserver& s) {
    Inhalt i;
    for (const auto& [href, k] : s.karten())
        i.insert(inhaltVon(austausch::karteLesen(k.second)));
    return i;
}

std::set<std::string> buchUids(Buch& b) {
    std::set<std::string> u;
    for (const auto& z : testhilfen::abfrage(b.datei, "SELECT UID FROM Kontaktdaten"))
        u.insert(z[0]);
    return u;
}

std::set<std::string> serverUids(const Speicherserver& s) {
    std::set<std::string> u;
    // insert() reports false for a UID already in the set, so two cards sharing one identity fail
    // the case here instead of silently merging into one element.
    for (const auto& [href, k] : s.karten())
        RC_ASSERT(u.insert(austausch::karteLesen(k.second).uid).second);
    return u;
}

// One step of the run.
struct Schritt {
    int art;           // see ausfuehren()
    // Steps are generated before the state they will meet is known, so wahl is a raw number,
    // reduced when the step runs: 7 with three entries picks index 1.
    int wahl, feld;    // which entry or card, which property
    int stoerung, bei; // for a sync: which fault at which request
};

// Each step changes the book or the server and, in the same call, offen_, the values that a sync
// now owes to both sides. A step that replaces or deletes a value must take it out of offen_, or
// pruefen() would demand something its own side gave up. A sync that fails leaves offen_ as it is,
// so the next one that goes through answers for the older values too.
class Lauf {
  public:
    explicit Lauf(int eintraege) : b_(eintraege) {}

    void ausfuehren(const Schritt& s) {
        switch (s.art % 12) {
        case 0: lokalNeu(); break;
        case 1: lokalAendern(s.wahl, s.feld); break;
        case 2: lokalLoeschen(s.wahl); break;
        case 3: umnummerieren(s.wahl); break;
        case 4: serverNeu(); break;
        case 5: serverAendern(s.wahl, s.feld); break;
        case 6: serverLoeschen(s.wahl); break;
        case 7:
            // Fault 4 breaks the commit after 0 or 1 rows. Faults 0 to 3 are handed to the server,
            // and bei from 0 to 5 becomes the first to sixth request of this sync.
            if (s.stoerung % 5 == 4)
                imFestschreibenGestoert(static_cast<std::size_t>(s.bei % 2));
            else
                abgleichen(static_cast<Speicherserver::Stoerung>(s.stoerung % 5),
                           static_cast<std::size_t>(1 + s.bei));
            break;
        // Only arms the change; it happens inside a later sync, in dazwischenAendern(). Arming
        // again before then replaces the chosen property.
        case 8: dazwischen_ = s.feld; break;
        case 9: lokalZeile(s.wahl); break;
        case 10: serverZeile(s.wahl); break;
        case 11: serverZeileWeg(s.wahl); break;
        }
    }

    // The undisturbed end: both sides alike, nothing typed lost, and a sync more changes nothing.
    void abschliessen() {
        // Both go before the sync, as the hook set by an earlier abgleichen() is still in place
        // and would change a card in the middle of the final run.
        b_.server.stoerungen.clear();
        b_.server.vorAenderung = {};
        pruefen(b_.abgleichen());
        RC_ASSERT(buchInhalt(b_) == serverInhalt(b_.server));
        // Equal contents are not enough: a card put back under a new identity would pass the
        // comparison above but fail this one.
        RC_ASSERT(buchUids(b_) == serverUids(b_.server));
        // All columns, number and stamp included, which buchInhalt() leaves out. A second sync
        // that merely rewrote a stamp would be found by this.
        const auto vorher = testhilfen::abfrage(b_.datei, "SELECT * FROM Namen ORDER BY ID");
        const std::size_t gesendet = b_.server.aenderungen();
        const abgleich::Ergebnis e = b_.abgleichen();
        RC_ASSERT(e.lokalNeu + e.lokalGeaendert + e.lokalGeloescht + e.serverNeu +
                      e.serverGeaendert + e.serverGeloescht + e.zurueck == 0);
        RC_ASSERT(e.konflikte.empty());
        RC_ASSERT(b_.server.aenderungen() == gesendet);
        RC_ASSERT(testhilfen::abfrage(b_.datei, "SELECT * FROM Namen ORDER BY ID") == vorher);
    }

    Speicherserver& server() { return b_.server; }

  private:
    // The counter never goes back, so a value comes from exactly one step of the run, and finding
    // it on a side proves that this step's change arrived there.
    std::string wert() { return "w" + std::to_string(++zaehler_); }
    // The minute is taken from the counter, so a step calls wert() first to get a minute of its
    // own: after w7 it is 11:07:00. The remainder keeps it below 60; 67 would give 11:07:00 again.
    std::string stempel() {
        return "01.01.2027 11:" + std::string(zaehler_ % 60 < 10 ? "0" : "") +
               std::to_string(zaehler_ % 60) + ":00";
    }
    // Sorted, so that the same wahl picks the same entry when a failing case is replayed or
    // shrunk.
    std::vector<std::string> ids() {
        std::vector<std::string> i;
        for (const auto& z : testhilfen::abfrage(b_.datei, "SELECT ID FROM Namen ORDER BY ID"))
            i.push_back(z[0]);
        return i;
    }
    // A value typed is no longer owed where the same side replaces or deletes it.
    void vergessen(const std::vector<std::string>& werte) {
        // Values that no step typed, such as "V1" or an empty column, are not in the set, and
        // erasing them does nothing. Callers can therefore pass whole rows.
        for (const std::string& w : werte)
            offen_.erase(w);
    }
    // The values typed into lines that are gone with this text.
    void vergessenIn(const std::string& text) {
        // A value has to be followed by the line's CR or by the end of the text, because weitere()
        // gives lines without their ending. So "NOTE:w12" does not release w1. erase() returns the
        // next iterator, which keeps the loop valid.
        for (auto w = offen_.begin(); w != offen_.end();)
            w = text.find(*w + "\r") != std::string::npos || text.ends_with(*w) ? offen_.erase(w)
                                                                              : std::next(w);
    }
    std::vector<std::string> zeileVon(const std::string& id) {
        return testhilfen::abfrage(
            b_.datei, "SELECT Vorname, Nachname, Wohnort, Strasse, EMail FROM Namen WHERE ID = " +
                          id)[0];
    }

    void lokalNeu() {
        const std::string w = wert();
        // The values are pasted in without escaping, which works because wert() and stempel()
        // produce no quote.
        testhilfen::sql(b_.datei, "INSERT INTO Namen (Vorname, Nachname, Wohnort, Strasse, EMail, "
                                  "Datum) VALUES ('" + w + "', 'L', '', '', '', '" + stempel() +
                                      "')");
        offen_.insert(w);
    }
    void lokalAendern(int wahl, int feld) {
        const auto i = ids();
        if (i.empty())
            return;
        const std::string& id = i[static_cast<std::size_t>(wahl) % i.size()];
        const std::string w = wert();
        // The old value must be read before the UPDATE, or the row would already show the new one.
        // Where w3 is replaced by w5, w3 leaves offen_ and w5 enters it.
        vergessen({zeileVon(id)[static_cast<std::size_t>(feld)]});
        testhilfen::sql(b_.datei, std::string("UPDATE Namen SET ") + Spaltennamen[feld] + " = '" +
                                      w + "', Datum = '" + stempel() + "' WHERE ID = " + id);
        offen_.insert(w);
    }
    void lokalLoeschen(int wahl) {
        const auto i = ids();
        if (i.empty())
            return;
        const std::string& id = i[static_cast<std::size_t>(wahl) % i.size()];
        // Columns and kept lines are read while the rows still exist. Only what this entry holds
        // is forgotten: a value set meanwhile on the server stays owed, as a change there outlives
        // a deletion here.
        vergessen(zeileVon(id));
        for (const auto& z : testhilfen::abfrage(
                 b_.datei, "SELECT Eigenschaften FROM Kontaktdaten WHERE Nummer = " + id))
            vergessenIn(z[0]);
        testhilfen::sql(b_.datei, "DELETE FROM Namen WHERE ID = " + id);
    }
    // Another SQLite client gives the entry another number: its identity goes with it.
    void umnummerieren(int wahl) {
        const auto i = ids();
        // The new number lies above all others, so it cannot collide: of 1, 2 and 3, entry 1
        // becomes 10. The content stays, so offen_ does too.
        if (!i.empty())
            testhilfen::sql(b_.datei, "UPDATE Namen SET ID = (SELECT max(ID) FROM Namen) + 7 "
                                      "WHERE ID = " + i[static_cast<std::size_t>(wahl) % i.size()]);
    }
    // Another SQLite client gives the entry a further line to keep.
    void lokalZeile(int wahl) {
        const auto i = ids();
        if (i.empty())
            return;
        const std::string w = wert();
        // char(13, 10) ends the line with the CR that vergessenIn() looks for. The value counts as
        // owed straight away, which relies on the entry having its row in Kontaktdaten.
        testhilfen::sql(b_.datei, "UPDATE Kontaktdaten SET Eigenschaften = Eigenschaften || "
                                  "'NOTE:" + w + "' || char(13, 10) WHERE Nummer = " +
                                      i[static_cast<std::size_t>(wahl) % i.size()]);
        offen_.insert(w);
    }
    void serverZeile(int wahl) {
        std::string href;
        Karte* k = karteBei(wahl, href);
        if (!k)
            return;
        const std::string w = wert();
        Karte neu(k->eintrag, k->uid, k->zeilentext() + "NOTE:" + w + "\r\n");
        neu.eintrag.datum = stempel();
        b_.server.aendern(href, austausch::karteSchreiben(neu));
        offen_.insert(w);
    }
    // The server's card loses its first further line.
    void serverZeileWeg(int wahl) {
        std::string href;
        Karte* k = karteBei(wahl, href);
        if (!k)
            return;
        const std::vector<std::string_view> weitere = k->weitere();
        if (weitere.empty())
            return;
        // Skipping the first element needs the check for an empty list above. The remaining lines
        // are copied into strings of their own, independent of the views into the old card.
        const std::vector<std::string> bleiben(weitere.begin() + 1, weitere.end());
        vergessenIn(std::string(weitere.front()));
        Karte neu = k->mitWeiteren(bleiben);
        neu.eintrag.datum = stempel();
        b_.server.aendern(href, austausch::karteSchreiben(neu));
    }
    // Returns a pointer to karte_, a copy read from the server's text: changes to it reach the
    // server only through aendern(), and the next call overwrites it. Without cards it returns
    // null and leaves href untouched.
    Karte* karteBei(int wahl, std::string& href) {
        if (b_.server.karten().empty())
            return nullptr;
        auto k = b_.server.karten().begin();
        std::advance(k, static_cast<long>(static_cast<std::size_t>(wahl) % b_.server.karten().size()));
        href = k->first;
        karte_ = austausch::karteLesen(k->second.second);
        return &karte_;
    }
    // The fresh value also goes into the path and the UID, which makes both unique without a
    // lookup.
    void serverNeu() {
        const std::string w = wert();
        austausch::Eintrag e;
        e.vorname = w;
        e.nachname = "S";
        e.datum = stempel();
        b_.server.anlegen("/buch/" + w + ".vcf",
                          austausch::karteSchreiben(Karte(e, "uid-" + w, "TEL:+49 " + w + "\r\n")));
        offen_.insert(w);
    }
    void serverAendern(int wahl, int feld) {
        std::string href;
        Karte* k = karteBei(wahl, href);
        if (!k)
            return;
        const std::string w = wert();
        vergessen({k->eintrag[Felder[feld]]});
        k->eintrag[Felder[feld]] = w;
        k->eintrag.datum = stempel();
        b_.server.aendern(href, austausch::karteSchreiben(*k));
        offen_.insert(w);
    }
    void serverLoeschen(int wahl) {
        std::string href;
        Karte* k = karteBei(wahl, href);
        if (!k)
            return;
        vergessen({k->eintrag.vorname, k->eintrag.nachname, k->eintrag.wohnort,
                   k->eintrag.strasse, k->eintrag.email});
        vergessenIn(k->zeilentext());
        b_.server.loeschen(href);
    }
    // Another client changes the card the sync is about to change, so that the sync's If-Match
    // is stale (412).
    void dazwischenAendern(const abgleich::Aenderung& a) {
        // A card the server does not have, such as one the sync is about to create, leaves the
        // change armed for a later request.
        const auto k = b_.server.karten().find(a.href);
        if (!dazwischen_ || k == b_.server.karten().end())
            return;
        Karte karte = austausch::karteLesen(k->second.second);
        const Spalte feld = Felder[*dazwischen_];
        // Disarmed after one use, so that the sync's next attempt is not overtaken by this change
        // again.
        dazwischen_.reset();
        const std::string w = wert();
        vergessen({karte.eintrag[feld]});
        karte.eintrag[feld] = w;
        karte.eintrag.datum = stempel();
        b_.server.aendern(a.href, austausch::karteSchreiben(karte));
        offen_.insert(w);
    }
    // The commit fails part-way, after `nach` rows of the sync's state, as if the program were
    // killed there: what it wrote is rolled back.
    void imFestschreibenGestoert(std::size_t nach) {
        // With nach = 1 the first insert counts 1 and passes, the second counts 2 and aborts; with
        // 0 the first one aborts. The counting table outlives the step, hence IF NOT EXISTS and
        // the DELETE, without which old rows would be counted. A TEMP trigger belongs to one
        // connection, so it has to be created through b_.db, which the sync uses.
        const std::string stoerung =
            "CREATE TEMP TABLE IF NOT EXISTS Zeilen (n INTEGER); DELETE FROM Zeilen; "
            "CREATE TEMP TRIGGER Stoerung BEFORE INSERT ON main.AbgleichKarten BEGIN "
            "INSERT INTO Zeilen VALUES (1); SELECT RAISE(ABORT, 'gestört') "
            "WHERE (SELECT count(*) FROM Zeilen) > " + std::to_string(nach) + "; END";
        b_.db.execute(stoerung.c_str());
        try {
            // A sync that writes no more than `nach` rows never trips the trigger; it goes through
            // and is checked like any other.
            pruefen(b_.abgleichen());
        } catch (const DatenbankFehler&) {
        }
        // Needed after success and failure alike: left in place, it would break later syncs on
        // this connection, and creating it a second time would fail.
        b_.db.execute("DROP TRIGGER temp.Stoerung");
    }
    void abgleichen(Speicherserver::Stoerung st, std::size_t bei) {
        b_.server.vorAenderung = [this](const abgleich::Aenderung& a) { dazwischenAendern(a); };
        // The position counts on from the requests made so far: after 10 of them, bei = 1 means
        // the eleventh. A sync that ends sooner never meets the fault, so it is cleared below to
        // keep it from striking a later one.
        b_.server.stoerungen = {{b_.server.anfragen() + bei, st}};
        try {
            pruefen(b_.abgleichen());
        } catch (const abgleich::NetzFehler&) {
        } catch (const Speicherserver::Abgebrochen&) {
        }
        b_.server.stoerungen.clear();
    }
    // After a sync that went through, every value typed since is on both sides or kept as a
    // conflict's losing value.
    void pruefen(const abgleich::Ergebnis& e) {
        std::string alles;
        for (const std::string& s : buchInhalt(b_))
            alles += s;
        std::string dort;
        for (const std::string& s : serverInhalt(b_.server))
            dort += s;
        // A conflict's losing value is kept in the file, also where the run that replaced it on
        // the server ended before its commit.
        std::set<std::string> verloren;
        for (const auto& z : testhilfen::abfrage(b_.datei, "SELECT Wert FROM AbgleichKonflikte"))
            verloren.insert(z[0]);
        // What the run reports as the losing value must also be in the file, since the check below
        // accepts a value missing from a side only if it stands there.
        for (const auto& k : e.konflikte)
            RC_ASSERT(verloren.count(k.anderer) == 1u);
        // For w4 this means "w4|" in the text of both sides, or exactly w4 among the losing
        // values. Present on one side alone is a failure.
        for (const std::string& w : offen_) {
            const bool ueberall = alles.find(w + "|") != std::string::npos &&
                                  dort.find(w + "|") != std::string::npos;
            RC_ASSERT(ueberall || verloren.count(w));
        }
        // Settled values are not followed any further; later steps may replace them without
        // accounting for it.
        offen_.clear();
    }

    Buch b_;
    Karte karte_;
    std::optional<int> dazwischen_;  // the next sync meets a change of this property meanwhile
    std::set<std::string> offen_;  // typed since the last sync that went through
    int zaehler_ = 0;
};

// The weights add up to 20, so a sync is drawn 4 times in 20. inRange() leaves out its upper
// bound: feld stays within 0 to 4, the valid indices of Felder.
rc::Gen<Schritt> schritt() {
    return rc::gen::build<Schritt>(
        // Syncs often, so that most runs meet several of them and their faults.
        rc::gen::set(&Schritt::art, rc::gen::weightedElement<int>({{2, 0}, {2, 1}, {1, 2}, {1, 3},
                                                                   {2, 4}, {2, 5}, {1, 6}, {4, 7},
                                                                   {2, 8}, {1, 9}, {1, 10},
                                                                   {1, 11}})),
        rc::gen::set(&Schritt::wahl, rc::gen::inRange(0, 20)),
        rc::gen::set(&Schritt::feld, rc::gen::inRange(0, 5)),
        rc::gen::set(&Schritt::stoerung, rc::gen::inRange(0, 5)),
        rc::gen::set(&Schritt::bei, rc::gen::inRange(0, 6)));
}

// The names stand in the order of the switch in Lauf::ausfuehren(). Another kind of step needs a
// name here, a weight in schritt() and a new divisor in both places.
[[maybe_unused]] std::ostream& operator<<(std::ostream& o, const Schritt& s) {
    static const char* const namen[] = {"lokal neu",   "lokal ändern",  "lokal löschen",
                                        "umnummern",   "server neu",    "server ändern",
                                        "server löschen", "abgleichen", "dazwischen ändern",
                                        "lokal Zeile dazu", "server Zeile dazu", "server Zeile weg"};
    return o << namen[s.art % 12] << "(" << s.wahl << ", " << s.feld << ", Störung " << s.stoerung
             << " bei " << s.bei << ")";
}

}  // namespace

RC_GTEST_PROP(Ausfuehrung, ZufaelligeAenderungenUndStoerungenEndenGleichUndOhneVerlust, ()) {
    Lauf lauf(*rc::gen::inRange(0, 6));
    // The server's behaviour is drawn once, before the first step, and holds for the whole run.
    lauf.server().umschreiben = *rc::gen::arbitrary<bool>();
    lauf.server().tokenGedaechtnis = *rc::gen::element<std::size_t>(2, 1000);
    // Up to 13 steps. With none, the run still checks the first sync of an untouched book.
    const auto schritte = *rc::gen::container<std::vector<Schritt>>(
        *rc::gen::inRange<std::size_t>(0, 14), schritt());
    for (const Schritt& s : schritte)
        lauf.ausfuehren(s);
    lauf.abschliessen();
}

// A card on its way from the server into the table is read once and written at most once, and
// the same for an imported card.
TEST(Durchlaeufe, EineKarteWirdEinmalGelesenUndHoechstensEinmalGeschrieben) {
    Buch b(0);
    // This sync comes first so that the measured one below has nothing but the new card to deal
    // with.
    b.abgleichen();
    austausch::Eintrag e;
    e.vorname = "Eva";
    e.nachname = "Lang";
    e.email = "eva@example.org";
    e.datum = "01.01.2027 10:00:00";
    b.server.anlegen("/buch/eva.vcf", austausch::karteSchreiben(Karte(e, "uid-eva", "")));
    // The counters are running totals, so only the difference of two readings counts. This one is
    // taken after the card was written for the server, which keeps that write out of the result.
    const austausch::Durchlaeufe vorher = austausch::durchlaeufe();
    const abgleich::Ergebnis r = b.abgleichen();
    const austausch::Durchlaeufe nachher = austausch::durchlaeufe();
    ASSERT_EQ(r.lokalNeu, 1);
    EXPECT_EQ(nachher.gelesen - vorher.gelesen, 1u);
    EXPECT_LE(nachher.geschrieben - vorher.geschrieben, 1u);

    const std::string datei = b.ordner.datei("karte.vcf");
    testhilfen::dateiSchreiben(datei, "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Berg;Ute;;;\r\n"
                                      "FN:Ute Berg\r\nTEL;TYPE=cell:+49 170 1\r\nEND:VCARD\r\n");
    // Taken before einlesen() and compared after importieren(), so the single read allowed covers
    // both: the import has to work from the card already parsed.
    const austausch::Durchlaeufe davor = austausch::durchlaeufe();
    const austausch::Gelesen g = austausch::einlesen(datei, austausch::Format::VCard);
    austausch::importieren(b.db, g, "02.01.2027 10:00:00");
    const austausch::Durchlaeufe danach = austausch::durchlaeufe();
    ASSERT_EQ(g.datensaetze.size(), 1u);
    EXPECT_EQ(danach.gelesen - davor.gelesen, 1u);
    EXPECT_LE(danach.geschrieben - davor.geschrieben, 1u);
}
