// The planning step's decisions, tried on generated books without network or SQL: every kind
// of change on either side, several entries at once, each checked against what it must lead to.

#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <cstdlib>
#include <map>

#include "karte.h"
#include "plan.h"
#include "vcard.h"

namespace {

// How many generated cases each property tries, unless RC_PARAMS says otherwise.
const bool faelleGesetzt = [] { return setenv("RC_PARAMS", "max_success=3000", 0) == 0; }();

using abgleich::Eingabe;
using abgleich::Karte;
using abgleich::Plan;

// Each case says what happened to one entry since the last sync. aufbauen() turns it into input
// for the planner, and pruefen() holds the action it must lead to, so a new case needs a branch in
// both.
enum class Fall {
    Unveraendert,
    LokalGeaendert,
    ServerGeaendert,
    BeideVerschieden,  // different properties, and each side a further line of its own
    BeideGleich,       // the same property to different values
    BeideDasselbe,     // the same property to the same value
    LokalGeloescht,
    ServerGeloescht,
    LokalGeloeschtServerGeaendert,
    ServerGeloeschtLokalGeaendert,
    BeideGeloescht,
    NeuLokal,
    NeuServer,
};
// The generator casts 0 to Faelle - 1 to Fall, so this must equal the number of enumerators; a
// case added without raising it would never be drawn.
constexpr int Faelle = 13;

const Spalte Felder[] = {Spalte::Vorname, Spalte::Nachname, Spalte::Wohnort, Spalte::Strasse,
                         Spalte::EMail};

struct Eintragsfall {
    Fall fall;
    int feld, anderesFeld;  // into Felder; the other one is never the same
};

// The index goes into the properties so that entries can be told apart. The remainder keeps the
// number before the place at five digits: entry 12 gets "10002 Ort".
austausch::Eintrag basisEintrag(std::size_t i) {
    austausch::Eintrag e;
    e.vorname = "V" + std::to_string(i);
    e.nachname = "N" + std::to_string(i);
    e.wohnort = "1000" + std::to_string(i % 10) + " Ort";
    e.strasse = "Weg " + std::to_string(i);
    e.email = "p" + std::to_string(i) + "@example.org";
    return e;
}

Karte karte(austausch::Eintrag e, const std::string& uid, std::string zeilen = {},
            const std::string& datum = "01.01.2027 10:00:00") {
    e.datum = datum;
    Karte k(e, uid, std::move(zeilen));
    // Read back as a server holds it: the same card with its REV.
    return austausch::karteLesen(austausch::karteSchreiben(k));
}

// The planner consumes eingabe by move; the other members stay behind, so that pruefen() can still
// look up which case each UID stood for.
struct Aufbau {
    Eingabe eingabe;
    std::map<std::string, Eintragsfall> faelle;  // by UID
    std::map<std::string, austausch::Eintrag> lokal, server;  // what each side says now
    std::map<std::string, std::string> basen;                // the cards last synced
};

Aufbau aufbauen(const std::vector<Eintragsfall>& faelle) {
    Aufbau a;
    Eingabe& e = a.eingabe;
    int neue = 0;
    // A counter instead of random identities: "neu-1", "neu-2" and so on, so that a case gives the
    // same plan each time it is run.
    e.neueUid = [neue]() mutable { return "neu-" + std::to_string(++neue); };
    e.neueHref = [](const std::string& uid) { return "/buch/" + uid + ".vcf"; };
    e.jetzt = "02.01.2027 12:00:00";
    for (std::size_t i = 0; i < faelle.size(); ++i) {
        const Eintragsfall& f = faelle[i];
        const std::string uid = "u" + std::to_string(i), href = "/buch/" + uid + ".vcf";
        a.faelle[uid] = f;
        const austausch::Eintrag b = basisEintrag(i);
        austausch::Eintrag l = b, s = b;
        // The offset is 1 to 4 because anderesFeld is 0 to 3, so modulo 5 it never comes back to
        // feld: feld 3 with anderesFeld 2 gives index 1.
        const Spalte feld = Felder[f.feld], anderes = Felder[(f.feld + 1 + f.anderesFeld) % 5];
        std::string lokalZeilen, serverZeilen;
        // The defaults describe an unchanged entry: on both sides, known from the last sync and
        // not reported by the server. Each case below sets only what differs from that.
        bool lokalDa = true, serverDa = true, gespeichert = true, serverMeldet = false;
        switch (f.fall) {
        case Fall::Unveraendert: break;
        case Fall::LokalGeaendert: l[feld] = "lokal"; break;
        case Fall::ServerGeaendert: s[feld] = "server"; serverMeldet = true; break;
        case Fall::BeideVerschieden:
            l[feld] = "lokal";
            s[anderes] = "server";
            lokalZeilen = "NOTE:von hier\r\n";
            serverZeilen = "TEL:+49 30 1\r\n";
            serverMeldet = true;
            break;
        case Fall::BeideGleich: l[feld] = "lokal"; s[feld] = "server"; serverMeldet = true; break;
        case Fall::BeideDasselbe: l[feld] = s[feld] = "beide"; serverMeldet = true; break;
        case Fall::LokalGeloescht: lokalDa = false; break;
        case Fall::ServerGeloescht: serverDa = false; break;
        case Fall::LokalGeloeschtServerGeaendert:
            lokalDa = false;
            s[feld] = "server";
            serverMeldet = true;
            break;
        case Fall::ServerGeloeschtLokalGeaendert: serverDa = false; l[feld] = "lokal"; break;
        case Fall::BeideGeloescht: lokalDa = serverDa = false; break;
        case Fall::NeuLokal: gespeichert = serverDa = false; break;
        case Fall::NeuServer: gespeichert = lokalDa = false; serverMeldet = true; break;
        }
        const std::string basisText = austausch::karteSchreiben(karte(b, uid));
        if (gespeichert) {
            // The kept ETag is "1" and a fetched card carries "2", so a reported card differs from
            // the state last synced.
            e.gespeichert.push_back({uid, href, "\"1\""});
            a.basen[uid] = basisText;
        }
        if (lokalDa) {
            // The N line is built from l after the case has changed it, so the kept text and the
            // columns agree even where the changed property is a name. Without further lines the
            // text stays empty.
            Karte k(l, uid, lokalZeilen.empty() ? std::string() : "N:" + l.nachname + ";" +
                                                                      l.vorname + ";;;\r\n" +
                                                                      lokalZeilen);
            // Number i + 1 belongs to UID "u" + i. pruefen() relies on this to find an entry's
            // conflicts, which carry the number and not the UID.
            k.eintrag.nummer = std::to_string(i + 1);
            k.eintrag.datum = "01.01.2027 11:00:00";
            e.lokal.push_back({k.eintrag.nummer, std::move(k)});
            a.lokal[uid] = l;
        }
        if (serverDa) {
            a.server[uid] = s;
            ++e.serverAnzahl;
            if (serverMeldet) {
                // Half an hour later than the local stamp of 11:00, which is what lets the
                // server's value win in BeideGleich.
                Karte k = karte(s, uid, serverZeilen, "01.01.2027 11:30:00");
                std::string text = austausch::karteSchreiben(k);
                e.geholt.push_back({href, "\"2\"", std::move(text), std::move(k)});
            }
        } else if (gespeichert) {
            // Only a card known from the last sync can be reported as deleted. A new local entry
            // is missing on the server too, but has to be sent and not removed.
            e.geloescht.insert(href);
        }
    }
    // The lambda holds its own copy of the cards, as it goes with eingabe into the planner and
    // away from this struct. at() throws if the plan asks for the base of an entry that was never
    // synced.
    e.basisText = [basen = a.basen](const std::string& uid) { return basen.at(uid); };
    return a;
}

// What the plan does with one entry.
struct Handlung {
    int senden = 0, sendenLoeschen = 0, lokal = 0, lokalLoeschen = 0, konflikte = 0;
    // These point into the plan's own lists, so the plan must outlive the map. With several
    // actions for one entry the last is kept, and the counts give the surplus away.
    const abgleich::Senden* gesendet = nullptr;
    const abgleich::Lokalaenderung* geaendert = nullptr;
};

std::map<std::string, Handlung> handlungen(const Plan& p) {
    std::map<std::string, Handlung> h;
    for (const abgleich::Senden& s : p.senden) {
        Handlung& x = h[s.uid];
        // A Senden without a card is a deletion on the server; the conditional picks the counter
        // that is then raised.
        ++(s.karte ? x.senden : x.sendenLoeschen);
        x.gesendet = &s;
    }
    for (const abgleich::Lokalaenderung& l : p.lokal) {
        Handlung& x = h[l.uid];
        ++(l.loeschen ? x.lokalLoeschen : x.lokal);
        x.geaendert = &l;
    }
    return h;
}

bool hatZeile(const Karte& k, std::string_view zeile) {
    for (const auto z : k.weitere())
        if (z == zeile)
            return true;
    return false;
}

void pruefen(const Aufbau& a, const Plan& p) {
    const auto h = handlungen(p);
    std::map<std::string, int> konflikte;
    for (const auto& k : p.konflikte)
        ++konflikte[k.nummer];
    int zurueck = 0;
    for (const auto& [uid, f] : a.faelle) {
        const auto it = h.find(uid);
        // An entry the plan does not mention gets counts of zero, which is just what the cases
        // without work expect.
        const Handlung x = it == h.end() ? Handlung{} : it->second;
        // Whatever the case, an entry gets at most one action per side; two writes to the same
        // card would work against each other.
        RC_ASSERT(x.senden + x.sendenLoeschen <= 1);
        RC_ASSERT(x.lokal + x.lokalLoeschen <= 1);
        const Spalte feld = Felder[f.feld], anderes = Felder[(f.feld + 1 + f.anderesFeld) % 5];
        const bool neu = f.fall == Fall::NeuServer;
        // Turns the UID back into the entry's number: u4 gives "5". A card new on the server has
        // no local number, so it is looked up under the empty one. A number without conflicts
        // yields 0.
        const int konflikt = konflikte[neu ? "" : std::to_string(std::stoi(uid.substr(1)) + 1)];
        switch (f.fall) {
        case Fall::Unveraendert:
        case Fall::BeideDasselbe:
        case Fall::BeideGeloescht:
            RC_ASSERT(x.senden + x.sendenLoeschen + x.lokal + x.lokalLoeschen == 0);
            break;
        case Fall::LokalGeaendert:
            RC_ASSERT(x.senden == 1 && x.lokal + x.lokalLoeschen == 0);
            RC_ASSERT(x.gesendet->karte->eintrag[feld] == "lokal");
            break;
        case Fall::ServerGeaendert:
            RC_ASSERT(x.lokal == 1 && x.senden + x.sendenLoeschen == 0);
            RC_ASSERT(x.geaendert->karte.eintrag[feld] == "server");
            break;
        case Fall::BeideVerschieden:
            RC_ASSERT(x.lokal == 1 && x.senden == 1);
            // Both sides must receive the full merge, so the card for the book and the card for
            // the server are held to the same conditions.
            for (const Karte* k : {&x.geaendert->karte, &*x.gesendet->karte}) {
                RC_ASSERT(k->eintrag[feld] == "lokal");
                RC_ASSERT(k->eintrag[anderes] == "server");
                RC_ASSERT(hatZeile(*k, "NOTE:von hier") && hatZeile(*k, "TEL:+49 30 1"));
            }
            RC_ASSERT(konflikt == 0);
            break;
        case Fall::BeideGleich: {
            RC_ASSERT(konflikt == 1);
            // The server's change is newer here: it is kept, the entry takes it.
            RC_ASSERT(x.lokal == 1 && x.senden == 0);
            RC_ASSERT(x.geaendert->karte.eintrag[feld] == "server");
            break;
        }
        case Fall::LokalGeloescht:
            RC_ASSERT(x.sendenLoeschen == 1 && x.lokal + x.lokalLoeschen == 0);
            break;
        case Fall::ServerGeloescht:
            RC_ASSERT(x.lokalLoeschen == 1 && x.senden + x.sendenLoeschen == 0);
            break;
        // A change beats a deletion, whichever side deleted: the entry comes back with the changed
        // value and counts towards zurueck. The next case is the mirror image.
        case Fall::LokalGeloeschtServerGeaendert:
            RC_ASSERT(x.lokal == 1 && x.sendenLoeschen == 0);
            RC_ASSERT(x.geaendert->karte.eintrag[feld] == "server");
            ++zurueck;
            break;
        case Fall::ServerGeloeschtLokalGeaendert:
            RC_ASSERT(x.senden == 1 && x.lokalLoeschen == 0);
            RC_ASSERT(x.gesendet->karte->eintrag[feld] == "lokal");
            ++zurueck;
            break;
        case Fall::NeuLokal:
            // There is no earlier version on the server to refer to, so the card goes out marked
            // as new and without an ETag.
            RC_ASSERT(x.senden == 1 && x.gesendet->neu && x.gesendet->etag.empty());
            break;
        case Fall::NeuServer:
            RC_ASSERT(x.lokal == 1 && x.senden + x.sendenLoeschen == 0);
            break;
        }
    }
    RC_ASSERT(p.zurueck == zurueck);
}

// A failing case is printed as its shrunk list of these.
[[maybe_unused]] std::ostream& operator<<(std::ostream& o, const Eintragsfall& f) {
    return o << "{Fall " << static_cast<int>(f.fall) << ", Feld " << f.feld << "/"
             << f.anderesFeld << "}";
}

rc::Gen<Eintragsfall> eintragsfall() {
    return rc::gen::build<Eintragsfall>(
        rc::gen::set(&Eintragsfall::fall, rc::gen::cast<Fall>(rc::gen::inRange(0, Faelle))),
        rc::gen::set(&Eintragsfall::feld, rc::gen::inRange(0, 5)),
        rc::gen::set(&Eintragsfall::anderesFeld, rc::gen::inRange(0, 4)));
}

}  // namespace

