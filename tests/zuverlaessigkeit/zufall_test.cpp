// Random user actions run through the program over a real file and through the model; after
// every step list, selection, fields, "Hinzufügen", counts, flags, errors and the file's rows
// must agree. A failure names the seed and step; replay one seed with
//   ADRESSEN_SEED=<seed> [ADRESSEN_SCHRITTE=<n>] zuverlaessigkeit_test
//   --gtest_filter='ZufallsFolgen*'

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <sstream>

#include "fehlerschutz.h"
#include "lauf.h"
#include "modell.h"

using namespace testhilfen;
using namespace zuv;

namespace {

// Checks the program by differential testing: each test calls viele, which plays a series of
// seeded runs through lauf. A run builds one set of start rows, gives it to a real database file
// and to the model, and then applies the same drawn action to both. After each step vergleichen
// collects the differences, and the first step with one ends the run and the series. An action
// must therefore reach program and model with the same arguments before the comparison. The
// counters in Statistik are taken from the model and summed over the seeds of one test.
constexpr int Seeds = 30;
// Steps per seed unless ADRESSEN_SCHRITTE says otherwise. 30 seeds of 150 steps make 4500 steps
// per kind of table, and the minimum counts at the end of viele are measured against that total.
constexpr int Schritte = 150;

// All randomness of a run comes from this one generator, so a seed stands for a sequence of draws.
// One draw more or less anywhere shifts everything after it, and a seed noted earlier then names
// another run. The standard leaves the algorithm of uniform_int_distribution open, so another
// library may also play a seed differently.
class Zufall {
  public:
    explicit Zufall(std::uint64_t seed) : rng_(seed) {}

    // Both ends are included, and von must not exceed bis.
    int zahl(int von, int bis) { return std::uniform_int_distribution<int>(von, bis)(rng_); }
    // Draws 1 to 100, so 0 is never true and 100 is always true.
    bool chance(int prozent) { return zahl(1, 100) <= prozent; }
    // Needs a list that is not empty, because the upper index would otherwise be -1. The result
    // refers into v: callers that pass a temporary list must copy the element within the same
    // statement.
    template <typename T>
    const T& eins(const std::vector<T>& v) {
        return v[static_cast<std::size_t>(zahl(0, static_cast<int>(v.size()) - 1))];
    }

