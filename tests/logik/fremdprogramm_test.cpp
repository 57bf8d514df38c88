#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "logik.h"

using namespace logik;

namespace {

// SQLite's own shell on the file, the statements given on its input; what it prints.
std::string sqlite3Shell(const std::string& datei, const std::string& anweisungen) {
    const std::string eingabe = datei + ".sql";
    std::ofstream(eingabe) << anweisungen;
    const std::string befehl =
        std::string(SQLITE3_PROGRAMM) + " -bail '" + datei + "' < '" + eingabe + "' 2>&1";
    std::FILE* rohr = popen(befehl.c_str(), "r");
    if (!rohr)
        throw std::runtime_error("popen: " + befehl);
    std::string ausgabe;
    char puffer[256];
    while (std::fgets(puffer, sizeof puffer, rohr))
        ausgabe += puffer;
    pclose(rohr);
    std::filesystem::remove(eingabe);
    return ausgabe;
}

// Sorting and searching leave nothing in the file: another program (here SQLite's shell)
// reads, checks and writes it as before, while the address book is open, and compares with
// SQLite's own rules, which the program's connection does not change for anyone else.
TEST(Fremdprogramm, ReadsAndWritesTheFileAfterTheProgramSortedAndSearched) {
    Programm p;
    testhilfen::erzeugeDatenbank(p.datei, Schema::IntegerPrimaryKey,
                                 {{"1", "Ömer", "Özdemir", "", "", "", ""},
                                  {"2", "Olaf", "Ozon", "", "", "", ""},
                                  {"3", "Anna", "Zander", "", "", "", ""}});
    p.starte();
    const std::string schema = "SELECT type, name, sql FROM sqlite_master;\n";
    const std::string vorher = sqlite3Shell(p.datei, schema);
    p.form->ButtonAZClick();
    p.form->ButtonZAClick();
    p.fenster.feld(Feld::EditSuchfeld) = "öz*";
    p.form->ButtonSucheNameClick();
    ASSERT_EQ(p.fenster.nummern(), std::vector<std::string>{"1"});
    p.form->ButtonSuchenAlleClick();
    ASSERT_EQ(p.fenster.nummern(), std::vector<std::string>{"1"});

    EXPECT_EQ(sqlite3Shell(p.datei, schema), vorher);
    EXPECT_EQ(sqlite3Shell(p.datei,
                           "PRAGMA integrity_check;\n"
                           "SELECT count(*) FROM Namen WHERE Nachname LIKE 'öz%';\n"
                           "INSERT INTO Namen VALUES (4, 'Eva', 'Ärger', '', '', '', '');\n"
                           "UPDATE Namen SET Vorname = 'Olga' WHERE ID = 2;\n"
                           "SELECT group_concat(Nachname, ',') FROM "
                           "(SELECT Nachname FROM Namen ORDER BY Nachname);\n"),
              "ok\n"
              "0\n"
              "Ozon,Zander,Ärger,Özdemir\n");

    // The program sees the other program's changes at its next load, in its own order.
    p.form->ButtonAZClick();
    EXPECT_EQ(p.fenster.nummern(), (std::vector<std::string>{"4", "1", "2", "3"}));
    EXPECT_EQ(p.fenster.liste[2], "2 Ozon, Olga");
    EXPECT_TRUE(p.fenster.fehler.empty());
}

std::string bytes(const std::string& datei) {
    std::ifstream in(datei, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::size_t eigeneTabellen(const std::string& datei) {
    return testhilfen::abfrage(datei,
                               "SELECT name FROM sqlite_master WHERE name IN "
                               "('Nummernstand', 'Kontaktdaten')")
        .size();
}

// Opening, reloading, sorting, searching, stepping and proposing a number write nothing: the
// program's own tables come with the first change, in its transaction, and a change that meets
// no row takes them back with it.
TEST(Fremdprogramm, OnlyAChangeWritesAndSetsUpTheProgramsTables) {
    Programm p;
    testhilfen::erzeugeDatenbank(p.datei, Schema::OhneTypen, Drei);
    const std::string vorher = bytes(p.datei);
    p.starten();
    p.tun(&TForm1::ButtonNummerClick);
    p.tun(&TForm1::ButtonAZClick);
    p.tun(&TForm1::ButtonVorClick);
    p.klicken(2);
    p.fenster.feld(Feld::EditSuchfeld) = "*e*";
    p.tun(&TForm1::ButtonSuchenAlleClick);
    p.tun(&TForm1::ButtonNeuClick);
    EXPECT_EQ(p.fenster.text(Feld::EditNummer), "4");
    EXPECT_TRUE(p.fenster.fehler.empty());
    EXPECT_EQ(bytes(p.datei), vorher);

    // A change of an entry another program changed meanwhile is refused: still nothing.
    p.tun(&TForm1::ButtonNummerClick);
    p.klicken(0);
    testhilfen::sql(p.datei, "UPDATE Namen SET Vorname = 'Anne' WHERE ID = '1'");
    const std::string geaendert = bytes(p.datei);
    p.tippen(Feld::EditVorname, "Annette");
    p.tun(&TForm1::ButtonAendernClick);
    ASSERT_EQ(p.fenster.nachrichten.size(), 1u);
    EXPECT_EQ(bytes(p.datei), geaendert);
    EXPECT_EQ(eigeneTabellen(p.datei), 0u);

    p.hinzufuegen({"Dora", "Eck", "", "", ""});
    EXPECT_TRUE(p.fenster.fehler.empty());
    EXPECT_EQ(eigeneTabellen(p.datei), 2u);
    EXPECT_EQ(testhilfen::abfrage(p.datei,
                                  "SELECT count(*) FROM Kontaktdaten WHERE UID LIKE "
                                  "'urn:uuid:%'"),
              (std::vector<std::vector<std::string>>{{"4"}}));
}

}  // namespace

// A number the window has shown is never proposed again, also where another program deleted its
// entry while the file had no memory of numbers given yet; the file gets that memory with the
// window's first write, so a later window proposes past it too.
TEST(Fremdprogramm, EineGezeigteNummerKommtNichtWieder) {
    Programm p;
    erzeugeDatenbank(p.datei, Schema::IntegerPrimaryKey, Drei);
    p.starten();
    ASSERT_EQ(p.zeileMitNummer("3") >= 0, true);
    testhilfen::Fremdverbindung andere(p.datei);
    ASSERT_EQ(andere.ausfuehren("DELETE FROM Namen WHERE ID = 3"), "");

    p.tun(&TForm1::ButtonNeuClick);
    EXPECT_EQ(p.fenster.text(Feld::EditNummer), "4");
    p.tippen(Feld::EditNachname, "Eck");
    p.tun(&TForm1::ButtonHinzuClick);
    EXPECT_EQ(mitNummer(p.datei, "4")[2], "Eck");

    ASSERT_EQ(andere.ausfuehren("DELETE FROM Namen WHERE ID = 4"), "");
    Programm zweites(p.datei);
    zweites.starten();
    zweites.tun(&TForm1::ButtonNeuClick);
    EXPECT_EQ(zweites.fenster.text(Feld::EditNummer), "5");
    EXPECT_TRUE(p.fenster.fehler.empty()) << p.fenster.fehler.front();
    EXPECT_TRUE(zweites.fenster.fehler.empty()) << zweites.fenster.fehler.front();
}
