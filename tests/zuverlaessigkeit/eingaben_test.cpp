// Awkward text in every field the user can type into: stored, shown and found exactly as typed,
// and the table changed only as the action intends.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "lauf.h"
#include "modell.h"

using namespace testhilfen;
using namespace zuv;

namespace {

struct Wert {
    const char* name;
    std::string text;
};

// Each piece is 11 characters in 16 bytes, so 200,000 bytes take 12,500 pieces or 137,500
// characters, enough to cut 100,000 from. The cut goes by characters and so never splits a letter.
std::string langerText() {
    // 100,000 characters, not bytes: multi-byte letters, quotes and wildcards among them.
    const std::string stueck = "äb'%_*\"ß\\ 😀";  // 11 characters
    std::string t;
    while (t.size() < 100000 * 2)
        t += stueck;
    return teil(t, 1, 100000);
}

// The long text has to stay last: the tests fetch it with back(), and the closing surname search
// leaves out the last entry.
const std::vector<Wert>& werte() {
    static const std::vector<Wert> w = {
        {"double quotes", "Der \"Alte\""},
        {"apostrophe", "O'Brien"},
        {"backslashes", "C:\\Pfad\\"},
        {"percent sign", "100%"},
        {"underscore", "a_b"},
        {"asterisks", "*Stern*"},
        {"umlauts and ß", "Äöü ß Straße"},
        {"emoji", "😀👍🏽"},
        {"right-to-left", "שלום עולם مرحبا"},
        {"SQL", "'); DROP TABLE Namen; --"},
        {"leading and trailing spaces", "  vorn und hinten  "},
        {"100,000 characters", langerText()},
    };
    return w;
}

const Feld Editierbar[] = {Feld::EditVorname, Feld::EditNachname, Feld::EditOrt, Feld::EditStrasse,
                           Feld::EditMail};

TEST(SchwierigeEingaben, EveryEditFieldStoresAndShowsTheTextExactly) {
    const std::string& lang = werte().back().text;
    // 9,090 whole pieces make 99,990 characters, so character 100,000 is the tenth of the next
    // piece, the space. Nothing may follow it.
    ASSERT_TRUE(teil(lang, 100000, 1) == " " && teil(lang, 100001).empty())
        << "the long text has 100,000 characters";
    const DreiZeilenBuch buch;
    const std::string& db = buch.datei;
    Programm p(db);
    p.starten();
    const std::string stempel = "07.02.2018 14:03:59";
    for (const Feld feld : Editierbar) {
        // The field's enum value doubles as its column in Zeile, so Feld and the table's columns
        // must keep the same order.
        const auto spalte = static_cast<std::size_t>(feld);
        for (const Wert& w : werte()) {
            SCOPED_TRACE(std::string(w.name) + " in field " + std::to_string(spalte));
            // Each round ends by deleting its own entry, so the table is back to these rows before
            // the next text is tried.
            const auto vorher = zeilen(db);

            p.tun(&TForm1::ButtonNeuClick);
            // Read right after the New button, since the row is looked up by this number in the
            // rest of the round.
            const std::string nummer = p.fenster.feld(Feld::EditNummer);
            for (const Feld f : Editierbar)
                p.tippen(f, f == feld ? w.text : "x");
            p.tun(&TForm1::ButtonHinzuClick);
            Zeile neu{nummer, "x", "x", "x", "x", "x", stempel};
            // The other fields hold "x", so text that slips into a neighbouring column shows up in
            // the comparison of whole rows.
            neu[spalte] = w.text;
            auto erwartet = vorher;
            erwartet.push_back(neu);
            // The full table is compared, not just the new row, so damage to the other entries is
            // caught too. The later steps need this row, hence ASSERT.
            ASSERT_EQ(zeilen(db), erwartet);

            const int zeile = p.zeileMitNummer(nummer);
            ASSERT_GE(zeile, 0);
            EXPECT_EQ(p.fenster.liste[static_cast<std::size_t>(zeile)],
                      nummer + " " + neu[2] + ", " + neu[1]);
            p.klicken(zeile);
            EXPECT_EQ(p.fenster.details(), std::vector<std::string>(neu.begin(), neu.end()));

            // Changing stores it exactly too, here with the text doubled.
            p.tippen(feld, w.text + w.text);
            p.tun(&TForm1::ButtonAendernClick);
            // The time stamp stays as it was because the test clock stands still between adding
            // and changing.
            erwartet.back()[spalte] = w.text + w.text;
            ASSERT_EQ(zeilen(db), erwartet);

            p.klicken(p.zeileMitNummer(nummer));
            p.loeschen(Knopf::Ja);
            // The question quotes column 2, the surname. With O'Brien typed there it reads
            // O'BrienO'Brien by now, as the change doubled it.
            EXPECT_EQ(p.fenster.fragen.back().text,
                      "Datensatz " + nummer + " (" + erwartet.back()[2] + ") löschen?");
            EXPECT_EQ(zeilen(db), vorher);
            ASSERT_TRUE(p.fenster.fehler.empty()) << p.fenster.fehler.front();
        }
    }
    EXPECT_EQ(integritaet(db), "ok");
}

// Each search takes the text as a pattern (* and % any run, _ any one character) and finds the
// rows that pattern matches; the field keeps the text, the table stays as it is. A pattern
// longer than SQLite's limit (50,000 bytes in this build) is reported, not cut.
TEST(SchwierigeEingaben, TheSearchFieldTakesTheTextAsTyped) {
    TempVerzeichnis dir;
    const std::string db = dir.datei("Adressen.db");
    std::vector<Zeile> alle;
    int nr = 0;
    for (const Wert& w : werte()) {
        ++nr;
        // The place gets a five-digit postcode and a space in front. The models below rely on
        // that: characters 1 to 5 are the postcode, and the town starts at character 7.
        alle.push_back({std::to_string(nr), w.text, w.text, "51234 " + w.text, w.text, w.text,
                        "07.02.2018 14:03:59"});
    }
    erzeugeDatenbank(db, Schema::IntegerPrimaryKey, alle);
    Programm p(db);
    p.starten();

    // Pairs a search button with a model of what it should find, worked out from the rows in
    // memory and not from the database.
    struct Suche {
        void (TForm1::*knopf)();
        std::function<bool(const std::string& muster, const Zeile& z)> trifft;
    };
    const Suche suchen[] = {
        {&TForm1::ButtonSucheNameClick, [](auto& m, auto& z) { return like(m, z[2]); }},
        {&TForm1::ButtonSucheOrtClick, [](auto& m, auto& z) { return like(m, teil(z[3], 7)); }},
        {&TForm1::ButtonSucheDatumClick,
         [](auto& m, auto& z) { return like(m, teil(z[6], 1, 10)); }},
        {&TForm1::ButtonPLZClick, [](auto& m, auto& z) { return like(m, teil(z[3], 1, 5)); }},
        {&TForm1::ButtonSuchenAlleClick,
         [](auto& m, auto& z) {
             // The search over everything covers surname, number, first name, place and time
             // stamp; street and mail are not part of it.
             return like(m, z[2]) || like(m, z[0]) || like(m, z[1]) || like(m, z[3]) ||
                    like(m, z[6]);
         }},
    };
    for (const Wert& w : werte()) {
        SCOPED_TRACE(w.name);
        std::string muster = w.text;
        // The model works with % alone, so *Stern* is looked up as %Stern%. The field itself still
        // gets the text as typed.
        std::replace(muster.begin(), muster.end(), '*', '%');
        for (const Suche& s : suchen) {
            // An error from the search before would otherwise count against this one.
            p.fenster.fehler.clear();
            p.tippen(Feld::EditSuchfeld, w.text);
            p.tun(s.knopf);
            EXPECT_EQ(p.fenster.feld(Feld::EditSuchfeld), w.text);
            // The limit is in bytes, not characters. The long text has 145,452 bytes and is the
            // one value that exceeds it.
            if (muster.size() > 50000) {
                EXPECT_EQ(p.fenster.fehler,
                          std::vector<std::string>{"SQLite3Connection1 : LIKE or GLOB pattern too "
                                                   "complex"});
                EXPECT_TRUE(p.fenster.liste.empty());
                continue;
            }
            ASSERT_TRUE(p.fenster.fehler.empty()) << p.fenster.fehler.front();
            std::vector<std::string> erwartet;
            for (const Zeile& z : alle)
                if (s.trifft(muster, z))
                    erwartet.push_back(z[0] + " " + z[2] + ", " + z[1]);
            // The order counts too: the expected lines are built in ascending number.
            EXPECT_EQ(p.fenster.liste, erwartet);
        }
    }
    // Each text at least finds its own row by surname.
    for (std::size_t i = 0; i + 1 < werte().size(); ++i) {
        // Rows were numbered from 1 in the order of werte(), so text i belongs to number i + 1.
        p.tippen(Feld::EditSuchfeld, werte()[i].text);
        p.tun(&TForm1::ButtonSucheNameClick);
        EXPECT_NE(p.zeileMitNummer(std::to_string(i + 1)), -1) << werte()[i].name;
    }
    EXPECT_EQ(zeilen(db), alle);
}

}  // namespace
