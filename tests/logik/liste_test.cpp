/*
 * Drives the list box of TForm1 through a fake window and checks which lines it shows, in which
 * order, and what a click, an arrow, a sort or a failing reload does to them. A test first fills a
 * database file and starts the program, then sets window state, calls a button handler and reads
 * list, selection and fields back from `fenster`. The fields are usually filled with the marker
 * row Vorher beforehand, so that fields written by a handler can be told from fields left alone.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "fehlerschutz.h"
#include "logik.h"

using namespace logik;
using testhilfen::sql;

namespace {

// Inheriting from Programm makes `datei`, `fenster` and `form` direct members of the test.
// GoogleTest builds a new fixture for each TEST_F, so no list, flag or file content carries over.
class Liste : public ::testing::Test, public Programm {
  protected:
    // Looks an entry up by its number, so expectations can follow whatever order the list has. The
    // reference points into the constant Drei and stays valid after the call. An unknown number
    // throws, which fails the test instead of comparing against a wrong row.
    const Zeile& eintragMit(const std::string& nummer) {
        const auto it =
            std::find_if(Drei.begin(), Drei.end(), [&](const Zeile& z) { return z[0] == nummer; });
        if (it == Drei.end())
            throw std::out_of_range("keine Nummer " + nummer);
        return *it;
    }
};

// The database is created by hand here because a Zeile holds strings only: the row with NULL
// columns has to be added by a separate INSERT before the program starts.
TEST_F(Liste, ALineIsNumberSurnameCommaFirstNameWithEmptyColumnsLeftEmpty) {
    testhilfen::erzeugeDatenbank(datei, Schema::OhneTypen,
                                 {{"4", "", "", "", "", "", ""},
                                  {"5", "Eva", "", "", "", "", ""},
                                  {"6", "", "Ohne", "", "", "", ""},
                                  {"8", "Ida", "Kühn-Öz", "", "", "", ""}});
    sql(datei, "INSERT INTO Namen VALUES ('7', NULL, NULL, NULL, NULL, NULL, NULL)");
    starte();
    // An empty column still leaves its separators. Entry 4 has neither name, so its line is the
    // number, a blank, the comma and a blank: "4 , ". Entry 7 with NULLs reads the same way.
    EXPECT_EQ(fenster.liste,
              (std::vector<std::string>{"4 , ", "5 , Eva", "6 Ohne, ", "7 , ", "8 Kühn-Öz, Ida"}));
    // With the markers in place, empty fields after the click prove that NULL columns were written
    // as empty text and not skipped. Index 3 is the line of entry 7.
    fenster.setzeDetails(Vorher);
    fenster.auswahl = 3;
    form->ListBox1Click();
    EXPECT_EQ(fenster.details(), (std::vector<std::string>{"7", "", "", "", "", "", ""}));
}

// The handlers share one expectation: an order holds for the single reload it triggers, and that
// reload selects its first line. The loop reuses one program, so each case also starts from the
// flags the previous one left.
TEST_F(Liste, EachSortButtonOrdersOneReloadAndSelectsTheFirstEntry) {
    starte(Schema::IntegerPrimaryKey, Drei);
    struct Fall {
        const char* name;
        void (TForm1::*knopf)();
        std::vector<std::string> nummern;
    };
    // The entries are 1 Berg, 2 Zander and 3 Adler, so the three orders give three different
    // number sequences and no button can pass with another's result.
    const Fall faelle[] = {
        {"Z -> A", &TForm1::ButtonZAClick, {"2", "1", "3"}},
        {"A -> Z", &TForm1::ButtonAZClick, {"3", "1", "2"}},
        {"1 ... oo", &TForm1::ButtonNummerClick, {"1", "2", "3"}},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        fenster.setzeDetails(Vorher);
        fenster.hinzuSichtbar = true;
        // As a search, this pattern would find Berg alone. Getting three lines back shows that
        // sorting does not apply the search field, and the later check shows that it does not
        // clear it either.
        fenster.feld(Feld::EditSuchfeld) = "Ber*";
        (form.get()->*f.knopf)();
        EXPECT_EQ(fenster.nummern(), f.nummern);
        EXPECT_EQ(fenster.auswahl, 0);
        EXPECT_EQ(fenster.details(), alsFelder(eintragMit(f.nummern[0])));
        // The handler's request to select the first entry has been used up by its own reload. If
        // it stayed set, the plain DatenZeigen below would select a line too.
        EXPECT_FALSE(form->erstenAuswaehlen());
        EXPECT_TRUE(fenster.hinzuSichtbar) << "sorting leaves ButtonHinzu alone";
        EXPECT_EQ(fenster.text(Feld::EditSuchfeld), "Ber*");

        // The next reload is by surname ascending again and selects nothing.
        form->DatenZeigen();
        EXPECT_EQ(fenster.nummern(), (std::vector<std::string>{"3", "1", "2"}));
        EXPECT_EQ(fenster.auswahl, -1);
        // Nothing was selected by this reload, so the fields still hold the first entry of the
        // sorted list before it, for example Zander after "Z -> A", although Adler now heads the
        // list.
        EXPECT_EQ(fenster.details(), alsFelder(eintragMit(f.nummern[0])));
        EXPECT_TRUE(form->sortAufsteigend());
        EXPECT_FALSE(form->sortNachNummer());
        EXPECT_EQ(form->anzahlDatensaetze(), 3);
    }
}

// The request to select the first entry is a pending flag. A reload without rows has nothing to
// select and must leave it set, so that the first later reload with rows can honour it.
TEST_F(Liste, SelectingTheFirstEntryWaitsForAReloadThatFindsRows) {
    starte(Schema::IntegerPrimaryKey, {});
    EXPECT_TRUE(form->erstenAuswaehlen());
    fenster.setzeDetails(Vorher);
    form->ButtonZAClick();
    EXPECT_TRUE(fenster.liste.empty());
    EXPECT_EQ(fenster.auswahl, -1);
    EXPECT_EQ(fenster.details(), alsFelder(Vorher));
    EXPECT_TRUE(form->erstenAuswaehlen());
    EXPECT_TRUE(fenster.fehler.empty());

    // Another program adds entries; a delete (which does not ask for a selection) reloads, in
    // the order the list had.
    fenster.beimNaechstenLeeren = [&] {
        sql(datei,
            "INSERT INTO Namen VALUES (1, 'Anna', 'Berg', '50667 Köln', 'Domweg 1', "
            "'anna@example.de', '07.02.2018 14:03:59'), (2, 'Bernd', 'Zander', '80331 München', "
            "'Isarweg 2', 'b@example.de', '15.01.2018 08:30:00')");
    };
    // No row has this number, so the confirmed delete removes nothing and serves only to trigger a
    // reload.
    fenster.feld(Feld::EditNummer) = "42";
    fenster.antworten = {Knopf::Ja};
    form->ButtonLoeschenClick();
    // The order of the earlier "Z -> A" click still applies: Zander (2) comes before Berg (1). The
    // selection that was pending since then now lands on Zander.
    EXPECT_EQ(fenster.nummern(), (std::vector<std::string>{"2", "1"}));
    EXPECT_EQ(fenster.auswahl, 0);
    EXPECT_EQ(fenster.details(), alsFelder(Zander));
    EXPECT_FALSE(form->erstenAuswaehlen());
}

// Separates what a failing reload drops from what it keeps. List and row cache go together, since
// a line without its cached row could not be shown on a click, while the record count, the pending
// order and the pending selection survive.
TEST_F(Liste, AFailingReloadLeavesAnEmptyListAndKeepsCountAndFlags) {
    starte(Schema::IntegerPrimaryKey, Drei);
    ASSERT_EQ(form->anzahlDatensaetze(), 3);

    // Another program locks the file right after the change was committed.
    testhilfen::Fremdverbindung fremd(datei);
    // The lock has to come between the commit and the reload. Taken earlier, it would make the
    // change itself fail and the reload would not be reached.
    fenster.beimNaechstenLeeren = [&] { EXPECT_EQ(fremd.ausfuehren("BEGIN EXCLUSIVE"), ""); };
    fenster.feld(Feld::EditNummer) = "";  // changes no row, and still reloads
    abgesichert(fenster, [&] { form->ButtonAendernClick(); });
    ASSERT_EQ(fenster.fehler, std::vector<std::string>{"SQLite3Connection1 : database is locked"});
    EXPECT_TRUE(fenster.liste.empty());
    EXPECT_TRUE(form->zeilenpuffer().leer()) << "the cache goes with the list";
    EXPECT_EQ(form->zeilenzahl(), 0);
    EXPECT_EQ(form->anzahlDatensaetze(), 3);
    EXPECT_TRUE(form->erstenAuswaehlen());

    abgesichert(fenster, [&] { form->ButtonZAClick(); });
    EXPECT_FALSE(form->sortAufsteigend()) << "a failed reload does not use up the order";
    abgesichert(fenster, [&] { form->ButtonNummerClick(); });
    EXPECT_TRUE(form->sortNachNummer());
    // One error each from the change, "Z -> A" and "1 ... oo", which all ran into the same lock.
    EXPECT_EQ(fenster.fehler.size(), 3u);
    EXPECT_TRUE(fenster.liste.empty());

    // A search that cannot open drops the previous result the same way: SQLite refuses a
    // pattern longer than 50000 bytes when it compares the first row.
    ASSERT_EQ(fremd.ausfuehren("ROLLBACK"), "");
    // Refills list and cache with three rows after the lock is gone; otherwise the failing search
    // below would have no earlier result to drop.
    form->ButtonAZClick();
    ASSERT_EQ(form->zeilenpuffer().zeilen(), 3u);
    // One byte more than SQLite's default limit for such a pattern.
    fenster.feld(Feld::EditSuchfeld) = std::string(50001, '*');
    abgesichert(fenster, [&] { form->ButtonSucheNameClick(); });
    EXPECT_EQ(fenster.fehler.back(), "SQLite3Connection1 : LIKE or GLOB pattern too complex");
    EXPECT_TRUE(fenster.liste.empty());
    EXPECT_TRUE(form->zeilenpuffer().leer());
    EXPECT_EQ(form->zeilenzahl(), 0);

    // A working reload after the failures brings rows, selection and fields back without a
    // restart. The error count stays at four: three from the lock, one from the pattern.
    form->ButtonNummerClick();
    EXPECT_EQ(fenster.nummern(), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(fenster.auswahl, 0);
    EXPECT_EQ(fenster.details(), alsFelder(Berg));
    EXPECT_EQ(fenster.fehler.size(), 4u);
}

// The selection is set directly, without a click, so the fields hold the markers until an arrow
// handler writes them.
TEST_F(Liste, TheArrowsStepThroughTheListAndStopAtItsEnds) {
    starte(Schema::IntegerPrimaryKey, Drei);  // Berg, Zander, Adler
    struct Fall {
        const char* name;
        int von;
        void (TForm1::*knopf)();
        int nach;
        const Zeile* zeigt;  // nullptr: the fields stay as they were
    };
    // With nothing selected the index is -1, and the two arrows differ: down moves to 0 and shows
    // Berg, up stays at -1. At either end the handler also leaves the fields alone, so edits to
    // the entry shown there are not overwritten.
    const Fall faelle[] = {
        {"down from the first", 0, &TForm1::ButtonVorClick, 1, &Zander},
        {"down to the last", 1, &TForm1::ButtonVorClick, 2, &Adler},
        {"down on the last", 2, &TForm1::ButtonVorClick, 2, nullptr},
        {"down with none selected", -1, &TForm1::ButtonVorClick, 0, &Berg},
        {"up from the last", 2, &TForm1::ButtonZurueckClick, 1, &Zander},
        {"up on the first", 0, &TForm1::ButtonZurueckClick, 0, nullptr},
        {"up with none selected", -1, &TForm1::ButtonZurueckClick, -1, nullptr},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        fenster.auswahl = f.von;
        fenster.setzeDetails(Vorher);
        fenster.hinzuSichtbar = true;
        (form.get()->*f.knopf)();
        EXPECT_EQ(fenster.auswahl, f.nach);
        EXPECT_EQ(fenster.details(), alsFelder(f.zeigt ? *f.zeigt : Vorher));
        EXPECT_TRUE(fenster.hinzuSichtbar);
        EXPECT_EQ(fenster.liste.size(), 3u);
    }
}

// One step down from -1 would give index 0, which an empty list does not have, so the selection
// must stay at -1.
TEST_F(Liste, TheArrowsDoNothingOnAnEmptyList) {
    starte(Schema::OhneTypen, {});
    fenster.setzeDetails(Vorher);
    form->ButtonVorClick();
    form->ButtonZurueckClick();
    EXPECT_EQ(fenster.auswahl, -1);
    EXPECT_EQ(fenster.details(), alsFelder(Vorher));
}

TEST_F(Liste, AfterASearchTheArrowsStepThroughItsResultOnly) {
    starte(Schema::OhneTypen, Drei);
    fenster.feld(Feld::EditSuchfeld) = "*d*";  // Adler and Zander
    form->ButtonSucheNameClick();
    // The order of the hits is taken from the list itself, so the test depends only on there being
    // two. The first step down reaches index 1, which means the search had already selected index
    // 0.
    const std::vector<std::string> treffer = fenster.nummern();
    ASSERT_EQ(treffer.size(), 2u);
    form->ButtonVorClick();
    EXPECT_EQ(fenster.auswahl, 1);
    EXPECT_EQ(fenster.details(), alsFelder(eintragMit(treffer[1])));
    form->ButtonVorClick();
    EXPECT_EQ(fenster.auswahl, 1);
    EXPECT_EQ(fenster.details(), alsFelder(eintragMit(treffer[1])));
    form->ButtonZurueckClick();
    EXPECT_EQ(fenster.details(), alsFelder(eintragMit(treffer[0])));
}

TEST_F(Liste, AListClickHidesHinzufuegenAndShowsTheSelectedEntryFromTheCache) {
    starte(Schema::IntegerPrimaryKey, Drei);  // Berg, Zander, Adler
    struct Fall {
        const char* name;
        int auswahl;
        const Zeile* zeigt;
    };
    // The fields come from the cached row, so clicking the selected line again replaces what was
    // typed. With -1 there is no row to show: the button is still hidden, but the fields stay as
    // they were.
    const Fall faelle[] = {
        {"another entry", 2, &Adler},
        {"the selected entry again, discarding edits", 2, &Adler},
        {"the empty area: nothing selected", -1, nullptr},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        fenster.setzeDetails(Vorher);
        fenster.hinzuSichtbar = true;
        fenster.auswahl = f.auswahl;
        form->ListBox1Click();
        EXPECT_FALSE(fenster.hinzuSichtbar);
        EXPECT_EQ(fenster.details(), alsFelder(f.zeigt ? *f.zeigt : Vorher));
        EXPECT_EQ(fenster.auswahl, f.auswahl);
    }
}

}  // namespace

// German dictionary order: umlauts beside their base letter, case only where nothing else
// differs, then the first name, then the number (9 before 10, as numbers).
TEST_F(Liste, TheNameOrdersAreGermanDictionaryOrderAndExactReversesOfEachOther) {
    // Pairs of surname and first name. An entry's number is its position plus one, so "Zander" is
    // 1 and the last empty pair is 23.
    const std::vector<std::pair<const char*, const char*>> namen = {
        {"Zander", "Bernd"},
        {"Ähnlich", "Anna"},
        {"Weiß", "Wilma"},
        {"Ærø", "Erik"},
        {"Öztürk", "Ömer"},
        {"Böhm", "Berta"},
        {"Braun", "Bruno"},
        {"van Gogh", "Vincent"},
        {"Müller", "Anna"},
        {"Müller", "Anna"},
        {"de Gruyter", "Walter"},
        {"O'Brien", "Sean"},
        {"Özdemir", "Elif"},
        {"Oezdemir", "Cem"},
        {"Ozon", "Olaf"},
        {"", "Nur Vorname"},
        {"", ""},
        {"Müller", "Zoe"},
        {"müller", "Anna"},
        {"MÜLLER", "Anna"},
        {"Mueller", "Max"},
        {"Muller", "Max"},
        {"", ""},
    };
    std::vector<Zeile> zeilen;
    for (std::size_t i = 0; i < namen.size(); ++i)
        zeilen.push_back({std::to_string(i + 1), namen[i].second, namen[i].first, "", "", "", ""});
    testhilfen::erzeugeDatenbank(datei, Schema::IntegerPrimaryKey, zeilen);
    // Entry 23 now has NULL names while 17 has empty ones. Both must sort alike, ahead of 16 with
    // its first name, and are then told apart by number.
    sql(datei, "UPDATE Namen SET Vorname = NULL, Nachname = NULL WHERE ID = 23");
    starte();

    // Umlauts and ligatures sort by their letters: Ærø (4) precedes Ähnlich (2) as "ae" before
    // "ah", and Oezdemir (14) precedes Özdemir (13). Case is settled before the first name, so
    // müller Anna (19) comes first, then Müller Anna (9, 10) and Zoe (18), then MÜLLER Anna (20).
    const std::vector<std::string> aufwaerts = {"17", "23", "16", "4", "2",  "6",  "7",  "11",
                                                "21", "22", "19", "9", "10", "18", "20", "12",
                                                "14", "13", "15", "5", "8",  "3",  "1"};
    form->ButtonAZClick();
    EXPECT_EQ(fenster.nummern(), aufwaerts);
    EXPECT_EQ(fenster.details(), alsFelder(zeilen[16]));
    form->ButtonZAClick();
    // The reversal includes ties: 10 now precedes 9, and 23 precedes 17. A descending sort that
    // left equal names in ascending number order would fail here.
    EXPECT_EQ(fenster.nummern(), std::vector<std::string>(aufwaerts.rbegin(), aufwaerts.rend()));
    EXPECT_EQ(fenster.details(), alsFelder(zeilen[0]));
    // Every row of the cache is the row its line names.
    for (int i = 0; i < form->zeilenzahl(); ++i) {
        fenster.auswahl = i;
        form->ListBox1Click();
        EXPECT_EQ(fenster.liste[static_cast<std::size_t>(i)],
                  listenzeile(form->zeilenpuffer(), static_cast<std::size_t>(i)));
        EXPECT_EQ(fenster.text(Feld::EditNummer), fenster.nummern()[static_cast<std::size_t>(i)]);
    }
    EXPECT_TRUE(fenster.fehler.empty());
}
