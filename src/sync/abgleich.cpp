#include "abgleich.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <unordered_map>

#include "anweisungen.h"
#include "befehlsfehler.h"
#include "datenbankfehler.h"
#include "dav.h"
#include "eigenetabellen.h"
#include "http.h"
#include "karte.h"
#include "kontakte.h"
#include "sqlite3connection.h"
#include "uhr.h"
#include "vcard.h"
#include "vorbereitet.h"

namespace abgleich {

namespace {

using austausch::Eintrag;

// The sync's own tables: the server it is connected to, and per entry (by its UID) the card as
// last exchanged, for the three-way merge. The file stays plain SQLite that the window and other
// clients read as before; they never look at these.
constexpr const char* Schema =
    "CREATE TABLE IF NOT EXISTS Abgleich (Nr INTEGER PRIMARY KEY CHECK (Nr = 1), "
    "Angegeben TEXT NOT NULL, Url TEXT NOT NULL, Benutzer TEXT NOT NULL, Buch TEXT NOT NULL, "
    "Token TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE IF NOT EXISTS AbgleichKarten (Uid TEXT PRIMARY KEY, "
    "Href TEXT NOT NULL UNIQUE, ETag TEXT NOT NULL, Karte TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS AbgleichKonflikte (ID INTEGER, Eigenschaft TEXT, Wert TEXT, "
    "Zeit TEXT)";

constexpr std::size_t Buendel = 500;
// Requests in flight at once while sending: the server works on one while the next travels.
constexpr std::size_t Gleichzeitig = 4;
constexpr int MassenGrenze = 10;

// ---- SQLite ---------------------------------------------------------------------------------

std::string text(std::string_view t) {
    return std::string(t);
}

// Rolls back unless committed, so a failure half-way leaves the file as it was.
class Schreiben {
  public:
    explicit Schreiben(SQLite3Connection& db) : db_(db) { schreibenBeginnen(db_); }
    ~Schreiben() {
        if (db_.inTransaction()) {
            try {
                db_.execute(Anweisungen::Zuruecknehmen);
            } catch (...) {
                // The failure that brought us here is the one to report.
            }
        }
    }
    Schreiben(const Schreiben&) = delete;
    Schreiben& operator=(const Schreiben&) = delete;
    void festschreiben() { db_.execute(Anweisungen::Festschreiben); }

  private:
    SQLite3Connection& db_;
};

// One commit for all of them on the first sync, none after it.
void tabellenSichern(SQLite3Connection& db) {
    {
        Vorbereitet da(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                           "('Abgleich', 'AbgleichKarten', 'AbgleichKonflikte')");
        if (da.schritt() && da.zahl(0) == 3)
            return;
    }
    Schreiben t(db);
    db.execute(Schema);
    t.festschreiben();
}

struct Zustand {
    std::string angegeben, url, benutzer, buch, token;
};

std::optional<Zustand> zustandLesen(SQLite3Connection& db) {
    Vorbereitet a(db, "SELECT Angegeben, Url, Benutzer, Buch, Token FROM Abgleich");
    if (!a.schritt())
        return std::nullopt;
    return Zustand{text(a.text(0)), text(a.text(1)), text(a.text(2)), text(a.text(3)),
                   text(a.text(4))};
}

std::string zufallsHex(int stellen) {
    std::random_device zufall;
    std::string s;
    const char* hex = "0123456789abcdef";
    for (int i = 0; i < stellen; ++i)
        s += hex[zufall() % 16];
    return s;
}

// A UID for a card that brings none (RFC 4122 version 4).
std::string neueUid() {
    std::string h = zufallsHex(32);
    h[12] = '4';
    h[16] = "89ab"[std::random_device{}() % 4];
    return "urn:uuid:" + h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" +
           h.substr(16, 4) + "-" + h.substr(20);
}

// Where a new card of ours goes: its UID, percent-encoded, in the collection.
std::string hrefFuer(const std::string& sammlungsPfad, const std::string& uid) {
    std::string_view u = uid;
    if (u.substr(0, 9) == "urn:uuid:")
        u.remove_prefix(9);
    std::string h = sammlungsPfad;
    for (const char c : u) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~') {
            h += c;
        } else {
            h += '%';
            h += "0123456789ABCDEF"[b >> 4];
            h += "0123456789ABCDEF"[b & 15];
        }
    }
    return h + ".vcf";
}

