/*
 * Carries out a finished plan in two stages: the changes go to the server first, then the entries,
 * the sync state and the new token are written to the file in one transaction. Each change the
 * server accepts appends a row to plan.zustand, which festschreiben stores later, so sending has
 * to come before it. A NetzFehler while sending therefore leaves the entries as they were. Cards
 * the server refuses with 412 are fetched again, reworked by nachholen and sent one by one.
 */
#include "ausfuehren.h"

#include <set>

#include "http.h"
#include "kontakte.h"
#include "sqlite3connection.h"
#include "sqltransaction.h"
#include "zustand.h"

namespace abgleich {

namespace {

// Tries after a refusal before the sync gives up on a card that keeps changing.
constexpr int Versuche = 3;

Aenderung aenderungFuer(const Senden& s) {
    // A Senden without a karte is a deletion and goes out with an empty text.
    return {s.href, s.etag, s.karte ? s.text : std::string()};
}

// True when the change is done with, false when the server's card changed meanwhile.
bool beantwortet(const Server& server, const Senden& s, const Rueckmeldung& r, Plan& plan,
                 Ergebnis& ergebnis) {
    if (r.status >= 200 && r.status < 300) {
        if (!s.karte) {
            ++ergebnis.serverGeloescht;
            plan.zustand.push_back({s.uid, s.href, "", "", true});
        } else {
            ++(s.neu ? ergebnis.serverNeu : ergebnis.serverGeaendert);
            // Keeps the ETag from the answer, not the one sent, because the next listing is
            // compared with it.
            plan.zustand.push_back({s.uid, s.href, r.etag, s.text});
        }
        return true;
    }
    // The card is already gone, so the deletion is settled but not counted as one made by this
    // sync.
    if (!s.karte && r.status == 404) {
        plan.zustand.push_back({s.uid, s.href, "", "", true});
        return true;
    }
    // Only 412 leads to another try; any other refusal, even a 404 for a changed card, ends the
    // whole sync.
    if (r.status != 412)
        throw NetzFehler(server.adresse(s.href) + ": Der Server lehnt die Änderung ab (HTTP " +
                         std::to_string(r.status) + ").");
    return false;
}

// Empty when the server does not deliver the card, and also when karteLesen finds no usable card
// in its text.
std::optional<Geholt> nochmalHolen(Server& server, const std::string& href) {
    std::optional<Geholt> g;
    server.holen({href}, [&](Serverkarte&& k) {
        if (k.href != href)
            return;
        if (auto karte = karteLesen(k.text))
            g = Geholt{std::move(k.href), std::move(k.etag), std::move(k.text), std::move(*karte)};
    });
    return g;
}

// Whether the entry is as it was when the plan was made.
bool unveraendert(const std::optional<Karte>& jetzt, const std::optional<Karte>& vorher) {
    // Both missing counts as unchanged: a card new from the server has no entry before or now.
    if (!jetzt || !vorher)
        return !jetzt && !vorher;
    return jetzt->uid == vorher->uid && jetzt->eintrag == vorher->eintrag &&
           jetzt->zeilentext() == vorher->zeilentext();
}

}  // namespace

void sendenAusfuehren(Server& server, Plan& plan, Ergebnis& ergebnis, const std::string& jetzt,
                      const std::function<void()>& vorDemSenden,
                      const std::function<void()>& gesendet) {
    std::vector<Aenderung> aenderungen;
    aenderungen.reserve(plan.senden.size());
    for (const Senden& s : plan.senden)
        aenderungen.push_back(aenderungFuer(s));
    std::vector<std::size_t> nochmal;
    vorDemSenden();
    // Index i fits both lists because aenderungen was built in the order of plan.senden. A 412 is
    // only noted here, yet still counts as progress.
    server.senden(aenderungen, [&](std::size_t i, Rueckmeldung r) {
        if (!beantwortet(server, plan.senden[i], r, plan, ergebnis))
            nochmal.push_back(i);
        gesendet();
    });
    aenderungen.clear();
    for (const std::size_t i : nochmal) {
        Senden& s = plan.senden[i];
        for (int versuch = 0; nachholen(s, nochmalHolen(server, s.href), jetzt, plan);
             ++versuch) {
            // With Versuche = 3, rounds 0, 1 and 2 send again; if nachholen still wants to send in
            // round 3, the sync gives up.
            if (versuch >= Versuche)
                throw NetzFehler(server.adresse(s.href) + ": Die Karte ändert sich auf dem Server laufend (HTTP 412).");
            bool fertig = false;
            // Called before each resend too, so that conflicts added to the plan since the last
            // call can be stored first.
            vorDemSenden();
            server.senden({aenderungFuer(s)}, [&](std::size_t, Rueckmeldung r) {
                fertig = beantwortet(server, s, r, plan, ergebnis);
            });
            if (fertig)
                break;
        }
    }
}

namespace {

// Applies the local changes; gives back the UIDs left for the next sync.
std::set<std::string> lokalAnwenden(austausch::Kontaktsitzung& kontakte, const Plan& plan,
                                    Ergebnis& ergebnis) {
    std::set<std::string> uebersprungen, geprueft;
    for (const Uidwechsel& w : plan.uidwechsel) {
        // Looked up by number, since the entry does not carry the new UID yet.
        if (!unveraendert(kontakte.karteMitNummer(w.nummer), w.vorher) ||
            !kontakte.uidUebernehmen(w.nummer, w.uid, "")) {
            uebersprungen.insert(w.uid);
            continue;
        }
        // The entry now has another UID than in its earlier copy, so comparing it again below
        // could wrongly report a change.
        geprueft.insert(w.uid);
    }
    for (const Lokalaenderung& a : plan.lokal) {
        if (uebersprungen.count(a.uid))
            continue;
        // Changed by the window or another program while the sync talked to the server: left
        // for the next sync, which sees the change.
        if (!geprueft.count(a.uid) && !unveraendert(kontakte.karteMitUid(a.uid), a.vorher)) {
            uebersprungen.insert(a.uid);
            continue;
        }
        if (a.loeschen) {
            kontakte.kontaktLoeschen(a.uid);
            ++ergebnis.lokalGeloescht;
        } else if (kontakte.karteAnwenden(a.karte, a.karte.eintrag.datum).was ==
                   austausch::Anwendung::Hinzugefuegt) {
            ++ergebnis.lokalNeu;
        } else if (a.vorher) {
            ++ergebnis.lokalGeaendert;
        }
    }
    return uebersprungen;
}

}  // namespace

// Commits on its own, so the conflicts stay recorded even if sending fails afterwards. Entries
// before ab are already stored: with three conflicts, ab = 2 leaves one to write and ab = 3 none.
void konflikteSichern(SQLite3Connection& db, const Plan& plan, std::size_t ab,
                      const std::string& jetzt) {
    if (ab >= plan.konflikte.size())
        return;
    SQLTransaction t(db);
    t.startWriting();
    Zustandsschreiber(db).konflikteMerken(plan.konflikte, ab, jetzt);
    t.commit();
}

void festschreiben(SQLite3Connection& db, const Plan& plan, const std::string& token,
                   const std::string& jetzt, std::size_t konflikteAb, Ergebnis& ergebnis) {
    SQLTransaction t(db);
    t.startWriting();
    std::set<std::string> uebersprungen;
    {
        austausch::Kontaktsitzung kontakte(db);
        uebersprungen = lokalAnwenden(kontakte, plan, ergebnis);
    }
    Zustandsschreiber zustand(db);
    // A skipped UID keeps its old state, so the next sync still sees the difference; deletion rows
    // are written regardless.
    for (const Zustandszeile& z : plan.zustand)
        if (z.loeschen || !uebersprungen.count(z.uid))
            zustand.schreiben(z);
    zustand.konflikteMerken(plan.konflikte, konflikteAb, jetzt);
    // The token dates from the listing before sending, so the next listing may name cards sent
    // here; their stored ETags show them as known.
    zustand.tokenSetzen(token);
    t.commit();
}

}  // namespace abgleich