    // Text from pieces that matter: wildcards, quotes, case, umlauts, other scripts.
    std::string text(int maxTeile = 6) {
        static const std::vector<std::string> teile = {
            "a",  "b", "e", "r", "B", "E", "R", "S", "Sch",  "ber", "Ber",
            "ä",  "Ä", "ö", "Ö", "ü", "ß", "é", "😀", "שלום", "'",   "\"",
            "\\", "%", "_", "*", " ", "1", "5", "0", ".",    ",",
        };
        // The number of pieces is drawn once and may be 0, which gives an empty text. Pieces are
        // appended whole, so the result is valid UTF-8.
        std::string t;
        for (int i = zahl(0, maxTeile); i > 0; --i)
            t += eins(teile);
        return t;
    }
    std::string nachname() {
        // Several names differ only in case or in a trailing blank, and one is empty, so sorting
        // and searching meet near-equal values often.
        static const std::vector<std::string> namen = {
            "Berg", "berg",  "BERG", "Bergmann", "Müller", "Möller", "Öz",
            "öz",   "Adler", "",     "O'Brien",  "Zander", "Berg ",  "Schmidt"};
        return chance(70) ? eins(namen) : text();
    }
    std::string wohnort() {
        static const std::vector<std::string> orte = {"Köln",    "Berlin",   "bergheim", "BERN",
                                                      "München", "Öhringen", ""};
        if (chance(25))
            return text();
        // A five-digit number cut to its first two to five digits, mostly a blank, then the town:
        // 50667 cut to three digits gives "506 Köln".
        return std::to_string(zahl(10000, 99999)).substr(0, static_cast<std::size_t>(zahl(2, 5))) +
               (chance(80) ? " " : "") + eins(orte);
    }
    std::string datum() {
        char b[32];
        // Days stop at 28, so the date exists in every month. The text has 19 characters, which
        // fits the buffer with room to spare.
        std::snprintf(b, sizeof b, "%02d.%02d.%04d %02d:%02d:%02d", zahl(1, 28), zahl(1, 12),
                      zahl(2017, 2020), zahl(0, 23), zahl(0, 59), zahl(0, 59));
        return b;
    }
    // A search text: often a piece of a value that is there, with or without wildcards.
    std::string muster(const std::vector<Werte>& zeilen) {
        static const std::vector<std::string> feste = {
            "*", "", "%", "_", "*.02.*", "51*", "Ber*", "*er*", "b_rg", "*'*", "ö*"};
        // Of ten equally likely values, 0 gives a free text, 1 and 2 a fixed pattern, and 3 to 9 a
        // piece of an existing value. Without rows 3 to 9 fall back to the fixed patterns too.
        const int art = zahl(0, 9);
        if (art < 3 || zeilen.empty())
            return art == 0 ? text(3) : eins(feste);
        const Werte& w = eins(zeilen);
        // Columns in table order: number, first name, surname, town and date. Street (4) and mail
        // (5) are not used as a source.
        std::string wert = w[static_cast<std::size_t>(eins(std::vector<int>{0, 1, 2, 3, 6}))];
        // The length counts bytes, not characters, so the cut can fall inside an umlaut. At least
        // one byte is kept here, but the trimming below may still empty the text.
        if (!wert.empty() && chance(60))
            wert = wert.substr(0, static_cast<std::size_t>(zahl(1, static_cast<int>(wert.size()))));
        // Cut inside a character leaves it as the program would get it: fine for both sides,
        // but keep the pattern valid UTF-8 so the model can read it.
        while (!wert.empty() && (static_cast<unsigned char>(wert.back()) & 0xC0) == 0x80)
            wert.pop_back();
        // The loop before removed trailing continuation bytes, this one removes the lead byte they
        // belonged to. A complete last character goes as well if it is not ASCII: "Kö" becomes
        // "K", while "Köl" stays.
        while (!wert.empty() && static_cast<unsigned char>(wert.back()) >= 0xC0)
            wert.pop_back();
        // Only the bytes a to z change, so multi-byte characters stay intact: "Köln" becomes
        // "KöLN".
        if (chance(30))
            for (char& c : wert)
                if (c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 32);
        // The two stars are drawn independently, so about 28 in 100 patterns get neither. An empty
        // piece can become "*" or "**".
        return (chance(30) ? "*" : "") + wert + (chance(60) ? "*" : "");
    }

