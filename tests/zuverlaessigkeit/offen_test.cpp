// What a supplied file may hold beyond the usual: NULLs, numbers stored as integers, reals or
// text side by side, numbers that are not numbers, no rows, a million rows. No crash, and every
// change reaches exactly the row that was shown.

#include <gtest/gtest.h>

#include "lauf.h"

using namespace testhilfen;
using namespace zuv;

namespace {

class Offen : public ::testing::Test {
  protected:
    TempVerzeichnis tmp;
    std::string datei = tmp.datei("Adressen.db");
    // The rows as (typeof(ID), ID text, Vorname) in rowid order.
    std::vector<std::vector<std::string>> ids() {
        return abfrage(datei, "SELECT typeof(ID), ID, Vorname FROM Namen ORDER BY rowid");
    }
};

TEST_F(Offen, NullColumnsReadAsEmptyAndCanBeChangedAndDeleted) {
    sql(datei,
        "CREATE TABLE Namen (ID INTEGER PRIMARY KEY, Vorname TEXT, Nachname TEXT, Wohnort TEXT, "
        "Strasse TEXT, EMail TEXT, Datum TEXT);"
        "INSERT INTO Namen VALUES (1, NULL, NULL, NULL, NULL, NULL, NULL);"
        "INSERT INTO Namen VALUES (2, 'Anna', NULL, '50667 Köln', NULL, NULL, NULL);"
        "INSERT INTO Namen VALUES (3, 'Carl', 'Zander', NULL, NULL, NULL, '01.02.2018 10:00:00')");
    Programm p(datei);
    p.starten();
    EXPECT_EQ(p.fenster.liste, (std::vector<std::string>{"1 , ", "2 , Anna", "3 Zander, Carl"}));
    EXPECT_EQ(p.fenster.details(), (std::vector<std::string>{"1", "", "", "", "", "", ""}));

    // NULL matches no pattern, not even %: only columns with a value count.
    const std::pair<void (TForm1::*)(), std::vector<std::string>> suchen[] = {
        {&TForm1::ButtonSucheNameClick, {"3 Zander, Carl"}},
        {&TForm1::ButtonSucheOrtClick, {"2 , Anna"}},
        {&TForm1::ButtonSucheDatumClick, {"3 Zander, Carl"}},
        {&TForm1::ButtonPLZClick, {"2 , Anna"}},
        {&TForm1::ButtonSuchenAlleClick, {"1 , ", "2 , Anna", "3 Zander, Carl"}},
    };
    for (const auto& [knopf, treffer] : suchen) {
        p.tippen(Feld::EditSuchfeld, "%");
        p.tun(knopf);
        EXPECT_EQ(p.fenster.liste, treffer);
    }
    // Row 1's own number matches in the search over all columns, its NULLs do not.
    p.tippen(Feld::EditSuchfeld, "1");
    p.tun(&TForm1::ButtonSuchenAlleClick);
    EXPECT_EQ(p.fenster.liste, std::vector<std::string>{"1 , "});

    p.tun(&TForm1::ButtonNummerClick);
    p.klicken(0);
    p.tippen(Feld::EditNachname, "Neu");
    p.tun(&TForm1::ButtonAendernClick);
    p.klicken(p.zeileMitNummer("2"));
    p.loeschen(Knopf::Ja);
    EXPECT_TRUE(p.fenster.fehler.empty());
    EXPECT_EQ(abfrage(datei, "SELECT ID, quote(Vorname), Nachname, quote(Datum) FROM Namen"),
              (std::vector<std::vector<std::string>>{
                  {"1", "''", "Neu", "'07.02.2018 14:03:59'"},
                  {"3", "'Carl'", "Zander", "'01.02.2018 10:00:00'"}}));
}

// An untyped table as someone may have filled it by hand: the number as integer, real, text,
// text that is not a number, NULL. The list orders them as SQLite does (NULL, numbers, texts),
// the proposal counts only whole numbers, and changing or deleting the shown entry reaches
// exactly that row whatever type its number has.
TEST_F(Offen, NumbersOfEveryTypeSideBySide) {
    sql(datei,
        "CREATE TABLE Namen (ID, Vorname, Nachname, Wohnort, Strasse, EMail, Datum);"
        "INSERT INTO Namen VALUES (7, 'int', 'A', '', '', '', '');"
        "INSERT INTO Namen VALUES ('8', 'text', 'B', '', '', '', '');"
        "INSERT INTO Namen VALUES (9.5, 'real', 'C', '', '', '', '');"
        "INSERT INTO Namen VALUES ('A7', 'buchstabe', 'D', '', '', '', '');"
        "INSERT INTO Namen VALUES (NULL, 'null', 'E', '', '', '', '');"
        "INSERT INTO Namen VALUES ('''); DROP TABLE Namen; --', 'sql', 'F', '', '', '', '');"
        "INSERT INTO Namen VALUES ('10', 'zehn', 'G', '', '', '', '');"
        "INSERT INTO Namen VALUES (12345678901234567890123, 'riesig', 'H', '', '', '', '');"
        "INSERT INTO Namen VALUES ('07', 'null sieben', 'I', '', '', '', '');");
    Programm p(datei);
    p.starten();
    EXPECT_EQ(p.fenster.liste,
              (std::vector<std::string>{" E, null", "7 A, int", "9.5 C, real",
                                        "1.23456789012346e+22 H, riesig",
                                        "'); DROP TABLE Namen; -- F, sql", "07 I, null sieben",
                                        "10 G, zehn", "8 B, text", "A7 D, buchstabe"}));
    p.tun(&TForm1::ButtonNeuClick);
    EXPECT_EQ(p.fenster.feld(Feld::EditNummer), "11");

    struct Fall {
        const char* id;  // as shown
        const char* vorname;
        bool erreichbar;
    };
    // A real of more than 15 digits reads as a rounded text that no value equals: such a row
    // cannot be changed, no other row is touched instead, and the user is told.
    for (const Fall f :
         {Fall{"7", "int", true}, Fall{"07", "null sieben", true}, Fall{"9.5", "real", true},
          Fall{"8", "text", true}, Fall{"A7", "buchstabe", true},
          Fall{"'); DROP TABLE Namen; --", "sql", true},
          Fall{"1.23456789012346e+22", "riesig", false}}) {
        SCOPED_TRACE(f.id);
        const auto vorher = ids();
        p.tun(&TForm1::ButtonNummerClick);
        p.klicken(p.zeileMitNummer(f.id));
        ASSERT_EQ(p.fenster.feld(Feld::EditVorname), f.vorname);
        p.tippen(Feld::EditVorname, std::string(f.vorname) + " geändert");
        p.tun(&TForm1::ButtonAendernClick);
        auto erwartet = vorher;
        for (auto& z : erwartet)
            if (z[2] == f.vorname && f.erreichbar)
                z[2] += " geändert";
        EXPECT_EQ(ids(), erwartet);
    }
    EXPECT_EQ(p.fenster.fehler,
              std::vector<std::string>{"Der Eintrag 1.23456789012346e+22 existiert nicht mehr"});
    EXPECT_EQ(p.fenster.feld(Feld::EditVorname), "riesig geändert");
    p.fenster.fehler.clear();

    for (const char* id : {"7", "07", "9.5", "8", "A7", "'); DROP TABLE Namen; --"}) {
        SCOPED_TRACE(id);
        auto erwartet = ids();
        p.tun(&TForm1::ButtonNummerClick);
        p.klicken(p.zeileMitNummer(id));
        p.loeschen(Knopf::Ja);
        std::erase_if(erwartet, [&](const auto& z) { return z[1] == id; });
        EXPECT_EQ(ids(), erwartet);
    }
    // The row without a number cannot be hit by a number: the empty field matches no NULL.
    p.tun(&TForm1::ButtonNummerClick);
    p.klicken(0);
    p.loeschen(Knopf::Ja);
    EXPECT_EQ(ids().size(), 3u);
    EXPECT_TRUE(p.fenster.fehler.empty());
}

TEST_F(Offen, EmptyTable) {
    erzeugeDatenbank(datei, Schema::IntegerPrimaryKey);
    Programm p(datei);
    p.starten();
    EXPECT_TRUE(p.fenster.nachrichten.empty());
    EXPECT_TRUE(p.fenster.liste.empty());
    EXPECT_EQ(p.fenster.auswahl, -1);
    for (auto handler :
         {&TForm1::ButtonVorClick, &TForm1::ButtonZurueckClick, &TForm1::ButtonZAClick,
          &TForm1::ButtonAZClick, &TForm1::ButtonAendernClick, &TForm1::ButtonSucheNameClick,
          &TForm1::ButtonSucheOrtClick, &TForm1::ButtonSucheDatumClick, &TForm1::ButtonPLZClick,
          &TForm1::ButtonSuchenAlleClick})
        p.tun(handler);
    p.loeschen(Knopf::Ja);
    EXPECT_EQ(p.fenster.details(), std::vector<std::string>(7, ""));
    EXPECT_TRUE(p.fenster.fehler.empty());
    EXPECT_TRUE(zeilen(datei).empty());
    EXPECT_TRUE(p.form->erstenAuswaehlen()) << "kept for the first reload that finds rows";

    p.hinzufuegen({"Anna", "Berg", "", "", ""});
    EXPECT_EQ(p.fenster.liste, std::vector<std::string>{"1 Berg, Anna"});
    EXPECT_EQ(p.fenster.auswahl, 0);
}

// A commit that fails (another process still reading) leaves the insert pending: the program
// itself sees it, no one else does, the next successful commit writes it, and a pending change
// dies with the program. Committed rows are never lost.
TEST_F(Offen, AFailedCommitLeavesTheChangePending) {
    erzeugeDatenbank(datei, Schema::IntegerPrimaryKey, dreiZeilen());
    const Zeile dora{"4", "Dora", "Eck", "", "", "", "07.02.2018 14:03:59"};
    const Zeile emil{"5", "Emil", "Fink", "", "", "", "07.02.2018 14:03:59"};
    {
        Programm p(datei);
        p.starten();
        auto leser = std::make_unique<Fremdverbindung>(datei);
        ASSERT_EQ(leser->ausfuehren("BEGIN; SELECT count(*) FROM Namen"), "");
        p.hinzufuegen({"Dora", "Eck", "", "", ""});
        EXPECT_EQ(p.fenster.fehler, std::vector<std::string>{"database is locked"});
        EXPECT_TRUE(p.form->transaktion().active());
        EXPECT_EQ(leser->zeilen(), dreiZeilen());
        p.tun(&TForm1::ButtonNummerClick);
        EXPECT_EQ(p.fenster.liste.back(), "4 Eck, Dora") << "the own transaction sees it";
        leser.reset();

        p.hinzufuegen({"Emil", "Fink", "", "", ""});
        EXPECT_EQ(p.fenster.fehler.size(), 1u);
        auto erwartet = dreiZeilen();
        erwartet.push_back(dora);
        erwartet.push_back(emil);
        EXPECT_EQ(zeilen(datei), erwartet);

        // Another failed commit, then the program ends.
        leser = std::make_unique<Fremdverbindung>(datei);
        ASSERT_EQ(leser->ausfuehren("BEGIN; SELECT count(*) FROM Namen"), "");
        p.klicken(0);
        p.loeschen(Knopf::Ja);
        EXPECT_EQ(p.fenster.fehler.back(), "database is locked");
        leser.reset();
    }
    auto erwartet = dreiZeilen();
    erwartet.push_back(dora);
    erwartet.push_back(emil);
    EXPECT_EQ(zeilen(datei), erwartet) << "the pending delete was rolled back at the end";
    EXPECT_EQ(integritaet(datei), "ok");
}

}  // namespace