// Books synced before every entry had a UID knew their entries by number (and their own new
// cards as "<book>-<number>"): each entry takes the UID its card has on the server, and keeps
// that card's further lines, so that nothing is sent or fetched twice.
void frueherenStandUebernehmen(SQLite3Connection& db) {
    {
        Vorbereitet frage(db, "SELECT count(*) FROM pragma_table_info('AbgleichKarten') "
                              "WHERE name = 'ID'");
        if (!frage.schritt() || frage.zahl(0) == 0)
            return;
    }
    Schreiben t(db);
    eigeneTabellenSichern(db);
    struct Alt {
        std::string uid, nummer, karte;
    };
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
            austausch::Gelesen g = austausch::vcardLesen(a.karte);
            if (!g.datensaetze.empty())
                eigenschaften = std::move(g.datensaetze.front().eigenschaften);
        } catch (const austausch::LeseFehler&) {
            // A card that cannot be read keeps nothing; the entry still takes its UID.
        }
        austausch::uidUebernehmen(db, a.nummer, a.uid, eigenschaften);
    }
    db.execute("ALTER TABLE AbgleichKarten DROP COLUMN ID");
    t.festschreiben();
}

// ---- Server ---------------------------------------------------------------------------------

class Server {
  public:
    Server(std::string benutzer) : benutzer_(std::move(benutzer)) {}

    Antwort anfrage(const std::string& methode, const std::string& url, const std::string& text,
                    std::vector<std::string> kopf = {}) {
        if (!text.empty() && methode != "PUT")
            kopf.push_back("Content-Type: application/xml; charset=utf-8");
        return v_.anfrage(methode, mitBenutzer(url, benutzer_), text, kopf);
    }

    Mehrfachstatus propfind(const std::string& url, int tiefe) {
        const Antwort a = anfrage("PROPFIND", url, propfindAnfrage(),
                                  {"Depth: " + std::to_string(tiefe)});
        if (a.status != 207)
            return {};
        return mehrfachstatusLesen(a.text);
    }

    // The address book collection at or below `url` (RFC 6764: the URL itself, else the
    // principal's address book home, found from the URL or /.well-known/carddav).
    std::string finden(const std::string& url) {
        std::string prinzipal, heimat;
        auto ansehen = [&](const std::string& wo) -> bool {
            for (const Mitglied& m : propfind(wo, 0).mitglieder) {
                if (m.adressbuch)
                    return true;
                if (!m.prinzipal.empty())
                    prinzipal = aufloesen(wo, m.prinzipal);
                if (!m.heimat.empty())
                    heimat = aufloesen(wo, m.heimat);
            }
            return false;
        };
        if (ansehen(url))
            return url;
        if (prinzipal.empty() && heimat.empty()) {
            std::string wo = aufloesen(url, "/.well-known/carddav");
            for (int i = 0; i < 5; ++i) {
                const Antwort a = anfrage("PROPFIND", wo, propfindAnfrage(), {"Depth: 0"});
                if (a.status >= 300 && a.status < 400 && !a.ort.empty()) {
                    // curl writes the credentials it used into the redirect's URL.
                    wo = ohneBenutzer(aufloesen(wo, a.ort));
                    continue;
                }
                break;
            }
            if (ansehen(wo))
                return wo;
        }
        if (heimat.empty() && !prinzipal.empty())
            ansehen(prinzipal);
        if (heimat.empty())
            throw NetzFehler("Unter „" + ohneBenutzer(url) +
                             "“ ist kein CardDAV-Adressbuch zu finden.");
        std::vector<std::string> gefunden;
        for (const Mitglied& m : propfind(heimat, 1).mitglieder)
            if (m.adressbuch)
                gefunden.push_back(ohneBenutzer(aufloesen(heimat, m.href)));
        if (gefunden.size() == 1)
            return gefunden.front();
        if (gefunden.size() > 1) {
            std::string liste;
            for (const std::string& g : gefunden)
                liste += (liste.empty() ? "" : ", ") + g;
            throw NetzFehler("Auf dem Server gibt es mehrere Adressbücher; bitte die URL von einem "
                             "angeben: " + liste);
        }
        throw NetzFehler("Auf dem Server gibt es unter „" + ohneBenutzer(heimat) +
                         "“ noch kein Adressbuch; bitte dort eines anlegen.");
    }

    void anfragen(std::vector<Anfrage> anfragen, std::size_t gleichzeitig,
                  const std::function<void(std::size_t, Antwort&&)>& fertig) {
        for (Anfrage& a : anfragen)
            a.url = mitBenutzer(a.url, benutzer_);
        v_.anfragen(anfragen, gleichzeitig, fertig);
    }

    const std::string& benutzer() const { return benutzer_; }

  private:
    Verbindung v_;
    std::string benutzer_;
};

std::string nameVon(const std::string& nummer, const Eintrag& e) {
    std::string s = nummer;
    for (const std::string* t : {&e.vorname, &e.nachname})
        if (!t->empty())
            s += (s.empty() ? "" : " ") + *t;
    return s;
}

// ---- Merge ----------------------------------------------------------------------------------