RC_GTEST_PROP(Planung, JedeArtVonAenderungFuehrtZuIhrerHandlung, ()) {
    // Up to 12 entries. Since any mix of cases can be drawn, even a book of this size with every
    // entry deleted must not trip zuVielLoeschen() at the end.
    const auto anzahl = *rc::gen::inRange<std::size_t>(0, 13);
    const auto faelle = *rc::gen::container<std::vector<Eintragsfall>>(anzahl, eintragsfall());
    Aufbau a = aufbauen(faelle);
    const Plan p = abgleich::planen(std::move(a.eingabe));
    pruefen(a, p);
    // Nothing is deleted unasked where a side would lose most of its cards.
    RC_ASSERT(!abgleich::zuVielLoeschen(p));
}

RC_GTEST_PROP(Planung, OhneAenderungNichtsZuTun, ()) {
    std::vector<Eintragsfall> faelle(*rc::gen::inRange<std::size_t>(0, 20),
                                     {Fall::Unveraendert, 0, 0});
    Aufbau a = aufbauen(faelle);
    const Plan p = abgleich::planen(std::move(a.eingabe));
    // zustand is included: an unchanged book must not even cause its sync state to be written
    // again.
    RC_ASSERT(p.senden.empty() && p.lokal.empty() && p.konflikte.empty() && p.zustand.empty());
}

