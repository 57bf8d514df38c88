#include "abgleich.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <unordered_map>

#include "austausch.h"
#include "befehlsfehler.h"
#include "dav.h"
#include "http.h"
#include "karte.h"
#include "sqlite3connection.h"
#include "uhr.h"

namespace abgleich {

namespace {

using austausch::Eintrag;

// The sync's own tables. The file stays plain SQLite that the window and other clients read
// as before; they never look at these.
constexpr const char* Schema =
    "CREATE TABLE IF NOT EXISTS Abgleich (Nr INTEGER PRIMARY KEY CHECK (Nr = 1), "
    "Angegeben TEXT NOT NULL, Url TEXT NOT NULL, Benutzer TEXT NOT NULL, Buch TEXT NOT NULL, "
    "Token TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE IF NOT EXISTS AbgleichKarten (Uid TEXT PRIMARY KEY, ID INTEGER, "
    "Href TEXT NOT NULL UNIQUE, ETag TEXT NOT NULL, Karte TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS AbgleichKonflikte (ID INTEGER, Eigenschaft TEXT, Wert TEXT, "
    "Zeit TEXT)";

constexpr std::size_t Buendel = 500;
constexpr int MassenGrenze = 10;

// ---- SQLite ---------------------------------------------------------------------------------

struct DbFrei {
    void operator()(sqlite3* d) const noexcept { sqlite3_close_v2(d); }
};
struct StmtFrei {
    void operator()(sqlite3_stmt* s) const noexcept { sqlite3_finalize(s); }
};

class Buch {
  public:
    Buch(const std::string& datei, std::chrono::milliseconds geduld) : datei_(datei) {
        sqlite3* roh = nullptr;
        const int rc = sqlite3_open_v2(sqliteName(datei).c_str(), &roh,
                                       SQLITE_OPEN_READWRITE, nullptr);
        db_.reset(roh);
        if (rc != SQLITE_OK)
            fehler();
        sqlite3_busy_timeout(roh, static_cast<int>(geduld.count()));
        sqlite3_extended_result_codes(roh, 1);
        // The table must be there: a file that is no address book is not made into one.
        Anweisung probe(*this, "SELECT ID, Vorname, Nachname, Wohnort, Strasse, EMail, Datum "
                               "FROM Namen LIMIT 0");
        probe.schritt();
    }

    [[noreturn]] void fehler() const {
        throw BefehlsFehler("Das Adressbuch „" + datei_ + "“ kann nicht abgeglichen werden: " +
                            sqlite3_errmsg(db_.get()));
    }

    void ausfuehren(const char* sql) {
        if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fehler();
    }

    sqlite3* roh() { return db_.get(); }

    class Anweisung {
      public:
        Anweisung(Buch& b, const char* sql) : b_(b) {
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v2(b.roh(), sql, -1, &s, nullptr) != SQLITE_OK)
                b.fehler();
            s_.reset(s);
        }
        Anweisung& text(int i, const std::string& t) {
            sqlite3_bind_text(s_.get(), i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
            return *this;
        }
        Anweisung& zahl(int i, std::optional<sqlite3_int64> z) {
            if (z)
                sqlite3_bind_int64(s_.get(), i, *z);
            else
                sqlite3_bind_null(s_.get(), i);
            return *this;
        }
        // true while there is a row
        bool schritt() {
            const int rc = sqlite3_step(s_.get());
            if (rc == SQLITE_ROW)
                return true;
            if (rc != SQLITE_DONE)
                b_.fehler();
            return false;
        }
        void fertig() {
            schritt();
            sqlite3_reset(s_.get());
            sqlite3_clear_bindings(s_.get());
        }
        std::string spalte(int i) const {
            const auto* t = sqlite3_column_text(s_.get(), i);
            return t ? std::string(reinterpret_cast<const char*>(t),
                                   static_cast<std::size_t>(sqlite3_column_bytes(s_.get(), i)))
                     : std::string();
        }
        std::optional<sqlite3_int64> zahlSpalte(int i) const {
            if (sqlite3_column_type(s_.get(), i) == SQLITE_NULL)
                return std::nullopt;
            return sqlite3_column_int64(s_.get(), i);
        }

      private:
        Buch& b_;
        std::unique_ptr<sqlite3_stmt, StmtFrei> s_;
    };

