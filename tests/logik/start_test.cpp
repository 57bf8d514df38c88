/*
 * Checks how TForm1 starts: the probe of the database file, then hints, date and time labels and
 * the first list, and later the clock tick. Each test first puts a file in the state it needs, or
 * leaves it out, then runs FormCreate and reads the result from the fake window. If the probe
 * fails, a message and exit status 1 are expected and the later steps must not have run. Tests
 * that need their own clock or path build the form themselves instead of calling starte.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "logik.h"

using namespace logik;
using testhilfen::erzeugeDatenbank;
using testhilfen::sql;

namespace {

// Creating the file and starting are left to each test, because the state of the file is what most
// of them vary. The clock has to be set before starte, which fills the labels.
class Start : public ::testing::Test, public Programm {};

TEST_F(Start, OpensTheDatabaseGivesTheHintsSetsTheLabelsAndListsByNumber) {
    erzeugeDatenbank(datei, Schema::IntegerPrimaryKey, Drei);
    uhr.zeit = {2018, 2, 7, 9, 5, 30};
    starte(":");

    EXPECT_TRUE(fenster.nachrichten.empty());
    EXPECT_FALSE(fenster.beendetMit.has_value());
    EXPECT_TRUE(fenster.fehler.empty());
    using S = Steuerelement;
    // Compared as a list of pairs, so the order in which the hints are set counts as well as their
    // texts.
    const std::vector<std::pair<Steuerelement, std::string>> hinweise = {
        {S::ButtonZA, "Aufwärts sortieren"},
        {S::ButtonAZ, "Abwärts sortieren"},
        {S::ButtonNummer, "Nach Nummern sortieren"},
        {S::ButtonVor, "nächster Datensatz"},
        {S::ButtonZurueck, "vorheriger Datensatz"},
        {S::ImageHilfe, "Hilfe zur Suchfunktion"},
        {S::ButtonSuchenAlle, "Alle Einträge durchsuchen"},
        {S::ButtonSucheName, "Nachnamen durchsuchen"},
        {S::ButtonSucheOrt, "Wohnorte durchsuchen"},
    };
    EXPECT_EQ(fenster.hinweise, hinweise);
    EXPECT_EQ(fenster.labelDatum, "07.02.2018");
    // Seconds are dropped: 09:05:30 shows as 09:05.
    EXPECT_EQ(fenster.labelZeit, "09:05");

    // The rows were inserted as Adler, Berg, Zander, so this order can only come from sorting by
    // number.
    EXPECT_EQ(fenster.liste,
              (std::vector<std::string>{"1 Berg, Anna", "2 Zander, Bernd", "3 Adler, Carl"}));
    EXPECT_EQ(fenster.auswahl, 0);
    EXPECT_EQ(fenster.details(), alsFelder(Berg));
    EXPECT_FALSE(fenster.hinzuSichtbar);
    EXPECT_EQ(form->zeilenzahl(), 3);
    EXPECT_EQ(form->anzahlDatensaetze(), 3);
    // The request to select the first line is used up by the load that carried it out.
    EXPECT_FALSE(form->erstenAuswaehlen());
    // The start-up order lasts for this one load.
    EXPECT_TRUE(form->sortAufsteigend());
    EXPECT_FALSE(form->sortNachNummer());
}

// The locale separator affects the time alone; the date keeps its full stops. Seven minutes past
// midnight gives "00.07", with both zeros kept.
TEST_F(Start, TheLabelsUseTheLocaleSeparatorAndLeadingZeros) {
    erzeugeDatenbank(datei, Schema::OhneTypen, Drei);
    uhr.zeit = {2024, 1, 3, 0, 7, 0};
    starte(".");
    EXPECT_EQ(fenster.labelDatum, "03.01.2024");
    EXPECT_EQ(fenster.labelZeit, "00.07");
}

// Started at the stroke of midnight: both labels show the same moment, not the old day's date
// beside the new day's time.
TEST_F(Start, DateAndTimeLabelsComeFromOneReadingOfTheClock) {
    // The first reading is the last second of the 7th and each later one is midnight of the 8th. A
    // second reading for the time label would show 00:00 beside 07.02.2018.
    struct Mitternacht : Uhr {
        mutable int lesungen = 0;
        Zeitpunkt jetzt() const override {
            return ++lesungen == 1 ? Zeitpunkt{2018, 2, 7, 23, 59, 59}
                                   : Zeitpunkt{2018, 2, 8, 0, 0, 0};
        }
    } mitternacht;
    erzeugeDatenbank(datei, Schema::IntegerPrimaryKey, Drei);
    // Built by hand because the form must use this clock and not the one belonging to Programm.
    TForm1 f(fenster, mitternacht, ":", datei);
    f.FormCreate();
    EXPECT_EQ(fenster.labelDatum, "07.02.2018");
    EXPECT_EQ(fenster.labelZeit, "23:59");
}

TEST_F(Start, AnEmptyTableStartsWithAnEmptyListAndNothingSelected) {
    erzeugeDatenbank(datei, Schema::IntegerPrimaryKey);
    // Markers that must survive: with no entry to show, the start leaves the fields alone.
    fenster.setzeDetails(Vorher);
    starte();
    EXPECT_TRUE(fenster.nachrichten.empty());
    EXPECT_TRUE(fenster.fehler.empty());
    EXPECT_TRUE(fenster.liste.empty());
    EXPECT_EQ(fenster.auswahl, -1);
    EXPECT_EQ(fenster.details(), alsFelder(Vorher));
    // The nine hints show that the start ran on past the probe, so an empty table is not taken for
    // an unusable file.
    EXPECT_EQ(fenster.hinweise.size(), 9u);
}

// The causes differ, from a missing file to a directory in its place, but the user sees one
// message and one status for them all.
TEST(StartFehler, EveryProbeFailureShowsTheMessageAndEndsWithNonZeroStatus) {
    struct Fall {
        const char* name;
        // Receives the path the form will open and puts the unusable thing there; for the missing
        // file it does nothing.
        std::function<void(const std::string&)> vorbereiten;
    };
    const std::vector<Fall> faelle = {
        {"missing file", [](const std::string&) {}},
        {"empty file", [](const std::string& d) { std::ofstream{d}; }},
        {"no table Namen", [](const std::string& d) { sql(d, "CREATE TABLE Adressen (x)"); }},
        {"table with five columns",
         [](const std::string& d) {
             // The table has the right name and even a row, so finding Namen is not enough to
             // pass: mail and date columns are missing.
             sql(d, "CREATE TABLE Namen (ID, Vorname, Nachname, Wohnort, Strasse)");
             sql(d, "INSERT INTO Namen VALUES (1, 'Anna', 'Berg', '50667 Köln', 'Domweg 1')");
         }},
        {"header overwritten",
         [](const std::string& d) {
             erzeugeDatenbank(d, Schema::IntegerPrimaryKey, Drei);
             // Opened for reading and writing so that the file is not truncated. Only its first
             // 100 bytes, the SQLite header, are overwritten, and the tables behind it stay.
             std::fstream f(d, std::ios::in | std::ios::out | std::ios::binary);
             f << std::string(100, 'x');
         }},
        {"text file", [](const std::string& d) { std::ofstream{d} << "Anna;Berg;Köln\n"; }},
        {"directory", [](const std::string& d) { std::filesystem::create_directory(d); }},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        Programm p;
        f.vorbereiten(p.datei);
        p.fenster.setzeDetails(Vorher);
        p.starte();

        // The two lines, the full path and how to go on.
        EXPECT_EQ(p.fenster.nachrichten,
                  std::vector<std::string>{
                      "Die Datenbank wurde nicht gefunden\r\n"
                      "Das Programm wird beendet!\r\n" +
                      p.datei +
                      "\r\nEin neues Adressbuch legt „Neues Adressbuch“ im Menü von „Datenbank "
                      "Adressen“ an, im Terminal „adressen --new DATEI“."});
        // Compares an optional with 1, so it also fails when the program was not ended at all.
        EXPECT_EQ(p.fenster.beendetMit, 1);
        EXPECT_TRUE(p.fenster.fehler.empty());
        // Nothing after the probe ran.
        EXPECT_TRUE(p.fenster.hinweise.empty());
        // Both labels still hold the texts the fake window begins with, so the start never reached
        // them.
        EXPECT_EQ(p.fenster.labelDatum, "Datum");
        EXPECT_EQ(p.fenster.labelZeit, "Zeit");
        EXPECT_TRUE(p.fenster.liste.empty());
        EXPECT_EQ(p.fenster.details(), alsFelder(Vorher));
    }
}

// An empty file left behind would only bring the same message on the next start.
TEST(StartFehler, AMissingFileIsNotCreated) {
    Programm p;
    ASSERT_FALSE(std::filesystem::exists(p.datei));
    p.starte();
    ASSERT_EQ(p.fenster.beendetMit, 1);
    // Destroys the form before looking, so the folder is checked once everything the form held
    // open has been released.
    p.form.reset();
    // Looks at the whole folder, so a side file left by the database would be noticed too.
    EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(p.datei).parent_path()));
}

// A name relative to the working folder is shown with the folder it was looked for in.
TEST(StartFehler, TheMessageNamesTheFullPath) {
    testhilfen::TempVerzeichnis tmp;
    const auto vorher = std::filesystem::current_path();
    // The working folder belongs to the whole process. It is set back below before tmp goes away,
    // so that later tests do not run in a deleted folder.
    std::filesystem::current_path(tmp.pfad());
    FakeHauptfenster fenster;
    testhilfen::FesteUhr uhr;
    {
        // The folder "unter" does not exist. The path must be tidied as text to the temporary
        // folder plus Adressen.db before it is shown. The inner block ends the form while that
        // folder is still current.
        TForm1 form(fenster, uhr, ":", "./unter/../Adressen.db");
        form.FormCreate();
    }
    std::filesystem::current_path(vorher);
    ASSERT_EQ(fenster.nachrichten.size(), 1u);
    // The line breaks on both sides make the path fill its line, so a leftover "./unter/.." in it
    // would not match.
    EXPECT_NE(fenster.nachrichten[0].find("\r\n" + tmp.datei("Adressen.db") + "\r\n"),
              std::string::npos)
        << fenster.nachrichten[0];
}

TEST_F(Start, TheClockTickShowsTheCurrentTimeAndTheDateStaysTheStartDate) {
    erzeugeDatenbank(datei, Schema::IntegerPrimaryKey, Drei);
    uhr.zeit = {2018, 2, 7, 23, 59, 59};
    starte();
    EXPECT_EQ(fenster.labelDatum, "07.02.2018");
    EXPECT_EQ(fenster.labelZeit, "23:59");

    struct Fall {
        Zeitpunkt zeit;
        const char* anzeige;
    };
    // All three ticks fall on the day after the start, so a date label that followed the clock
    // would show the 8th. 12:30:59 must give 12:30: seconds are cut off, not rounded.
    for (const Fall& f :
         {Fall{{2018, 2, 8, 0, 0, 1}, "00:00"}, Fall{{2018, 2, 8, 9, 5, 0}, "09:05"},
          Fall{{2018, 2, 8, 12, 30, 59}, "12:30"}}) {
        uhr.zeit = f.zeit;
        form->Timer1Timer();
        EXPECT_EQ(fenster.labelZeit, f.anzeige);
        EXPECT_EQ(fenster.labelDatum, "07.02.2018");
    }
    // A tick touches nothing else.
    EXPECT_EQ(fenster.auswahl, 0);
    EXPECT_EQ(fenster.liste.size(), 3u);
}

}  // namespace