// Property by property against the last state both sides had: what one side changed is taken
// from it; what both changed differently goes to the newer change (REV against the entry's
// stamp; a card without REV loses), the other value is named and kept. Further lines are merged
// line by line: what one side took out is out, what one side added is in.
KartenInhalt zusammenfuehren(const std::optional<KartenInhalt>& basis, const KartenInhalt& lokal,
                             const KartenInhalt& server, const std::string& nummer,
                             std::vector<Konflikt>& konflikte) {
    KartenInhalt k = lokal;
    Eintrag& e = k.eintrag;
    const auto lokalZeit = zeitAusRev(lokal.rev);
    const auto serverZeit = zeitAusRev(server.rev);
    const bool serverNeuer = serverZeit && (!lokalZeit || *serverZeit > *lokalZeit);
    for (Spalte spalte : AlleSpalten) {
        if (!inhalt(spalte))
            continue;
        const std::string& l = lokal.eintrag[spalte];
        const std::string& s = server.eintrag[spalte];
        if (l == s)
            continue;
        if (basis && l == basis->eintrag[spalte]) {
            e[spalte] = s;
        } else if (basis && s == basis->eintrag[spalte]) {
            continue;
        } else {
            konflikte.push_back({nummer, nameVon(nummer, lokal.eintrag),
                                 beschreibung(spalte).bezeichnung, serverNeuer ? s : l,
                                 serverNeuer ? l : s, serverNeuer});
            if (serverNeuer)
                e[spalte] = s;
        }
    }
    k.weitere = weitereZusammenfuehren(basis ? basis->weitere : std::vector<std::string>{},
                                       lokal.weitere, server.weitere);
    return k;
}

// ---- The plan -------------------------------------------------------------------------------

// An entry of the book as its card.
struct Lokal {
    std::string nummer, uid, karte;
    KartenInhalt inhalt;
};

struct Gespeichert {
    std::string uid, href, etag, karte;
};

struct Holen {
    std::string etag, karte;
    KartenInhalt inhalt;
};

// What the final transaction writes: a card taken into the book by its UID, or an entry
// deleted. `vorher` is the entry's card as read (empty: there was none); an entry that another
// program changed meanwhile is left for the next sync.
struct Lokalaenderung {
    bool loeschen = false;
    std::string uid, vorher, karte, datum;
};

// An entry that the server knows under another UID takes that one.
struct Uidwechsel {
    std::string nummer, uid, vorher;
};

struct Zustandszeile {
    std::string uid, href, etag, karte;
    bool loeschen = false;
};

struct Senden {
    std::string href, uid, etag;  // etag empty: a new card
    std::optional<KartenInhalt> basis;  // what the server had, for a merge on 412
    std::string karte;                  // empty: a deletion
    KartenInhalt inhalt;                // of karte
    std::string nummer, lokalKarte;     // the entry it comes from, if any
    bool neu = false;
};

std::string stempelJetzt() {
    return zeitstempel(Systemuhr{}.jetzt());
}

