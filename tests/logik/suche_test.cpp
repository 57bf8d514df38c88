/*
 * Drives a form's search buttons against a real database file and checks what the window shows
 * afterwards. A test first fills the file, then starts the program over it, puts a pattern into
 * the search field and calls a button's handler; the listed numbers, the selection, the detail
 * fields and the form's counters are then compared with the expected entries. The tests on Suche
 * run once per table schema, while the letter test brings its own rows and a single schema. The
 * pattern has to be in the field before the click, because the handlers take no argument.
 */
#include <gtest/gtest.h>

#include "logik.h"

using namespace logik;

namespace {

// Places are "<postcode> <place>", dates "DD.MM.YYYY hh:nn:ss"; entry 6 was stamped with a
// full stop as time separator, entry 7 has a short Wohnort, entry 8 no Wohnort and no date.
const std::vector<Zeile> Fixture = {
    {"1", "Anna", "Berg", "50667 Köln", "Domweg 1", "anna@example.de", "07.02.2018 14:03:59"},
    {"2", "Bert", "BERG", "10115 Berlin", "Linden 2", "bert@example.de", "15.03.2017 08:00:00"},
    {"3", "Carl", "Bergmann", "51105 Köln", "Rheinweg 3", "carl@example.de", "01.02.2016 09:00:00"},
    {"4", "Dora", "Schmidt", "16321 Bernau", "Ring 4", "dora@example.de", "20.05.2018 10:00:00"},
    {"5", "Emil", "Schulz", "51373 Leverkusen", "Feld 5", "emil@example.de", "28.02.2018 11:11:11"},
    {"6", "Ömer", "Özdemir", "80331 berg", "Isartor 6", "oe@example.de", "03.04.2018 12.02.00"},
    {"7", "Fritz", "Müller", "89 Ulm", "Münsterplatz 7", "fritz@example.de", "10.10.2010 10:10:10"},
    {"8", "Jens", "Schäfer", "", "Domweg 8", "jens@example.de", ""},
};

// gtest builds a new object of this class for each test and each schema, so neither a click count
// nor a search result carries over from one test to the next.
class Suche : public ::testing::TestWithParam<Schema>, public Programm {
  protected:
    void SetUp() override {
        testhilfen::erzeugeDatenbank(datei, GetParam(), Fixture);
        // Rows in Fixture are strings and cannot express a missing value, so entry 8 gets its NULL
        // here. That is why "*" in the date search finds only 1 to 7, while "*" in the place
        // search still finds 8 by its empty Wohnort.
        testhilfen::sql(datei, "UPDATE Namen SET Datum = NULL WHERE ID = '8'");
        // Comes last because the tests expect the finished rows in the list at once: the Enter
        // test counts eight without reloading.
        starte();
        // Stands in for the window's button: it counts the click and passes it on to the form. A
        // handler called directly on the form bypasses the counter, which is how the Enter test
        // can tell that the key went through the button.
        fenster.beiSuchenAlle = [this] {
            ++suchenAlleKlicks;
            form->ButtonSuchenAlleClick();
        };
    }
    int suchenAlleKlicks = 0;
};

INSTANTIATE_TEST_SUITE_P(BeideSchemata, Suche,
                         ::testing::Values(Schema::IntegerPrimaryKey, Schema::OhneTypen),
                         [](const auto& info) {
                             // gtest accepts only unique names of letters, digits and underscores
                             // here, so the schema is spelled out instead of printed.
                             return info.param == Schema::IntegerPrimaryKey ? "IntegerPrimaryKey"
                                                                            : "OhneTypen";
                         });

using Nummern = std::vector<std::string>;

constexpr auto Name = &TForm1::ButtonSucheNameClick;
constexpr auto Ort = &TForm1::ButtonSucheOrtClick;
constexpr auto Datum = &TForm1::ButtonSucheDatumClick;
constexpr auto PLZ = &TForm1::ButtonPLZClick;
constexpr auto Alle = &TForm1::ButtonSuchenAlleClick;

TEST_P(Suche, EachSearchListsTheMatchingEntriesInTheDatabaseOrder) {
    struct Fall {
        const char* knopf;
        void (TForm1::*suche)();
        const char* muster;
        Nummern treffer;
    };
    // A pattern has to cover the whole value: "5066" misses "50667", and "" finds only empty
    // values, hence 7 and 8 for the place. "*.02.*" shows the difference between two buttons: the
    // date search ignores the time and finds 1, 3 and 5, while the search over everything also
    // meets "12.02.00" in entry 6.
    const Fall faelle[] = {
        {"Name", Name, "Sch*", {"4", "5", "8"}},
        {"Name", Name, "Berg", {"1", "2"}},  // any A-Z case, but not Bergmann
        {"Name", Name, "b_rg", {"1", "2"}},
        {"Name", Name, "ö*", {"6"}},  // umlauts too in either case
        {"Name", Name, "Ö*", {"6"}},
        {"Name", Name, "%", {"1", "2", "3", "4", "5", "6", "7", "8"}},
        {"Name", Name, "", {}},
        {"Name", Name, "Xyz*", {}},
        {"Ort", Ort, "Ber*", {"2", "4", "6"}},
        {"Ort", Ort, "Köln", {"1", "3"}},
        {"Ort", Ort, "Ulm", {}},  // "89 Ulm" has no place part from character 7 on
        {"Ort", Ort, "", {"7", "8"}},
        {"Ort", Ort, "*", {"1", "2", "3", "4", "5", "6", "7", "8"}},
        {"Datum", Datum, "*.02.*", {"1", "3", "5"}},  // only the first ten characters count
        {"Datum", Datum, "*", {"1", "2", "3", "4", "5", "6", "7"}},
        {"PLZ", PLZ, "51*", {"3", "5"}},
        {"PLZ", PLZ, "89*", {"7"}},
        {"PLZ", PLZ, "5066", {}},
        {"Alle", Alle, "*", {"1", "2", "3", "4", "5", "6", "7", "8"}},
        {"Alle", Alle, "*berg*", {"1", "2", "3", "6"}},
        {"Alle", Alle, "8", {"8"}},  // the number compared as its decimal text
        {"Alle", Alle, "*.02.*", {"1", "3", "5", "6"}},
        {"Alle", Alle, "*@example.de", {}},  // EMail is not searched
        {"Alle", Alle, "Domweg*", {}},       // nor Strasse
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(std::string(f.knopf) + " \"" + f.muster + "\"");
        // Brings back all eight entries, since the previous case left only its own matches in the
        // list.
        form->ButtonNummerClick();
        ASSERT_EQ(fenster.liste.size(), 8u);
        const int anzahlVorher = form->anzahlDatensaetze();
        // Puts values into the fields that belong to no listed entry. A search without matches
        // must leave them alone, and one with matches must replace them with the first match.
        fenster.setzeDetails(Vorher);
        fenster.hinzuSichtbar = true;
        fenster.feld(Feld::EditSuchfeld) = f.muster;

        (form.get()->*f.suche)();

        EXPECT_EQ(fenster.nummern(), f.treffer);
        EXPECT_EQ(form->zeilenzahl(), static_cast<int>(f.treffer.size()));
        EXPECT_EQ(form->zeilenpuffer().zeilen(), f.treffer.size());
        // Only the search over everything changes the total; the three narrower searches and the
        // postcode search keep the number read before the click, even when they list fewer rows.
        EXPECT_EQ(form->anzahlDatensaetze(),
                  f.suche == Alle ? static_cast<int>(f.treffer.size()) : anzahlVorher);
        EXPECT_EQ(fenster.text(Feld::EditSuchfeld), f.muster);
        EXPECT_TRUE(fenster.hinzuSichtbar);
        EXPECT_TRUE(form->sortAufsteigend());
        EXPECT_FALSE(form->sortNachNummer());
        EXPECT_FALSE(form->erstenAuswaehlen());
        if (!f.treffer.empty()) {
            EXPECT_EQ(fenster.auswahl, 0);
            // Works because Fixture is numbered from 1 without gaps: the first match "4" leads to
            // index 3, Dora Schmidt.
            const Zeile& erster = Fixture[std::stoul(f.treffer[0]) - 1];
            EXPECT_EQ(fenster.details(), alsFelder(erster));
        } else {
            EXPECT_EQ(fenster.auswahl, -1);
            EXPECT_EQ(fenster.details(), alsFelder(Vorher));
            // Stepping through an empty list must neither select a row nor touch the fields.
            form->ButtonVorClick();
            form->ButtonZurueckClick();
            EXPECT_EQ(fenster.auswahl, -1);
            EXPECT_EQ(fenster.details(), alsFelder(Vorher));
        }
    }
    EXPECT_TRUE(fenster.fehler.empty());
    EXPECT_EQ(suchenAlleKlicks, 0);
}

TEST_P(Suche, EnterInTheSearchFieldClicksAllesDurchsuchenAndOtherKeysDoNothing) {
    fenster.feld(Feld::EditSuchfeld) = "*berg*";
    // Line feed is among the keys that must do nothing; only the carriage return sent below counts
    // as Enter.
    for (char32_t zeichen : {U'a', U'\n', U' ', U'ö', U'\x1b', U'*'}) {
        form->EditSuchfeldKeyPress(zeichen);
        EXPECT_EQ(suchenAlleKlicks, 0);
    }
    EXPECT_EQ(fenster.liste.size(), 8u);
    EXPECT_EQ(fenster.text(Feld::EditSuchfeld), "*berg*");

    form->EditSuchfeldKeyPress(U'\r');
    EXPECT_EQ(suchenAlleKlicks, 1);
    EXPECT_EQ(fenster.nummern(), (Nummern{"1", "2", "3", "6"}));
    EXPECT_EQ(form->anzahlDatensaetze(), 4);
    EXPECT_EQ(fenster.details(), alsFelder(Fixture[0]));
    EXPECT_EQ(fenster.text(Feld::EditSuchfeld), "*berg*");
}

TEST_P(Suche, TheHelpPictureShowsTheExamplesWithOneOkButton) {
    const auto liste = fenster.liste;
    const auto details = fenster.details();
    form->ImageHilfeClick();
    ASSERT_EQ(fenster.fragen.size(), 1u);
    const auto& f = fenster.fragen[0];
    EXPECT_EQ(f.titel, "Info");
    EXPECT_EQ(f.text,
              "Beispiele für Suchanfragen:\r\n"
              "\r\n"
              "Ber* -> Wohnort -> Alle Orte, die mit Ber anfangen\r\n"
              "\r\n"
              "Sch* -> Namen -> alle Namen, die mit Sch anfangen\r\n"
              "\r\n"
              "*.02.* -> Datum -> Monat Februar suchen\r\n"
              "\r\n"
              "51* -> PLZ -> alle PLZ, die mit 51 beginnen");
    EXPECT_EQ(f.knoepfe, std::vector<Knopf>{Knopf::OK});
    EXPECT_EQ(f.standard, Knopf::OK);
    EXPECT_EQ(fenster.liste, liste);
    EXPECT_EQ(fenster.details(), details);
}

// Every letter matches without regard to case, umlauts and ß included, but only as itself: ö is
// not o, ß is not ss. The results still come in the database's order.
TEST(Buchstaben, EverySearchMatchesEveryLetterInEitherCaseAndOnlyThatLetter) {
    Programm p;
    const std::vector<Zeile> zeilen = {
        {"1", "Ömer", "Özdemir", "50667 Köln", "", "", "07.02.2018 14:03:59"},
        {"2", "Cem", "Oezdemir", "50667 KÖLN", "", "", ""},
        {"3", "Olaf", "Ozon", "50667 Koln", "", "", ""},
        {"4", "Fritz", "Müller", "", "", "", ""},
        {"5", "Max", "Muller", "", "", "", ""},
        {"6", "Moritz", "Mueller", "", "", "", ""},
        {"7", "Sepp", "Straßer", "", "", "", ""},
        {"8", "Vroni", "STRAßER", "", "", "", ""},
        {"9", "Hias", "Strasser", "", "", "", ""},
        {"10", "Érica", "STRAẞER", "", "", "", ""},
        {"11", "Émile", "Éluard", "", "", "", ""},
        {"12", "Ivan", "Жуков", "", "", "", ""},
    };
    testhilfen::erzeugeDatenbank(p.datei, Schema::IntegerPrimaryKey, zeilen);
    p.starte();
    struct Fall {
        void (TForm1::*suche)();
        const char* muster;
        Nummern treffer;
    };
    const Fall faelle[] = {
        {Name, "öz*", {"1"}},
        {Name, "ÖZ*", {"1"}},
        {Name, "Öz*", {"1"}},
        {Name, "oz*", {"3"}},
        {Name, "MÜLLER", {"4"}},
        {Name, "müller", {"4"}},
        {Name, "straß*", {"7", "8", "10"}},
        {Name, "STRAẞER", {"7", "8", "10"}},
        {Name, "strass*", {"9"}},
        {Name, "éluard", {"11"}},
        {Name, "eluard", {}},
        {Name, "жуков", {"12"}},
        {Name, "_zdemir", {"1"}},  // _ is one letter, whatever its bytes
        {Name, "%ER", {"4", "5", "6", "7", "8", "9", "10"}},
        {Ort, "köln", {"1", "2"}},
        {Alle, "*ö*", {"1", "2"}},  // Ömer, KÖLN; Köln
        {Alle, "é*", {"10", "11"}},
    };
    // The list is not reloaded between cases, so a search has to look at the whole table and not
    // at the rows still shown: "eluard" empties the list, and the next case must still find entry
    // 12.
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.muster);
        p.fenster.feld(Feld::EditSuchfeld) = f.muster;
        (p.form.get()->*f.suche)();
        EXPECT_EQ(p.fenster.nummern(), f.treffer);
    }
    EXPECT_TRUE(p.fenster.fehler.empty());
}

}  // namespace

// A search that finds nothing leaves no entry in the fields that the list does not hold, where
// "Eintrag ändern" would go to it; typing not yet saved stays.
TEST_P(Suche, OhneTrefferBleibtKeinEintragInDenFeldern) {
    form->ButtonNummerClick();
    ASSERT_EQ(fenster.auswahl, 0);
    fenster.feld(Feld::EditSuchfeld) = "Xyz*";
    form->ButtonSucheNameClick();
    EXPECT_TRUE(fenster.liste.empty());
    // Entry 1 stood in the seven fields unchanged, so nothing typed is lost when they are cleared.
    EXPECT_EQ(fenster.details(), std::vector<std::string>(7, ""));

    form->ButtonNummerClick();
    fenster.feld(Feld::EditMail) = "neu@example.de";  // typed, not saved
    form->ButtonSucheNameClick();
    EXPECT_TRUE(fenster.liste.empty());
    EXPECT_EQ(fenster.feld(Feld::EditMail), "neu@example.de");
    // One changed field is enough to keep the whole entry in place, its number included.
    EXPECT_EQ(fenster.feld(Feld::EditNummer), Fixture[0][0]);
    EXPECT_TRUE(fenster.fehler.empty());
}