  private:
    std::string datei_;
    std::unique_ptr<sqlite3, DbFrei> db_;
};

// Rolls back unless committed, so a failure half-way leaves the file as it was.
class Transaktion {
  public:
    explicit Transaktion(Buch& b) : b_(b) { b_.ausfuehren("BEGIN IMMEDIATE"); }
    ~Transaktion() {
        if (offen_)
            sqlite3_exec(b_.roh(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaktion(const Transaktion&) = delete;
    Transaktion& operator=(const Transaktion&) = delete;
    void commit() {
        b_.ausfuehren("COMMIT");
        offen_ = false;
    }

  private:
    Buch& b_;
    bool offen_ = true;
};

struct Zustand {
    std::string angegeben, url, benutzer, buch, token;
};

std::optional<Zustand> zustandLesen(Buch& b) {
    Buch::Anweisung a(b, "SELECT Angegeben, Url, Benutzer, Buch, Token FROM Abgleich");
    if (!a.schritt())
        return std::nullopt;
    return Zustand{a.spalte(0), a.spalte(1), a.spalte(2), a.spalte(3), a.spalte(4)};
}

std::string zufallsKennung() {
    std::random_device zufall;
    std::string s;
    const char* hex = "0123456789abcdef";
    for (int i = 0; i < 16; ++i)
        s += hex[zufall() % 16];
    return s;
}

struct Lokal {
    sqlite3_int64 id;
    Eintrag eintrag;
};

std::map<sqlite3_int64, Eintrag> lokaleEintraege(Buch& b) {
    std::map<sqlite3_int64, Eintrag> m;
    Buch::Anweisung a(b, "SELECT ID, Vorname, Nachname, Wohnort, Strasse, EMail, Datum FROM Namen "
                         "WHERE ID IS NOT NULL");
    while (a.schritt()) {
        Eintrag e{a.spalte(0), a.spalte(1), a.spalte(2), a.spalte(3),
                  a.spalte(4), a.spalte(5), a.spalte(6)};
        m.emplace(*a.zahlSpalte(0), std::move(e));
    }
    return m;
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

struct Feld {
    const char* name;
    std::string Eintrag::*wert;
};
constexpr std::array<Feld, 5> Felder{{{"Vorname", &Eintrag::vorname},
                                      {"Nachname", &Eintrag::nachname},
                                      {"Wohnort", &Eintrag::wohnort},
                                      {"Straße", &Eintrag::strasse},
                                      {"E-Mail", &Eintrag::email}}};

// Property by property against the last state both sides had: what one side changed is taken
// from it; what both changed differently goes to the newer change (REV against Datum; a card
// without REV loses), the other value is named and kept.
Eintrag zusammenfuehren(const std::optional<Eintrag>& basis, const Eintrag& lokal,
                        const KartenInhalt& server, const std::string& nummer,
                        std::vector<Konflikt>& konflikte) {
    Eintrag e = lokal;
    const auto lokalZeit = zeitAusDatum(lokal.datum);
    const auto serverZeit = zeitAusRev(server.rev);
    const bool serverNeuer = serverZeit && (!lokalZeit || *serverZeit > *lokalZeit);
    for (const Feld& f : Felder) {
        const std::string& l = lokal.*f.wert;
        const std::string& s = server.eintrag.*f.wert;
        if (l == s)
            continue;
        if (basis && l == (*basis).*f.wert) {
            e.*f.wert = s;
        } else if (basis && s == (*basis).*f.wert) {
            continue;
        } else {
            konflikte.push_back({nummer, nameVon(nummer, lokal), f.name, serverNeuer ? s : l,
                                 serverNeuer ? l : s, serverNeuer});
            if (serverNeuer)
                e.*f.wert = s;
        }
    }
    return e;
}

// ---- The plan -------------------------------------------------------------------------------

struct Gespeichert {
    std::string uid, href, etag, karte;
    std::optional<sqlite3_int64> id;
};

struct Holen {
    std::string etag, karte;
    KartenInhalt inhalt;
};

// What the final transaction writes.
struct Lokalaenderung {
    enum Art { Neu, Aendern, Loeschen } art;
    std::optional<sqlite3_int64> id;  // Neu: a number to take back, else a new one
    Eintrag vorher;                   // Aendern, Loeschen: the row as read
    Eintrag nachher;
    std::string uid;  // the state row that follows the entry
};

struct Zustandszeile {
    std::string uid, href, etag, karte;
    bool loeschen = false;
};

}  // namespace

Ergebnis abgleichen(const Auftrag& auftrag) {
    Ergebnis ergebnis;
    Buch buch(auftrag.datei, auftrag.geduld);
    buch.ausfuehren(Schema);
    std::optional<Zustand> zustand = zustandLesen(buch);

    try {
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
                throw BefehlsFehler("Das Adressbuch „" + auftrag.datei + "“ ist mit „" +
                                    zustand->url +
                                    "“ verbunden; mit --force wird es stattdessen mit „" +
                                    angegeben + "“ verbunden.");
            if (!zustand || (zustand->angegeben != angegeben && zustand->url != angegeben)) {
                Server s(benutzerAus(auftrag.url));
                const std::string url = ohneBenutzer(s.finden(auftrag.url));
                Transaktion t(buch);
                buch.ausfuehren("DELETE FROM Abgleich; DELETE FROM AbgleichKarten");
                Buch::Anweisung a(buch, "INSERT INTO Abgleich (Nr, Angegeben, Url, Benutzer, Buch) "
                                        "VALUES (1, ?, ?, ?, ?)");
                a.text(1, angegeben).text(2, url).text(3, s.benutzer()).text(4, zufallsKennung());
                a.fertig();
                t.commit();
                zustand = zustandLesen(buch);
            }
        }
        ergebnis.url = zustand->url;
        Server server(zustand->benutzer);
        const std::string sammlung = zustand->url;
        const std::string sammlungsPfad = pfad(sammlung);

        // ---- What the server has.
        bool vollstaendig = zustand->token.empty();
        Antwort liste = server.anfrage("REPORT", sammlung, syncAnfrage(zustand->token), {"Depth: 1"});
        if (liste.status == 403 && !vollstaendig && tokenAbgelehnt(liste.text)) {
            ergebnis.hinweise.push_back("Der Server kannte den Stand des letzten Abgleichs nicht "
                                        "mehr; alle Karten wurden verglichen.");
            vollstaendig = true;
            liste = server.anfrage("REPORT", sammlung, syncAnfrage(""), {"Depth: 1"});
        }
        if (liste.status != 207)
            throw NetzFehler(ohneBenutzer(sammlung) + ": Der Server lehnt den Abgleich ab (HTTP " +
                             std::to_string(liste.status) + ").");
        const Mehrfachstatus ms = mehrfachstatusLesen(liste.text);

        // ---- What the file has.
        std::map<std::string, Gespeichert> gespeichert;  // by href
        std::map<std::string, std::string> hrefVonUid;
        {
            Buch::Anweisung a(buch, "SELECT Uid, Href, ETag, Karte, ID FROM AbgleichKarten");
            while (a.schritt()) {
                Gespeichert g{a.spalte(0), a.spalte(1), a.spalte(2), a.spalte(3), a.zahlSpalte(4)};
                hrefVonUid[g.uid] = g.href;
                gespeichert.emplace(g.href, std::move(g));
            }
        }
        std::map<sqlite3_int64, Eintrag> lokal = lokaleEintraege(buch);
        std::set<sqlite3_int64> verbunden;
        for (const auto& [href, g] : gespeichert)
            if (g.id)
                verbunden.insert(*g.id);

        std::set<std::string> serverGeloescht;
        std::vector<std::string> zuHolen;
        std::set<std::string> gesehen;
        std::size_t serverAnzahl = 0;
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
            if (g == gespeichert.end() || g->second.etag != m.etag || m.etag.empty())
                zuHolen.push_back(m.href);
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

        std::size_t erledigt = 0;
        const std::size_t gesamt = zuHolen.size();
        auto melden = [&] {
            if (auftrag.fortschritt)
                auftrag.fortschritt(erledigt, gesamt);
        };

        std::map<std::string, Holen> geholt;  // by href
        auto holen = [&](const std::vector<std::string>& hrefs) {
            for (std::size_t i = 0; i < hrefs.size(); i += Buendel) {
                const std::vector<std::string> teil(
                    hrefs.begin() + static_cast<std::ptrdiff_t>(i),
                    hrefs.begin() + static_cast<std::ptrdiff_t>(std::min(hrefs.size(), i + Buendel)));
                const Antwort a = server.anfrage("REPORT", sammlung, multigetAnfrage(teil), {"Depth: 1"});
                if (a.status != 207)
                    throw NetzFehler(ohneBenutzer(sammlung) + ": Karten nicht lesbar (HTTP " +
                                     std::to_string(a.status) + ").");
                for (const Mitglied& m : mehrfachstatusLesen(a.text).mitglieder) {
                    if (m.status == 404 || m.karte.empty())
                        continue;
                    const std::string href = pfad(aufloesen(sammlung, m.href));
                    auto inhalt = karteLesen(m.karte);
                    if (!inhalt) {
                        ergebnis.hinweise.push_back("Die Karte „" + href +
                                                    "“ hat keinen Namen und bleibt nur auf dem "
                                                    "Server.");
                        continue;
                    }
                    geholt[href] = Holen{m.etag, m.karte, std::move(*inhalt)};
                }
                erledigt += teil.size();
                melden();
            }
        };
        holen(zuHolen);

        // ---- The plan: what changes where.
        std::vector<Lokalaenderung> lokalPlan;
        std::vector<Zustandszeile> zustandPlan;
        struct Senden {
            std::string href, uid, etag;  // etag empty: a new card
            std::optional<Eintrag> basis;
            std::string basisKarte;
            Eintrag eintrag;
            std::string nummer;
            bool loeschen = false;
            bool zurueck = false;
        };
        std::vector<Senden> sendePlan;
        int lokalLoeschungen = 0, serverLoeschungen = 0;
        std::map<std::string, sqlite3_int64> verknuepft;  // uid -> number, for the state

        auto basisVon = [](const Gespeichert& g) -> std::optional<Eintrag> {
            if (auto k = karteLesen(g.karte))
                return k->eintrag;
            return std::nullopt;
        };
        auto gleich = [](const Eintrag& a, const Eintrag& b) { return a.gleicherInhalt(b); };
        auto vomServer = [](const Holen& h) {
            Eintrag e = h.inhalt.eintrag;
            e.datum = datumAusRev(h.inhalt.rev);
            if (e.datum.empty())
                e.datum = zeitstempel(Systemuhr{}.jetzt());
            return e;
        };

        // A card the server changed or gave new, against the local entry it belongs to (if any).
        auto vergleichen = [&](const std::string& href, const Holen& h, const std::string& uid,
                               std::optional<sqlite3_int64> id, const std::optional<Eintrag>& basis,
                               const std::string& basisKarte) {
            if (id)
                verknuepft[uid] = *id;
            const auto l = id ? lokal.find(*id) : lokal.end();
            const bool serverGeaendert = !basis || !gleich(*basis, h.inhalt.eintrag);
            if (l == lokal.end()) {
                if (!id || serverGeaendert || !basis) {
                    // New on the server, or changed there while deleted here: it comes (back).
                    lokalPlan.push_back({Lokalaenderung::Neu, id, {}, vomServer(h), uid});
                    if (id)
                        ++ergebnis.zurueck;
                    zustandPlan.push_back({uid, href, h.etag, h.karte});
                } else {
                    // Deleted here, unchanged there.
                    sendePlan.push_back({href, uid, h.etag, basis, basisKarte, {}, "", true});
                    ++serverLoeschungen;
                }
                return;
            }
            const Eintrag& jetzt = l->second;
            const bool lokalGeaendert = !basis || !gleich(*basis, jetzt);
            if (!lokalGeaendert || gleich(jetzt, h.inhalt.eintrag)) {
                if (!gleich(jetzt, h.inhalt.eintrag))
                    lokalPlan.push_back({Lokalaenderung::Aendern, id, jetzt, vomServer(h), uid});
                zustandPlan.push_back({uid, href, h.etag, h.karte});
                return;
            }
            Eintrag neu = zusammenfuehren(basis, jetzt, h.inhalt, l->second.nummer, ergebnis.konflikte);
            if (!gleich(neu, jetzt)) {
                neu.datum = zeitstempel(Systemuhr{}.jetzt());
                lokalPlan.push_back({Lokalaenderung::Aendern, id, jetzt, neu, uid});
            }
            if (gleich(neu, h.inhalt.eintrag))
                zustandPlan.push_back({uid, href, h.etag, h.karte});
            else
                sendePlan.push_back({href, uid, h.etag, h.inhalt.eintrag, h.karte, neu, jetzt.nummer});
        };

        std::map<std::string, sqlite3_int64> ohneZustandNachInhalt;
        for (const auto& [id, e] : lokal)
            if (!verbunden.count(id))
                ohneZustandNachInhalt.emplace(e.vorname + '\x1f' + e.nachname + '\x1f' + e.wohnort +
                                                  '\x1f' + e.strasse + '\x1f' + e.email,
                                              id);
        const std::string eigeneUid = zustand->buch + "-";

        std::set<sqlite3_int64> erledigtLokal;
        for (const auto& [href, h] : geholt) {
            auto g = gespeichert.find(href);
            if (g == gespeichert.end()) {
                if (auto u = hrefVonUid.find(h.inhalt.uid); u != hrefVonUid.end())
                    g = gespeichert.find(u->second);
            }
            if (g != gespeichert.end()) {
                if (g->second.href != href)
                    zustandPlan.push_back({g->second.uid, g->second.href, "", "", true});
                vergleichen(href, h, g->second.uid, g->second.id, basisVon(g->second), g->second.karte);
                if (g->second.id)
                    erledigtLokal.insert(*g->second.id);
                continue;
            }
            // A card of ours whose sending was not recorded (the run before was stopped), or one
            // that another client made of the same person.
            std::optional<sqlite3_int64> id;
            if (h.inhalt.uid.rfind(eigeneUid, 0) == 0) {
                try {
                    const sqlite3_int64 n = std::stoll(h.inhalt.uid.substr(eigeneUid.size()));
                    if (lokal.count(n) && !verbunden.count(n))
                        id = n;
                } catch (const std::exception&) {
                }
            }
            const Eintrag& k = h.inhalt.eintrag;
            if (!id) {
                const auto n = ohneZustandNachInhalt.find(k.vorname + '\x1f' + k.nachname + '\x1f' +
                                                          k.wohnort + '\x1f' + k.strasse + '\x1f' +
                                                          k.email);
                if (n != ohneZustandNachInhalt.end() && !verbunden.count(n->second))
                    id = n->second;
            }
            const std::string uid = h.inhalt.uid.empty() ? href : h.inhalt.uid;
            if (id) {
                verbunden.insert(*id);
                erledigtLokal.insert(*id);
            }
            vergleichen(href, h, uid, id, std::nullopt, "");
        }

        for (const std::string& href : serverGeloescht) {
            const Gespeichert& g = gespeichert.at(href);
            const auto l = g.id ? lokal.find(*g.id) : lokal.end();
            if (g.id)
                erledigtLokal.insert(*g.id);
            if (l == lokal.end()) {
                zustandPlan.push_back({g.uid, href, "", "", true});
                continue;
            }
            const auto basis = basisVon(g);
            if (basis && gleich(*basis, l->second)) {
                lokalPlan.push_back({Lokalaenderung::Loeschen, g.id, l->second, {}, g.uid});
                ++lokalLoeschungen;
            } else {
                // Changed here, deleted there: the change wins and goes back to the server.
                Senden s{href, g.uid, "", basis, g.karte, l->second, l->second.nummer};
                s.zurueck = true;
                sendePlan.push_back(std::move(s));
                ++ergebnis.zurueck;
            }
        }

        // The server did not mention these: unchanged there.
        for (const auto& [href, g] : gespeichert) {
            if (geholt.count(href) || serverGeloescht.count(href) || (g.id && erledigtLokal.count(*g.id)))
                continue;
            const auto l = g.id ? lokal.find(*g.id) : lokal.end();
            const auto basis = basisVon(g);
            if (l == lokal.end()) {
                sendePlan.push_back({href, g.uid, g.etag, basis, g.karte, {}, "", true});
                ++serverLoeschungen;
            } else if (!basis || !gleich(*basis, l->second)) {
                sendePlan.push_back({href, g.uid, g.etag, basis, g.karte, l->second, l->second.nummer});
            }
        }
        for (const auto& [id, e] : lokal) {
            if (verbunden.count(id))
                continue;
            const std::string uid = eigeneUid + std::to_string(id);
            sendePlan.push_back({sammlungsPfad + uid + ".vcf", uid, "", std::nullopt, "", e, e.nummer});
        }

        // ---- Nothing is deleted when a side would lose most of its entries at once.
        auto zuViel = [](int n, std::size_t von) {
            return n > MassenGrenze && static_cast<std::size_t>(n) * 2 > von;
        };
        if (!auftrag.force && (zuViel(lokalLoeschungen, lokal.size()) ||
                               zuViel(serverLoeschungen, serverAnzahl)))
            throw BefehlsFehler(
                "Der Abgleich würde " + std::to_string(lokalLoeschungen) +
                " von " + std::to_string(lokal.size()) + " Einträgen im Adressbuch und " +
                std::to_string(serverLoeschungen) + " von " + std::to_string(serverAnzahl) +
                " Karten auf dem Server löschen; nichts wurde geändert. Ist das gewollt, "
                "bitte mit --force wiederholen.");

        // ---- Send. A card changed meanwhile (412) is fetched again and merged.
        erledigt = 0;
        const std::size_t sendeGesamt = sendePlan.size();
        for (Senden& s : sendePlan) {
            const std::string url = aufloesen(sammlung, s.href);
            for (int versuch = 0;; ++versuch) {
                Antwort a;
                std::string karte;
                if (s.loeschen) {
                    a = server.anfrage("DELETE", url, "", {"If-Match: " + s.etag});
                } else {
                    karte = karteBauen(s.basisKarte, s.basis.value_or(Eintrag{}), s.eintrag, s.uid);
                    a = server.anfrage("PUT", url, karte,
                                       {"Content-Type: text/vcard; charset=utf-8",
                                        s.etag.empty() ? "If-None-Match: *" : "If-Match: " + s.etag});
                }
                if (a.status >= 200 && a.status < 300) {
                    if (s.loeschen) {
                        ++ergebnis.serverGeloescht;
                        zustandPlan.push_back({s.uid, s.href, "", "", true});
                    } else {
                        if (!s.nummer.empty())
                            verknuepft[s.uid] = std::stoll(s.nummer);
                        ++(s.etag.empty() && !s.basis ? ergebnis.serverNeu : ergebnis.serverGeaendert);
                        zustandPlan.push_back({s.uid, s.href, a.etag, karte});
                    }
                    break;
                }
                if (s.loeschen && a.status == 404) {
                    zustandPlan.push_back({s.uid, s.href, "", "", true});
                    break;
                }
                if (a.status != 412 || versuch >= 3)
                    throw NetzFehler(ohneBenutzer(url) + ": Der Server lehnt die Änderung ab (HTTP " +
                                     std::to_string(a.status) + ").");
                // Changed on the server since it was listed: merge against the fresh card.
                geholt.clear();
                holen({pfad(url)});
                const auto h = geholt.find(pfad(url));
                if (h == geholt.end())
                    continue;  // gone meanwhile: a new card again
                const auto l = lokal.find(std::stoll(s.nummer.empty() ? "0" : s.nummer));
                if (s.loeschen || l == lokal.end()) {
                    // Deleted here, changed there: the change wins.
                    lokalPlan.push_back({Lokalaenderung::Neu, std::nullopt, {}, vomServer(h->second), s.uid});
                    zustandPlan.push_back({s.uid, s.href, h->second.etag, h->second.karte});
                    ++ergebnis.zurueck;
                    if (s.loeschen)
                        --serverLoeschungen;
                    break;
                }
                Eintrag neu = zusammenfuehren(s.basis, l->second, h->second.inhalt, l->second.nummer,
                                              ergebnis.konflikte);
                if (!gleich(neu, l->second)) {
                    neu.datum = zeitstempel(Systemuhr{}.jetzt());
                    lokalPlan.push_back({Lokalaenderung::Aendern, l->first, l->second, neu, s.uid});
                }
                if (gleich(neu, h->second.inhalt.eintrag)) {
                    zustandPlan.push_back({s.uid, s.href, h->second.etag, h->second.karte});
                    break;
                }
                s.etag = h->second.etag;
                s.basis = h->second.inhalt.eintrag;
                s.basisKarte = h->second.karte;
                s.eintrag = neu;
            }
            ++erledigt;
            if (auftrag.fortschritt)
                auftrag.fortschritt(erledigt, sendeGesamt);
        }

        // ---- Everything that changes in the file, in one transaction.
        Transaktion t(buch);
        Buch::Anweisung lesen(buch, "SELECT Vorname, Nachname, Wohnort, Strasse, EMail, Datum "
                                    "FROM Namen WHERE ID = ?");
        Buch::Anweisung einfuegen(buch, "INSERT INTO Namen (ID, Vorname, Nachname, Wohnort, Strasse, "
                                        "EMail, Datum) VALUES (?, ?, ?, ?, ?, ?, ?)");
        Buch::Anweisung aendern(buch, "UPDATE Namen SET Vorname = ?, Nachname = ?, Wohnort = ?, "
                                      "Strasse = ?, EMail = ?, Datum = ? WHERE ID = ?");
        Buch::Anweisung loeschen(buch, "DELETE FROM Namen WHERE ID = ?");
        Buch::Anweisung frei(buch, "SELECT 1 FROM Namen WHERE ID = ?");
        // A number is given once per file: past every number the window or a sync gave.
        sqlite3_int64 naechste = 1;
        {
            Buch::Anweisung gibt(buch, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
                                       "name = 'Nummernstand'");
            const bool nummernstand = gibt.schritt();
            Buch::Anweisung hoechste(
                buch, nummernstand
                          ? "SELECT max(coalesce((SELECT max(Hoechste) FROM Nummernstand), 0), "
                            "coalesce((SELECT max(ID) FROM Namen), 0), "
                            "coalesce((SELECT max(ID) FROM AbgleichKarten), 0))"
                          : "SELECT max(coalesce((SELECT max(ID) FROM Namen), 0), "
                            "coalesce((SELECT max(ID) FROM AbgleichKarten), 0))");
            if (hoechste.schritt())
                naechste = hoechste.zahlSpalte(0).value_or(0) + 1;
        }
        std::map<std::string, sqlite3_int64> idVonUid;
        std::set<std::string> uebersprungen;
        for (const Lokalaenderung& a : lokalPlan) {
            if (a.art != Lokalaenderung::Neu) {
                // Changed by the window or another program while the sync talked to the server:
                // left for the next sync, which sees the change.
                lesen.zahl(1, a.id);
                const bool da = lesen.schritt();
                const Eintrag jetzt = da ? Eintrag{a.vorher.nummer, lesen.spalte(0), lesen.spalte(1),
                                                   lesen.spalte(2), lesen.spalte(3), lesen.spalte(4),
                                                   lesen.spalte(5)}
                                         : Eintrag{};
                lesen.fertig();
                if (!da || !(jetzt == a.vorher)) {
                    uebersprungen.insert(a.uid);
                    continue;
                }
            }
            const Eintrag& e = a.nachher;
            switch (a.art) {
            case Lokalaenderung::Neu: {
                std::optional<sqlite3_int64> id = a.id;
                if (id) {
                    frei.zahl(1, id);
                    if (frei.schritt())
                        id.reset();
                    frei.fertig();
                }
                if (!id)
                    id = naechste++;
                einfuegen.zahl(1, id).text(2, e.vorname).text(3, e.nachname).text(4, e.wohnort)
                    .text(5, e.strasse).text(6, e.email).text(7, e.datum);
                einfuegen.fertig();
                idVonUid[a.uid] = sqlite3_last_insert_rowid(buch.roh());
                ++ergebnis.lokalNeu;
                break;
            }
            case Lokalaenderung::Aendern:
                aendern.text(1, e.vorname).text(2, e.nachname).text(3, e.wohnort).text(4, e.strasse)
                    .text(5, e.email).text(6, e.datum).zahl(7, a.id);
                aendern.fertig();
                idVonUid[a.uid] = *a.id;
                ++ergebnis.lokalGeaendert;
                break;
            case Lokalaenderung::Loeschen:
                loeschen.zahl(1, a.id);
                loeschen.fertig();
                ++ergebnis.lokalGeloescht;
                break;
            }
        }
        Buch::Anweisung zustandSchreiben(
            buch, "INSERT INTO AbgleichKarten (Uid, ID, Href, ETag, Karte) VALUES (?, ?, ?, ?, ?) "
                  "ON CONFLICT (Uid) DO UPDATE SET ID = coalesce(excluded.ID, ID), Href = excluded.Href, "
                  "ETag = excluded.ETag, Karte = excluded.Karte");
        Buch::Anweisung zustandLoeschen(buch, "DELETE FROM AbgleichKarten WHERE Uid = ? OR Href = ?");
        std::map<std::string, sqlite3_int64> idNachUidAlt;
        for (const auto& [href, g] : gespeichert)
            if (g.id)
                idNachUidAlt[g.uid] = *g.id;
        for (const Zustandszeile& z : zustandPlan) {
            if (z.loeschen) {
                zustandLoeschen.text(1, z.uid).text(2, z.href);
                zustandLoeschen.fertig();
                continue;
            }
            if (uebersprungen.count(z.uid))
                continue;
            std::optional<sqlite3_int64> id;
            if (auto i = idVonUid.find(z.uid); i != idVonUid.end())
                id = i->second;
            else if (auto v = verknuepft.find(z.uid); v != verknuepft.end())
                id = v->second;
            else if (auto j = idNachUidAlt.find(z.uid); j != idNachUidAlt.end())
                id = j->second;
            else if (z.uid.rfind(eigeneUid, 0) == 0)
                id = std::stoll(z.uid.substr(eigeneUid.size()));
            zustandSchreiben.text(1, z.uid).zahl(2, id).text(3, z.href).text(4, z.etag).text(5, z.karte);
            zustandSchreiben.fertig();
        }
        for (const Konflikt& k : ergebnis.konflikte) {
            Buch::Anweisung a(buch, "INSERT INTO AbgleichKonflikte (ID, Eigenschaft, Wert, Zeit) "
                                    "VALUES (?, ?, ?, ?)");
            a.zahl(1, std::stoll(k.nummer))
                .text(2, k.eigenschaft).text(3, k.anderer).text(4, zeitstempel(Systemuhr{}.jetzt()));
            a.fertig();
        }
        {
            Buch::Anweisung a(buch, "UPDATE Abgleich SET Token = ?");
            a.text(1, ms.token);
            a.fertig();
        }
        t.commit();
    } catch (const NetzFehler& f) {
        throw BefehlsFehler(std::string("Abgleich abgebrochen, im Adressbuch ist nichts geändert: ") +
                            f.what());
    }
    return ergebnis;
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
