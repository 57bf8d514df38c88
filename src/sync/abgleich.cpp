#include "abgleich.h"

#include <set>

#include "anweisungen.h"
#include "ausfuehren.h"
#include "carddav.h"
#include "datenbankfehler.h"
#include "eigenetabellen.h"
#include "kontakte.h"
#include "lauf.h"
#include "sqlite3connection.h"
#include "uhr.h"
#include "vorbereitet.h"
#include "zustand.h"

namespace abgleich {

namespace {

std::string stempelJetzt() {
    return zeitstempel(Systemuhr{}.jetzt());
}

// What the server listed and sent, as the plan takes it.
class Serverlesen {
  public:
    Serverlesen(Server& server, Eingabe& e, Ergebnis& ergebnis, const Fortschritt& fortschritt)
        : server_(server), e_(e), ergebnis_(ergebnis), fortschritt_(fortschritt) {
        for (const Gespeichert& g : e_.gespeichert)
            etags_.emplace(g.href, g.etag);
    }

    // The listing since the token.
    std::string auflisten(const std::string& token) {
        // Where the book knows none of its cards yet, the listing brings them along: one answer
        // instead of a listing and then every card once more.
        const Liste l = server_.auflisten(token, etags_.empty(),
                                          [&](Serverkarte&& k) { mitglied(std::move(k)); });
        if (l.tokenAbgelehnt)
            ergebnis_.hinweise.push_back("Der Server kannte den Stand des letzten Abgleichs "
                                         "nicht mehr; alle Karten wurden verglichen.");
        ergebnis_.hinweise.insert(ergebnis_.hinweise.end(), kartenHinweise_.begin(),
                                  kartenHinweise_.end());
        kartenHinweise_.clear();
        abschliessen(l.vollstaendig);
        return l.token;
    }

    // Every card the listing named that is new or changed and did not bring along.
    void holen() {
        gesamt_ = erledigt_ + zuHolen_.size();
        if (erledigt_)
            melden();
        server_.holen(zuHolen_, [&](Serverkarte&& k) {
            aufnehmen(std::move(k));
            ++erledigt_;
            melden();
        });
        ergebnis_.hinweise.insert(ergebnis_.hinweise.end(), kartenHinweise_.begin(),
                                  kartenHinweise_.end());
    }

  private:
    void mitglied(Serverkarte&& k) {
        const auto g = etags_.find(k.href);
        if (k.status == 404) {
            if (g != etags_.end())
                e_.geloescht.insert(k.href);
            return;
        }
        gesehen_.insert(k.href);
        if (g != etags_.end() && g->second == k.etag && !k.etag.empty())
            return;
        if (k.text.empty()) {
            zuHolen_.push_back(std::move(k.href));
        } else {
            aufnehmen(std::move(k));
            ++erledigt_;
        }
    }
    void aufnehmen(Serverkarte&& k) {
        auto karte = karteLesen(k.text);
        if (!karte) {
            kartenHinweise_.push_back("Die Karte „" + k.href +
                                      "“ hat keinen Namen und bleibt nur auf dem Server.");
            return;
        }
        e_.geholt.push_back({std::move(k.href), std::move(k.etag), std::move(k.text),
                             std::move(*karte)});
    }
    // A complete listing names every card there is: one it leaves out is gone.
    void abschliessen(bool vollstaendig) {
        if (vollstaendig) {
            for (const auto& [href, etag] : etags_)
                if (!gesehen_.count(href))
                    e_.geloescht.insert(href);
            e_.serverAnzahl = gesehen_.size();
            return;
        }
        e_.serverAnzahl = etags_.size() - e_.geloescht.size();
        for (const std::string& href : gesehen_)
            e_.serverAnzahl += etags_.count(href) ? 0 : 1;
    }
    void melden() {
        if (fortschritt_)
            fortschritt_(erledigt_, gesamt_);
    }