Ergebnis abgleichenMit(SQLite3Connection& db, const Auftrag& auftrag) {
    Ergebnis ergebnis;
    tabellenSichern(db);
    frueherenStandUebernehmen(db);
    std::optional<Zustand> zustand = zustandLesen(db);

    // ---- Which collection, as whom.
    if (auftrag.url.empty() && !zustand)
        throw BefehlsFehler("Das Adressbuch „" + auftrag.datei +
                            "“ ist mit keinem Server verbunden; zuerst: adressen --sync URL " +
                            auftrag.datei);
    if (!auftrag.url.empty()) {
        Verbindung::adressePruefen(auftrag.url);
        const std::string angegeben = ohneBenutzer(auftrag.url);
        if (zustand && zustand->angegeben != angegeben && zustand->url != angegeben &&
            !auftrag.force)
            throw BefehlsFehler("Das Adressbuch „" + auftrag.datei + "“ ist mit „" + zustand->url +
                                "“ verbunden; mit --force wird es stattdessen mit „" + angegeben +
                                "“ verbunden.");
        if (!zustand || (zustand->angegeben != angegeben && zustand->url != angegeben)) {
            Server s(benutzerAus(auftrag.url));
            const std::string url = ohneBenutzer(s.finden(auftrag.url));
            Schreiben t(db);
            db.execute("DELETE FROM Abgleich; DELETE FROM AbgleichKarten");
            Vorbereitet a(db, "INSERT INTO Abgleich (Nr, Angegeben, Url, Benutzer, Buch) "
                              "VALUES (1, ?, ?, ?, ?)");
            const std::string benutzer = s.benutzer(), buch = zufallsHex(16);
            a.binden(1, angegeben);
            a.binden(2, url);
            a.binden(3, benutzer);
            a.binden(4, buch);
            a.schritt();
            a.zuruecksetzen();
            t.festschreiben();
            zustand = zustandLesen(db);
        }
    }
    ergebnis.url = zustand->url;
    Server server(zustand->benutzer);
    const std::string sammlung = zustand->url;
    const std::string sammlungsPfad = pfad(sammlung);

    // ---- What the file knows of the server.
    std::map<std::string, Gespeichert> gespeichert;  // by href
    std::unordered_map<std::string, std::string> hrefVonUid;
    {
        Vorbereitet a(db, "SELECT Uid, Href, ETag, Karte FROM AbgleichKarten");
        while (a.schritt()) {
            Gespeichert g{text(a.text(0)), text(a.text(1)), text(a.text(2)), text(a.text(3))};
            hrefVonUid[g.uid] = g.href;
            gespeichert.emplace(g.href, std::move(g));
        }
    }

    // ---- What the server has. Where the book knows none of its cards yet, the listing brings
    // them along: one answer instead of a listing and then every card once more.
    bool vollstaendig = zustand->token.empty();
    const bool kartenMit = gespeichert.empty();
    Antwort liste = server.anfrage("REPORT", sammlung, syncAnfrage(zustand->token, kartenMit),
                                   {"Depth: 1"});
    if (liste.status == 403 && !vollstaendig && tokenAbgelehnt(liste.text)) {
        ergebnis.hinweise.push_back("Der Server kannte den Stand des letzten Abgleichs nicht "
                                    "mehr; alle Karten wurden verglichen.");
        vollstaendig = true;
        liste = server.anfrage("REPORT", sammlung, syncAnfrage("", kartenMit), {"Depth: 1"});
    }
    if (liste.status != 207)
        throw NetzFehler(ohneBenutzer(sammlung) + ": Der Server lehnt den Abgleich ab (HTTP " +
                         std::to_string(liste.status) + ").");
    const Mehrfachstatus ms = mehrfachstatusLesen(liste.text);
    liste = {};

    // ---- What the file has. Every entry has its UID before anything is sent, so that a card
    // sent before the sync was stopped is known again by it.
    std::map<std::string, Lokal> lokal;  // by UID
    for (austausch::Kontakt& k : austausch::alleKontakte(db)) {
        auto inhalt = karteLesen(k.vcard);
        if (!inhalt || k.uid.empty())
            continue;  // a row with nothing in it is no card
        lokal.emplace(k.uid, Lokal{std::move(k.nummer), k.uid, std::move(k.vcard),
                                   std::move(*inhalt)});
    }
    auto lokalMit = [&](const std::string& uid) -> Lokal* {
        const auto l = lokal.find(uid);
        return l == lokal.end() ? nullptr : &l->second;
    };

    std::map<std::string, Holen> geholt;  // by href
    auto aufnehmen = [&](const Mitglied& m) {
        const std::string href = pfad(aufloesen(sammlung, m.href));
        auto inhalt = karteLesen(m.karte);
        if (!inhalt) {
            ergebnis.hinweise.push_back("Die Karte „" + href +
                                        "“ hat keinen Namen und bleibt nur auf dem Server.");
            return;
        }
        geholt[href] = Holen{m.etag, m.karte, std::move(*inhalt)};
    };

    std::set<std::string> serverGeloescht;
    std::vector<std::string> zuHolen;
    std::set<std::string> gesehen;
    std::size_t serverAnzahl = 0, mitgebracht = 0;
    for (const Mitglied& m : ms.mitglieder) {
        const std::string href = pfad(aufloesen(sammlung, m.href));
        if (href == sammlungsPfad)
            continue;
        if (m.status == 404) {
            if (gespeichert.count(href))
                serverGeloescht.insert(href);
            continue;
        }
        ++serverAnzahl;
        gesehen.insert(href);
        const auto g = gespeichert.find(href);
        if (g == gespeichert.end() || g->second.etag != m.etag || m.etag.empty()) {
            if (m.karte.empty()) {
                zuHolen.push_back(m.href);
            } else {
                aufnehmen(m);
                ++mitgebracht;
            }
        }
    }
    if (vollstaendig)
        for (const auto& [href, g] : gespeichert)
            if (!gesehen.count(href))
                serverGeloescht.insert(href);
    if (!vollstaendig) {
        serverAnzahl = gespeichert.size() - serverGeloescht.size();
        for (const std::string& href : gesehen)
            serverAnzahl += gespeichert.count(href) ? 0 : 1;
    }

    std::size_t erledigt = mitgebracht;
    const std::size_t gesamt = mitgebracht + zuHolen.size();
    auto melden = [&](std::size_t von) {
        if (auftrag.fortschritt)
            auftrag.fortschritt(erledigt, von);
    };
    if (mitgebracht)
        melden(gesamt);

    auto holen = [&](const std::vector<std::string>& hrefs) {
        for (std::size_t i = 0; i < hrefs.size(); i += Buendel) {
            const std::vector<std::string> teil(
                hrefs.begin() + static_cast<std::ptrdiff_t>(i),
                hrefs.begin() + static_cast<std::ptrdiff_t>(std::min(hrefs.size(), i + Buendel)));
            const Antwort a = server.anfrage("REPORT", sammlung, multigetAnfrage(teil), {"Depth: 1"});
            if (a.status != 207)
                throw NetzFehler(ohneBenutzer(sammlung) + ": Karten nicht lesbar (HTTP " +
                                 std::to_string(a.status) + ").");
            for (const Mitglied& m : mehrfachstatusLesen(a.text).mitglieder)
                if (m.status != 404 && !m.karte.empty())
                    aufnehmen(m);
            erledigt += teil.size();
            melden(gesamt);
        }
    };
    holen(zuHolen);

    // ---- The plan: what changes where.
    std::vector<Lokalaenderung> lokalPlan;
    std::unordered_map<std::string, std::size_t> lokalPlanNach;  // uid -> index
    // One change per entry: a later one replaces an earlier, against the entry as first read.
    auto lokalAendern = [&](Lokalaenderung a) {
        const auto [i, neu] = lokalPlanNach.emplace(a.uid, lokalPlan.size());
        if (neu) {
            lokalPlan.push_back(std::move(a));
        } else {
            a.vorher = std::move(lokalPlan[i->second].vorher);
            lokalPlan[i->second] = std::move(a);
        }
    };
    std::vector<Uidwechsel> uidwechsel;
    std::vector<Zustandszeile> zustandPlan;
    std::vector<Senden> sendePlan;
    int lokalLoeschungen = 0, serverLoeschungen = 0;
    std::set<std::string> erledigtLokal;  // entries (by UID) the plan has dealt with

    auto basisVon = [](const Gespeichert& g) { return karteLesen(g.karte); };
    auto datumVom = [](const KartenInhalt& k) {
        const std::string d = datumAusRev(k.rev);
        return d.empty() ? stempelJetzt() : d;
    };
    // The server's card as the entry `uid` takes it.
    auto vomServer = [&](const Holen& h, const std::string& uid, const std::string& vorher) {
        Eintrag e = h.inhalt.eintrag;
        e.datum = datumVom(h.inhalt);
        return Lokalaenderung{false, uid, vorher, karteSchreiben(h.karte, e, uid), e.datum};
    };
    auto senden = [&](std::string href, const std::string& uid, std::string etag,
                      std::optional<KartenInhalt> basis, const Lokal* l, bool neu) {
        Senden s{std::move(href), uid, std::move(etag), std::move(basis), {}, {}, {}, {}, neu};
        if (l) {
            s.karte = l->karte;
            s.inhalt = l->inhalt;
            s.nummer = l->nummer;
            s.lokalKarte = l->karte;
        }
        sendePlan.push_back(std::move(s));
    };

    // A card the server changed or gave new, against the entry it belongs to (if any).
    auto vergleichen = [&](const std::string& href, const Holen& h, const std::string& uid,
                           const std::optional<KartenInhalt>& basis) {
        const Lokal* l = lokalMit(uid);
        erledigtLokal.insert(uid);
        const bool serverGeaendert = !basis || !basis->gleich(h.inhalt);
        if (!l) {
            if (serverGeaendert) {
                // New on the server, or changed there while deleted here: it comes (back).
                lokalAendern(vomServer(h, uid, ""));
                if (basis)
                    ++ergebnis.zurueck;
                zustandPlan.push_back({uid, href, h.etag, h.karte});
            } else {
                // Deleted here, unchanged there.
                senden(href, uid, h.etag, basis, nullptr, false);
                ++serverLoeschungen;
            }
            return;
        }
        const bool lokalGeaendert = !basis || !basis->gleich(l->inhalt);
        if (!lokalGeaendert || l->inhalt.gleich(h.inhalt)) {
            if (!l->inhalt.gleich(h.inhalt))
                lokalAendern(vomServer(h, uid, l->karte));
            zustandPlan.push_back({uid, href, h.etag, h.karte});
            return;
        }
        KartenInhalt neu = zusammenfuehren(basis, l->inhalt, h.inhalt, l->nummer,
                                           ergebnis.konflikte);
        neu.eintrag.datum = stempelJetzt();
        const std::string karte = karteSchreiben(h.karte, neu.eintrag, uid, &neu.weitere);
        if (!neu.gleich(l->inhalt))
            lokalAendern({false, uid, l->karte, karte, neu.eintrag.datum});
        if (neu.gleich(h.inhalt)) {
            zustandPlan.push_back({uid, href, h.etag, h.karte});
        } else {
            Senden s{href, uid, h.etag, h.inhalt, karte, neu, l->nummer, l->karte, false};
            sendePlan.push_back(std::move(s));
        }
    };

    // Entries the server has no card for, by content: another client may have made the same
    // person, or a book synced before UIDs sent it without recording it.
    std::unordered_map<std::string, std::string> ohneKarteNachInhalt;  // -> uid
    for (const auto& [uid, l] : lokal)
        if (!hrefVonUid.count(uid))
            ohneKarteNachInhalt.emplace(l.inhalt.eintrag.inhaltsSchluessel(), uid);

    for (auto& [href, h] : geholt) {
        auto g = gespeichert.find(href);
        if (g == gespeichert.end() && !h.inhalt.uid.empty())
            if (const auto u = hrefVonUid.find(h.inhalt.uid); u != hrefVonUid.end())
                g = gespeichert.find(u->second);
        if (g != gespeichert.end()) {
            if (g->second.href != href)
                zustandPlan.push_back({g->second.uid, g->second.href, "", "", true});
            vergleichen(href, h, g->second.uid, basisVon(g->second));
            continue;
        }
        std::string uid = h.inhalt.uid;
        if (uid.empty() || !lokal.count(uid) || erledigtLokal.count(uid)) {
            const auto n = ohneKarteNachInhalt.find(h.inhalt.eintrag.inhaltsSchluessel());
            if (n != ohneKarteNachInhalt.end() && !erledigtLokal.count(n->second)) {
                const std::string alt = n->second;
                ohneKarteNachInhalt.erase(n);
                if (!uid.empty() && !lokal.count(uid)) {
                    // The entry takes the card's UID.
                    auto knoten = lokal.extract(alt);
                    uidwechsel.push_back({knoten.mapped().nummer, uid, knoten.mapped().karte});
                    knoten.key() = uid;
                    knoten.mapped().uid = uid;
                    lokal.insert(std::move(knoten));
                } else {
                    uid = alt;
                }
            } else if (uid.empty() || lokal.count(uid)) {
                uid = neueUid();
            }
        }
        vergleichen(href, h, uid, std::nullopt);
    }

    for (const std::string& href : serverGeloescht) {
        const Gespeichert& g = gespeichert.at(href);
        const Lokal* l = lokalMit(g.uid);
        erledigtLokal.insert(g.uid);
        if (!l) {
            zustandPlan.push_back({g.uid, href, "", "", true});
            continue;
        }
        const auto basis = basisVon(g);
        if (basis && basis->gleich(l->inhalt)) {
            lokalAendern({true, g.uid, l->karte, "", ""});
            ++lokalLoeschungen;
        } else {
            // Changed here, deleted there: the change wins and goes back to the server.
            senden(href, g.uid, "", basis, l, false);
            ++ergebnis.zurueck;
        }
    }

    // The server did not mention these: unchanged there.
    for (const auto& [href, g] : gespeichert) {
        if (geholt.count(href) || serverGeloescht.count(href) || erledigtLokal.count(g.uid))
            continue;
        const Lokal* l = lokalMit(g.uid);
        auto basis = basisVon(g);
        if (!l) {
            senden(href, g.uid, g.etag, std::move(basis), nullptr, false);
            ++serverLoeschungen;
        } else if (!basis || !basis->gleich(l->inhalt)) {
            senden(href, g.uid, g.etag, std::move(basis), l, false);
        }
    }
    for (const auto& [uid, l] : lokal)
        if (!hrefVonUid.count(uid) && !erledigtLokal.count(uid))
            senden(hrefFuer(sammlungsPfad, uid), uid, "", std::nullopt, &l, true);

    // ---- Nothing is deleted when a side would lose most of its entries at once.
    auto zuViel = [](int n, std::size_t von) {
        return n > MassenGrenze && static_cast<std::size_t>(n) * 2 > von;
    };
    if (!auftrag.force &&
        (zuViel(lokalLoeschungen, lokal.size()) || zuViel(serverLoeschungen, serverAnzahl)))
        throw BefehlsFehler(
            "Der Abgleich würde " + std::to_string(lokalLoeschungen) + " von " +
            std::to_string(lokal.size()) + " Einträgen im Adressbuch und " +
            std::to_string(serverLoeschungen) + " von " + std::to_string(serverAnzahl) +
            " Karten auf dem Server löschen; nichts wurde geändert. Ist das gewollt, "
            "bitte mit --force wiederholen.");

    // ---- Send, several at once. A card changed meanwhile (412) is fetched again, merged and
    // sent again after the others.
    auto anfrageFuer = [&](const Senden& s) {
        const std::string url = aufloesen(sammlung, s.href);
        if (s.karte.empty())
            return Anfrage{"DELETE", url, "", {"If-Match: " + s.etag}};
        return Anfrage{"PUT", url, s.karte,
                       {"Content-Type: text/vcard; charset=utf-8",
                        s.etag.empty() ? "If-None-Match: *" : "If-Match: " + s.etag}};
    };
    // true when the request is done with, false on 412.
    auto beantwortet = [&](const Senden& s, const Antwort& a) {
        const bool loeschen = s.karte.empty();
        if (a.status >= 200 && a.status < 300) {
            if (loeschen) {
                ++ergebnis.serverGeloescht;
                zustandPlan.push_back({s.uid, s.href, "", "", true});
            } else {
                ++(s.neu ? ergebnis.serverNeu : ergebnis.serverGeaendert);
                zustandPlan.push_back({s.uid, s.href, a.etag, s.karte});
            }
            return true;
        }
        if (loeschen && a.status == 404) {
            zustandPlan.push_back({s.uid, s.href, "", "", true});
            return true;
        }
        if (a.status != 412)
            throw NetzFehler(ohneBenutzer(aufloesen(sammlung, s.href)) +
                             ": Der Server lehnt die Änderung ab (HTTP " +
                             std::to_string(a.status) + ").");
        return false;
    };
    // After a 412: merges against the card as it is now; false when nothing is left to send.
    auto nachgeholt = [&](Senden& s) {
        const std::string url = aufloesen(sammlung, s.href);
        geholt.clear();
        holen({pfad(url)});
        const auto h = geholt.find(pfad(url));
        if (h == geholt.end()) {
            if (s.karte.empty()) {
                zustandPlan.push_back({s.uid, s.href, "", "", true});
                return false;
            }
            s.etag.clear();  // gone meanwhile: a new card again
            return true;
        }
        if (s.karte.empty() || s.lokalKarte.empty()) {
            // Deleted here, changed there: the change wins.
            lokalAendern(vomServer(h->second, s.uid, ""));
            zustandPlan.push_back({s.uid, s.href, h->second.etag, h->second.karte});
            ++ergebnis.zurueck;
            return false;
        }
        KartenInhalt neu = zusammenfuehren(s.basis, s.inhalt, h->second.inhalt, s.nummer,
                                           ergebnis.konflikte);
        neu.eintrag.datum = stempelJetzt();
        const std::string karte = karteSchreiben(h->second.karte, neu.eintrag, s.uid, &neu.weitere);
        lokalAendern({false, s.uid, s.lokalKarte, karte, neu.eintrag.datum});
        if (neu.gleich(h->second.inhalt)) {
            zustandPlan.push_back({s.uid, s.href, h->second.etag, h->second.karte});
            return false;
        }
        s.etag = h->second.etag;
        s.basis = h->second.inhalt;
        s.karte = karte;
        s.inhalt = std::move(neu);
        return true;
    };
    erledigt = 0;
    const std::size_t sendeGesamt = sendePlan.size();
    std::vector<Anfrage> anfragen;
    anfragen.reserve(sendePlan.size());
    for (const Senden& s : sendePlan)
        anfragen.push_back(anfrageFuer(s));
    std::vector<std::size_t> nochmal;
    server.anfragen(anfragen, Gleichzeitig, [&](std::size_t i, Antwort&& a) {
        if (!beantwortet(sendePlan[i], a))
            nochmal.push_back(i);
        ++erledigt;
        melden(sendeGesamt);
    });
    anfragen.clear();
    for (const std::size_t i : nochmal) {
        Senden& s = sendePlan[i];
        for (int versuch = 0; nachgeholt(s); ++versuch) {
            if (versuch >= 3)
                throw NetzFehler(ohneBenutzer(aufloesen(sammlung, s.href)) +
                                 ": Die Karte ändert sich auf dem Server laufend (HTTP 412).");
            const Anfrage r = anfrageFuer(s);
            if (beantwortet(s, server.anfrage(r.methode, r.url, r.text, r.kopfzeilen)))
                break;
        }
    }

    // ---- Everything that changes in the file, in one transaction.
    Schreiben t(db);
    austausch::Kontaktsitzung kontakte(db);
    std::set<std::string> uebersprungen, geprueft;
    for (const Uidwechsel& w : uidwechsel) {
        const auto k = kontakte.kontaktMitNummer(w.nummer);
        if (!k || k->vcard != w.vorher || !kontakte.uidUebernehmen(w.nummer, w.uid, "")) {
            uebersprungen.insert(w.uid);
            continue;
        }
        geprueft.insert(w.uid);
    }
    for (const Lokalaenderung& a : lokalPlan) {
        if (uebersprungen.count(a.uid))
            continue;
        if (!geprueft.count(a.uid)) {
            // Changed by the window or another program while the sync talked to the server:
            // left for the next sync, which sees the change.
            const auto jetzt = kontakte.kontaktMitUid(a.uid);
            if ((jetzt ? jetzt->vcard : std::string()) != a.vorher) {
                uebersprungen.insert(a.uid);
                continue;
            }
        }
        if (a.loeschen) {
            kontakte.kontaktLoeschen(a.uid);
            ++ergebnis.lokalGeloescht;
        } else if (kontakte.karteAnwenden(a.karte, a.datum).was ==
                   austausch::Anwendung::Hinzugefuegt) {
            ++ergebnis.lokalNeu;
        } else if (!a.vorher.empty()) {
            ++ergebnis.lokalGeaendert;
        }
    }
    Vorbereitet hrefFrei(db, "DELETE FROM AbgleichKarten WHERE Href = ? AND Uid <> ?");
    Vorbereitet zustandSchreiben(
        db, "INSERT INTO AbgleichKarten (Uid, Href, ETag, Karte) VALUES (?, ?, ?, ?) "
            "ON CONFLICT (Uid) DO UPDATE SET Href = excluded.Href, ETag = excluded.ETag, "
            "Karte = excluded.Karte");
    Vorbereitet zustandLoeschen(db, "DELETE FROM AbgleichKarten WHERE Uid = ? OR Href = ?");
    for (const Zustandszeile& z : zustandPlan) {
        if (z.loeschen) {
            zustandLoeschen.binden(1, z.uid);
            zustandLoeschen.binden(2, z.href);
            zustandLoeschen.schritt();
            zustandLoeschen.zuruecksetzen();
            continue;
        }
        if (uebersprungen.count(z.uid))
            continue;
        hrefFrei.binden(1, z.href);
        hrefFrei.binden(2, z.uid);
        hrefFrei.schritt();
        hrefFrei.zuruecksetzen();
        zustandSchreiben.binden(1, z.uid);
        zustandSchreiben.binden(2, z.href);
        zustandSchreiben.binden(3, z.etag);
        zustandSchreiben.binden(4, z.karte);
        zustandSchreiben.schritt();
        zustandSchreiben.zuruecksetzen();
    }
    const std::string jetzt = stempelJetzt();
    Vorbereitet konflikt(db, "INSERT INTO AbgleichKonflikte (ID, Eigenschaft, Wert, Zeit) "
                             "VALUES (?, ?, ?, ?)");
    for (const Konflikt& k : ergebnis.konflikte) {
        konflikt.binden(1, k.nummer);
        konflikt.binden(2, k.eigenschaft);
        konflikt.binden(3, k.anderer);
        konflikt.binden(4, jetzt);
        konflikt.schritt();
        konflikt.zuruecksetzen();
    }
    {
        Vorbereitet a(db, "UPDATE Abgleich SET Token = ?");
        a.binden(1, ms.token);
        a.schritt();
    }
    t.festschreiben();
    return ergebnis;
}

}  // namespace