TEST(Planung, VieleLoeschungenWerdenNichtUngefragtGespiegelt) {
    std::vector<Eintragsfall> faelle(20, {Fall::Unveraendert, 0, 0});
    // 12 of 20 entries gone from the server would empty most of the book. Further down all 20 are
    // deleted locally, which tests the same limit for deletions sent to the server.
    for (int i = 0; i < 12; ++i)
        faelle[static_cast<std::size_t>(i)].fall = Fall::ServerGeloescht;
    Aufbau a = aufbauen(faelle);
    EXPECT_TRUE(abgleich::zuVielLoeschen(abgleich::planen(std::move(a.eingabe))));
    faelle.assign(20, {Fall::LokalGeloescht, 0, 0});
    // Built anew because the planner has taken the old input by move.
    a = aufbauen(faelle);
    EXPECT_TRUE(abgleich::zuVielLoeschen(abgleich::planen(std::move(a.eingabe))));
}

// A card the card carries (2.1 AGENT) changed on both sides: the merge keeps each whole, so the
// merged card can still be read.
TEST(Zusammenfuehren, EineKarteInDerKarteBleibtGanz) {
    auto mitVertretung = [](const std::string& name) {
        return abgleich::karteLesen("BEGIN:VCARD\r\nVERSION:2.1\r\nN:Berg;Anna\r\nAGENT:\r\n"
                                    "BEGIN:VCARD\r\nFN:" + name + "\r\nEND:VCARD\r\nEND:VCARD\r\n");
    };
    auto lokal = mitVertretung("Eva"), server = mitVertretung("Udo");
    ASSERT_TRUE(lokal && server);
    lokal->uid = "u";
    std::vector<abgleich::Konflikt> konflikte;
    // No base is given, so nothing tells which side changed what, and the merge has to keep the
    // inner card of both.
    const Karte neu = abgleich::zusammenfuehren(std::nullopt, *lokal, *server, "1",
                                                "02.01.2027 10:00:00", konflikte);
    const std::string text = austausch::karteSchreiben(neu);
    const auto wieder = abgleich::karteLesen(text);
    ASSERT_TRUE(wieder) << text;
    // Writing and reading back must give the same card. If the BEGIN and END lines of the inner
    // cards were merged as single lines, equal ones could fall together and the nesting would
    // break.
    EXPECT_TRUE(wieder->gleich(neu)) << text;
    // Searched as one unbroken piece of text, so an inner card whose lines were mixed with the
    // other's would not be found.
    EXPECT_NE(text.find("BEGIN:VCARD\r\nFN:Eva\r\nEND:VCARD\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("BEGIN:VCARD\r\nFN:Udo\r\nEND:VCARD\r\n"), std::string::npos) << text;
}