    Server& server_;
    Eingabe& e_;
    Ergebnis& ergebnis_;
    const Fortschritt& fortschritt_;
    std::unordered_map<std::string, std::string> etags_;  // href -> ETag, as last synced
    std::set<std::string> gesehen_;
    std::vector<std::string> zuHolen_;
    std::vector<std::string> kartenHinweise_;
    std::size_t erledigt_ = 0, gesamt_ = 0;
};

// Every entry that is a card. Each has its UID before anything is sent, so that a card sent
// before the sync was stopped is known again by it.
std::vector<Lokal> lokalLesen(SQLite3Connection& db) {
    std::vector<Lokal> lokal;
    for (Karte& k : austausch::alleKarten(db)) {
        if (k.uid.empty() || k.eintrag.ohneInhalt())
            continue;  // a row with nothing in it is no card
        std::string nummer = k.eintrag.nummer;
        lokal.push_back({std::move(nummer), std::move(k)});
    }
    return lokal;
}

std::string zuVielMeldung(const Plan& p) {
    return "Der Abgleich würde " + std::to_string(p.lokalLoeschungen) + " von " +
           std::to_string(p.lokalAnzahl) + " Einträgen im Adressbuch und " +
           std::to_string(p.serverLoeschungen) + " von " + std::to_string(p.serverAnzahl) +
           " Karten auf dem Server löschen; nichts wurde geändert.";
}

// Which collection, as whom: the one the file is connected to, or the one found at the URL
// given, to which the file is then connected.
Zustand verbindungKlaeren(SQLite3Connection& db, const Abgleichauftrag& auftrag) {
    tabellenSichern(db);
    std::optional<Zustand> zustand = zustandLesen(db);
    if (auftrag.url.empty()) {
        if (!zustand)
            throw AbgleichFehler("Das Adressbuch „" + auftrag.datei +
                                     "“ ist mit keinem Server verbunden",
                                 AbgleichFehler::Grund::NichtVerbunden, {auftrag.datei, {}, {}});
        return *zustand;
    }
    Verbindung::adressePruefen(auftrag.url);
    const std::string angegeben = ohneBenutzer(auftrag.url);
    if (zustand && (zustand->angegeben == angegeben || zustand->url == angegeben))
        return *zustand;
    if (zustand && !auftrag.erzwingen)
        throw AbgleichFehler("Das Adressbuch „" + auftrag.datei + "“ ist mit „" + zustand->url +
                                 "“ verbunden, nicht mit „" + angegeben + "“.",
                             AbgleichFehler::Grund::AndersVerbunden,
                             {auftrag.datei, zustand->url, angegeben});
    CardDav suche({}, benutzerAus(auftrag.url));
    const std::string url = suche.finden(auftrag.url);
    verbinden(db, angegeben, url, suche.benutzer());
    return *zustandLesen(db);
}

void oeffnen(SQLite3Connection& db, const Abgleichauftrag& auftrag) {
    db.setDatabaseName(sqliteName(auftrag.datei));
    db.setCreateMissing(false);
    db.setBusyTimeout(auftrag.geduld);
    db.connect();
    // The table must be there: a file that is no address book is not made into one.
    Vorbereitet probe(db, Anweisungen::Probe.sql);
    probe.schritt();
}

}  // namespace

Ergebnis abgleichenMit(SQLite3Connection& db, Server& server, bool erzwingen,
                       const Fortschritt& fortschritt) {
    Ergebnis ergebnis;
    ergebnis.url = server.adresse();
    const std::optional<Zustand> zustand = zustandLesen(db);
    Eingabe e;
    e.gespeichert = gespeichertLesen(db);
    Serverlesen lesen(server, e, ergebnis, fortschritt);
    const std::string token = lesen.auflisten(zustand ? zustand->token : std::string());
    // The entries as they are once the server has said what changed there: a change saved
    // after this is seen when the changes are written, and left for the next sync.
    e.lokal = lokalLesen(db);
    Basiskarten basen(db);
    e.basisText = [&](const std::string& uid) { return basen.text(uid); };
    lesen.holen();
    e.jetzt = stempelJetzt();
    e.neueHref = [&](const std::string& uid) { return server.neueHref(uid); };
    UidGeber uids;
    e.neueUid = [&] { return std::string(uids.naechste()); };
    Plan plan = planen(std::move(e));
    if (!erzwingen && zuVielLoeschen(plan))
        throw AbgleichFehler(zuVielMeldung(plan), AbgleichFehler::Grund::ZuVielLoeschen);
    std::size_t gesendet = 0, gesichert = 0;
    const std::size_t gesamt = plan.senden.size();
    const std::string jetzt = stempelJetzt();
    sendenAusfuehren(
        server, plan, ergebnis, jetzt,
        [&] {
            konflikteSichern(db, plan, gesichert, jetzt);
            gesichert = plan.konflikte.size();
        },
        [&] {
            if (fortschritt)
                fortschritt(++gesendet, gesamt);
        });
    ergebnis.konflikte = plan.konflikte;
    ergebnis.zurueck += plan.zurueck;
    festschreiben(db, plan, token, jetzt, gesichert, ergebnis);
    return ergebnis;
}

Ergebnis abgleichen(const Abgleichauftrag& auftrag) {
    const std::string nichtAbgeglichen =
        "Das Adressbuch „" + auftrag.datei + "“ kann nicht abgeglichen werden: ";
    try {
        SQLite3Connection db;
        oeffnen(db, auftrag);
        const Zustand zustand = verbindungKlaeren(db, auftrag);
        CardDav server(zustand.url, zustand.benutzer);
        return abgleichenMit(db, server, auftrag.erzwingen, auftrag.fortschritt);
    } catch (const NetzFehler& f) {
        throw AbgleichFehler(
            std::string("Abgleich abgebrochen, im Adressbuch ist nichts geändert: ") + f.what());
    } catch (const DatenbankFehler& f) {
        throw AbgleichFehler(nichtAbgeglichen + f.what());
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