  private:
    std::mt19937_64 rng_;
};

// What the steps actually did, so a generator that stopped reaching the interesting paths
// shows up as a failure rather than as a quiet pass.
struct Statistik {
    long hinzugefuegt = 0, geaendert = 0, geloescht = 0, fehler = 0, treffer = 0, leer = 0;
};

// Where program and model differ, as text; empty when they agree.
std::string vergleichen(const Programm& p, const Modell& m, const std::string& db) {
    // Each check adds its line instead of returning, so one failure report shows everything that
    // went wrong in that step.
    std::ostringstream d;
    const auto& f = p.fenster;
    if (f.liste != m.liste)
        d << "list differs (" << f.liste.size() << " vs " << m.liste.size() << " lines)\n";
    if (f.auswahl != m.auswahl)
        d << "selection " << f.auswahl << " vs " << m.auswahl << "\n";
    // The index is the numeric value of Feld. The last one, 7, is the search field.
    for (std::size_t i = 0; i < 8; ++i)
        if (f.felder[i] != m.felder[i])
            d << "field " << i << ": \"" << f.felder[i] << "\" vs \"" << m.felder[i] << "\"\n";
    if (f.hinzuSichtbar != m.hinzu)
        d << "Hinzufügen visible " << f.hinzuSichtbar << " vs " << m.hinzu << "\n";
    if (f.labelZeit != m.labelZeit)
        d << "LabelZeit " << f.labelZeit << " vs " << m.labelZeit << "\n";
    // The whole history since the start is compared, but only the last message is printed. The two
    // printed texts can be equal when the difference lies further back; the same holds for the
    // errors.
    if (f.nachrichten != m.nachrichten)
        d << "messages differ: " << (f.nachrichten.empty() ? "" : f.nachrichten.back()) << " vs "
          << (m.nachrichten.empty() ? "" : m.nachrichten.back()) << "\n";
    if (f.fehler != m.fehler)
        d << "errors differ: " << (f.fehler.empty() ? "" : f.fehler.back()) << " vs "
          << (m.fehler.empty() ? "" : m.fehler.back()) << "\n";
    std::vector<std::string> fragen;
    for (const auto& q : f.fragen)
        fragen.push_back(q.text);
    if (fragen != m.fragen)
        d << "questions differ\n";
    if (p.form->zeilenzahl() != m.zeilenzahl || p.form->anzahlDatensaetze() != m.anzahl)
        d << "counts " << p.form->zeilenzahl() << "/" << p.form->anzahlDatensaetze() << " vs "
          << m.zeilenzahl << "/" << m.anzahl << "\n";
    if (p.form->sortAufsteigend() != m.sortAuf || p.form->sortNachNummer() != m.sortNum ||
        p.form->erstenAuswaehlen() != m.erst)
        d << "flags differ\n";
    const auto& puffer = p.form->zeilenpuffer();
    // The sizes are compared first, so the loop does not ask the cache for a row it lacks.
    bool pufferGleich = puffer.zeilen() == m.puffer.size();
    for (std::size_t i = 0; pufferGleich && i < m.puffer.size(); ++i)
        for (Spalte s : AlleSpalten)
            pufferGleich = pufferGleich && puffer.wert(i, s) == m.puffer[i][s];
    if (!pufferGleich)
        d << "row cache differs\n";
    // Between actions the program holds no lock: another process can take the file to itself.
    Fremdverbindung andere(db);
    // The ROLLBACK in the same call gives the file back at once; a lock left here would disturb
    // the reads below and the next action.
    if (const std::string f = andere.ausfuehren("BEGIN EXCLUSIVE; ROLLBACK"); !f.empty())
        d << "the file is held between actions: " << f << "\n";
    // Read from the file by path and not through the program, so a change that the program shows
    // but has not committed is found here.
    std::vector<Werte> datei;
    for (const auto& z : zeilen(db))
        datei.push_back(z);
    if (datei != m.zeilen())
        d << "file rows differ (" << datei.size() << " vs " << m.zeilen().size() << ")\n";
    return d.str();
}

// One seeded run; returns the number of steps done, stops at the first difference.
int lauf(bool mitSchluessel, std::uint64_t seed, int schritte, Statistik& st) {
    Zufall z(seed);
    std::vector<Werte> start;
    const int n = z.zahl(0, 8);
    for (int i = 1; i <= n; ++i) {
        std::string id = std::to_string(i);
        // The draw happens only for the untyped table, so the same seed plays a different run for
        // each kind of table. The replacements can repeat a number already in use, such as "5",
        // which a primary key would refuse.
        if (!mitSchluessel && z.chance(30))
            id = z.eins(std::vector<std::string>{"10", "9", "007", "A7", "", "5", "x y"});
        start.push_back({id, z.text(3), z.nachname(), z.wohnort(), z.text(), z.text(), z.datum()});
    }
    TempVerzeichnis dir;
    const std::string db = dir.datei("Adressen.db");
    std::vector<Zeile> zeilenStart(start.begin(), start.end());
    // Three rows get 2, 4 and 6. Both lists must be changed, since the file is filled from
    // zeilenStart and the model from start.
    if (mitSchluessel) {
        // Numbers with gaps, so the proposal is not the row count.
        for (std::size_t i = 0; i < zeilenStart.size(); ++i)
            zeilenStart[i][0] = start[i][0] = std::to_string((i + 1) * 2);
    }
    erzeugeDatenbank(db, mitSchluessel ? Schema::IntegerPrimaryKey : Schema::OhneTypen,
                     zeilenStart);

    Programm p(db);
    Modell m(mitSchluessel, start);
    p.starten();
    // There is no comparison right after the start, so a difference in the first display is
    // reported as step 1.
    m.formCreate();

    std::vector<std::string> protokoll{"start with " + std::to_string(n) + " rows"};
    for (int schritt = 1; schritt <= schritte; ++schritt) {
        std::ostringstream was;
        // A copy, because the action below changes the model's table and the counters need the
        // state before it.
        const auto tabelleVorher = m.zeilen();
        const std::size_t fehlerVorher = m.fehler.size();
        bool suche = false;
        // The limits below rise, so the width of each range is its percentage. With an empty list
        // the 10 percent for clicks fall through to "↓", which then gets 16.
        const int wahl = z.zahl(0, 99);
        const int zeilen = static_cast<int>(m.liste.size());
        if (wahl < 10 && zeilen > 0) {
            const int i = z.zahl(0, zeilen - 1);
            was << "click " << i;
            p.klicken(i);
            m.klicken(i);
        } else if (wahl < 16) {
            was << "↓";
            p.tun(&TForm1::ButtonVorClick);
            m.vor();
        } else if (wahl < 22) {
            was << "↑";
            p.tun(&TForm1::ButtonZurueckClick);
            m.zurueck();
        } else if (wahl < 25) {
            was << "Z -> A";
            p.tun(&TForm1::ButtonZAClick);
            m.za();
        } else if (wahl < 28) {
            was << "A -> Z";
            p.tun(&TForm1::ButtonAZClick);
            m.az();
        } else if (wahl < 31) {
            was << "1 ... ∞";
            p.tun(&TForm1::ButtonNummerClick);
            m.nummer();
        } else if (wahl < 38) {
            was << "Neuer Eintrag";
            p.tun(&TForm1::ButtonNeuClick);
            m.neu();
        } else if (wahl < 52) {
            // Typing into one of the fields the user can edit.
            static const Feld editierbar[] = {Feld::EditVorname, Feld::EditNachname,
                                              Feld::EditOrt,     Feld::EditStrasse,
                                              Feld::EditMail,    Feld::EditDatumEintrag};
            const Feld feld = editierbar[z.zahl(0, 5)];
            const std::string t = feld == Feld::EditNachname ? z.nachname()
                                  : feld == Feld::EditOrt    ? z.wohnort()
                                                             : z.text();
            was << "type \"" << t << "\" into field " << static_cast<int>(feld);
            p.tippen(feld, t);
            // The model has no call for typing, its field is set directly.
            m.felder[static_cast<std::size_t>(feld)] = t;
        } else if (wahl < 62) {
            // The button can only be pressed while it is shown.
            was << "Hinzufügen" << (m.hinzu ? "" : " (hidden)");
            // While the button is hidden the step does nothing, yet it counts and is compared.
            if (m.hinzu) {
                p.tun(&TForm1::ButtonHinzuClick);
                m.hinzufuegen();
            }
        } else if (wahl < 68) {
            was << "Eintrag ändern";
            p.tun(&TForm1::ButtonAendernClick);
            m.aendern();
        } else if (wahl < 74) {
            const Knopf antwort =
                z.eins(std::vector<Knopf>{Knopf::Ja, Knopf::Nein, Knopf::Abbrechen});
            was << "Löschen, answer " << static_cast<int>(antwort);
            p.loeschen(antwort);
            // The model knows only yes or not yes, so the program must treat Nein and Abbrechen
            // alike.
            m.loeschen(antwort == Knopf::Ja);
        } else if (wahl < 92) {
            // Patterns come from the rows last listed, or from the whole table when the list is
            // empty, so that searches can find something again after one without hits.
            const std::string t = z.muster(m.puffer.empty() ? m.zeilen() : m.puffer);
            const int art = z.zahl(0, 5);
            was << "search " << art << " for \"" << t << "\"";
            p.tippen(Feld::EditSuchfeld, t);
            m.felder[7] = t;
            suche = true;
            switch (art) {
                case 0:
                    p.tun(&TForm1::ButtonSucheNameClick);
                    m.suchen(Modell::Suche::Name);
                    break;
                case 1:
                    p.tun(&TForm1::ButtonSucheOrtClick);
                    m.suchen(Modell::Suche::Ort);
                    break;
                case 2:
                    p.tun(&TForm1::ButtonSucheDatumClick);
                    m.suchen(Modell::Suche::Datum);
                    break;
                case 3:
                    p.tun(&TForm1::ButtonPLZClick);
                    m.suchen(Modell::Suche::PLZ);
                    break;
                case 4:
                    p.tun(&TForm1::ButtonSuchenAlleClick);
                    m.suchen(Modell::Suche::Alle);
                    break;
                default:
                    // The key handler takes the key as argument, so it is called through
                    // abgesichert here. Enter must do the same as the button for all columns,
                    // which makes that search two of the six kinds.
                    abgesichert(p.fenster, [&] { p.form->EditSuchfeldKeyPress(U'\r'); });
                    m.suchen(Modell::Suche::Alle);
                    was << " with Enter";
            }
        } else if (wahl < 95) {
            was << "key 'a' in the search field";
            // The model gets no call: the comparison thus demands that a key other than Enter
            // changes nothing.
            abgesichert(p.fenster, [&] { p.form->EditSuchfeldKeyPress(U'a'); });
        } else {
            // The clock moves on, across days and months, and the timer ticks.
            Zeitpunkt t{z.zahl(2017, 2020), z.zahl(1, 12), z.zahl(1, 28),
                        z.zahl(0, 23),      z.zahl(0, 59), z.zahl(0, 59)};
            was << "clock " << t.tag << "." << t.monat << ". " << t.stunde << ":" << t.minute;
            // Both clocks must be set before the timer ticks, or the time label and the dates of
            // later entries would differ. The new time is drawn independently of the old one and
            // may lie before it.
            p.uhr.zeit = t;
            m.uhr = t;
            p.tun(&TForm1::Timer1Timer);
            m.timer();
        }
        protokoll.push_back(was.str());
        const auto tabelle = m.zeilen();
        // Each comparison adds 0 or 1. A table that grows counts as added, one that shrinks as
        // deleted, and one of equal size with other content as changed; saving an entry with
        // identical values counts as nothing.
        st.hinzugefuegt += tabelle.size() > tabelleVorher.size();
        st.geloescht += tabelle.size() < tabelleVorher.size();
        st.geaendert += tabelle.size() == tabelleVorher.size() && tabelle != tabelleVorher;
        st.fehler += m.fehler.size() > fehlerVorher;
        if (suche)
            ++(m.zeilenzahl > 0 ? st.treffer : st.leer);
        const std::string unterschied = vergleichen(p, m, db);
        if (!unterschied.empty()) {
            std::string letzte;
            // Shows at most the last 12 entries: with 20 it starts at index 8, with 5 at 0. The
            // test of the size keeps the unsigned subtraction from wrapping.
            for (std::size_t i = protokoll.size() > 12 ? protokoll.size() - 12 : 0;
                 i < protokoll.size(); ++i)
                letzte += "  " + protokoll[i] + "\n";
            // ADD_FAILURE does not leave the function, unlike the fatal macros, which need a void
            // function. So lauf can still return its step count.
            ADD_FAILURE() << (mitSchluessel ? "INTEGER PRIMARY KEY" : "untyped") << " table, seed "
                          << seed << ", step " << schritt << ": " << was.str() << "\n"
                          << unterschied << "last steps:\n"
                          << letzte;
            // Once the two sides differ, later differences would mostly be consequences of this
            // one.
            return schritt;
        }
    }
    return schritte;
}

void viele(bool mitSchluessel) {
    const char* seed = std::getenv("ADRESSEN_SEED");
    const char* anzahl = std::getenv("ADRESSEN_SCHRITTE");
    // A value that is not a number reads as 0, and the run then does no steps.
    const int schritte = anzahl ? std::atoi(anzahl) : Schritte;
    const auto anfang = std::chrono::steady_clock::now();
    Statistik st;
    long gesamt = 0;
    if (seed) {
        gesamt = lauf(mitSchluessel, std::strtoull(seed, nullptr, 10), schritte, st);
    } else {
        // Stops after the first seed that fails, so the report holds one seed to replay.
        for (std::uint64_t s = 1; s <= Seeds && !::testing::Test::HasFailure(); ++s)
            gesamt += lauf(mitSchluessel, s, schritte, st);
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - anfang)
                        .count();
    std::printf(
        "%ld random steps in %lld ms: %ld added, %ld changed, %ld deleted, %ld errors, "
        "%ld searches with hits, %ld without\n",
        gesamt, static_cast<long long>(ms), st.hinzugefuegt, st.geaendert, st.geloescht, st.fehler,
        st.treffer, st.leer);
    ::testing::Test::RecordProperty("steps", static_cast<int>(gesamt));
    // The minimums hold for the full series only: one seed with 150 steps could not reach 200
    // searches with hits. Setting ADRESSEN_SCHRITTE alone does not lift them, so 30 seeds of 5
    // steps would fail here.
    if (!seed && !::testing::Test::HasFailure()) {
        EXPECT_GT(st.hinzugefuegt, 50);
        EXPECT_GT(st.geaendert, 100);
        EXPECT_GT(st.geloescht, 40);
        EXPECT_GT(st.treffer, 200);
        EXPECT_GT(st.leer, 100);
        EXPECT_GT(st.fehler, 0) << "no change of an entry that is gone";
    }
}

// Start numbers are unique and even, stored under a primary key.
TEST(ZufallsFolgen, IntegerPrimaryKeyTable) {
    viele(true);
}

// Start numbers may be repeated, empty or not numeric, so this run covers entries that share a
// number.
TEST(ZufallsFolgen, UntypedTable) {
    viele(false);
}

}  // namespace