Ergebnis abgleichen(const Auftrag& auftrag) {
    SQLite3Connection db;
    db.setDatabaseName(sqliteName(auftrag.datei));
    db.setCreateMissing(false);
    db.setBusyTimeout(auftrag.geduld);
    try {
        db.connect();
        // The table must be there: a file that is no address book is not made into one.
        Vorbereitet probe(db, Anweisungen::Probe.sql);
        probe.schritt();
    } catch (const DatenbankFehler& f) {
        throw BefehlsFehler("Das Adressbuch „" + auftrag.datei +
                            "“ kann nicht abgeglichen werden: " + f.what());
    }
    try {
        return abgleichenMit(db, auftrag);
    } catch (const NetzFehler& f) {
        throw BefehlsFehler(std::string("Abgleich abgebrochen, im Adressbuch ist nichts geändert: ") +
                            f.what());
    } catch (const DatenbankFehler& f) {
        throw BefehlsFehler("Das Adressbuch „" + auftrag.datei +
                            "“ kann nicht abgeglichen werden: " + f.what());
    }
}

std::vector<std::string> berichtZeilen(const Ergebnis& e) {
    std::vector<std::string> z;
    z.push_back("Abgeglichen mit " + e.url + ":");
    z.push_back("  vom Server: " + std::to_string(e.lokalNeu) + " neu, " +
                std::to_string(e.lokalGeaendert) + " geändert, " +
                std::to_string(e.lokalGeloescht) + " gelöscht");
    z.push_back("  zum Server: " + std::to_string(e.serverNeu) + " neu, " +
                std::to_string(e.serverGeaendert) + " geändert, " +
                std::to_string(e.serverGeloescht) + " gelöscht");
    if (e.zurueck)
        z.push_back("  " + std::to_string(e.zurueck) +
                    " auf einer Seite gelöscht, auf der anderen geändert: wiederhergestellt");
    for (const Konflikt& k : e.konflikte)
        z.push_back("  Konflikt bei " + k.eintrag + ", " + k.eigenschaft + ": „" + k.behalten +
                    "“ (" + (k.serverGewinnt ? "Server" : "Adressbuch") + ", neuer) gilt, „" +
                    k.anderer + "“ (" + (k.serverGewinnt ? "Adressbuch" : "Server") +
                    ") ist aufbewahrt");
    for (const std::string& h : e.hinweise)
        z.push_back("  " + h);
    return z;
}

}  // namespace abgleich
