// How the words of a call are read: which call, its value, DATEI, and the German reason for a
// wrong one.

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "befehlszeile.h"
#include "csv.h"
#include "texthilfen.h"

using befehle::Auftrag;
using befehle::AufrufFehler;

namespace {

// Feeds lists of words to befehle::lesen and compares the outcome with one expected string per
// case. gelesen turns both outcomes, the Auftrag and the AufrufFehler, into such a string, so the
// tables for right and wrong calls share this struct and the same kind of loop. The last test
// looks for sample lines in the help text.
struct Fall {
    std::vector<std::string> argumente;
    // The call read as "option|wert|datei|force|alle", or the reason it is wrong.
    std::string erwartet;
};

// Joins the fields with "|" and writes a flag as its own name or as nothing, so
// "import|Telefon.vcf|buch.db||alle" means alle is set and force is not. An exception of another
// type is not caught here and fails the test.
std::string gelesen(const std::vector<std::string>& argumente) {
    try {
        const Auftrag a = befehle::lesen(argumente);
        return a.option + "|" + a.wert + "|" + a.datei + "|" + (a.force ? "force" : "") + "|" +
               (a.alle ? "alle" : "");
    } catch (const AufrufFehler& e) {
        return e.what();
    }
}

}  // namespace

TEST(BefehlszeileTest, LiestAufrufeWieGeschrieben) {
    const Fall faelle[] = {
        {{}, "||||"},
        {{"buch.db"}, "||buch.db||"},
        {{"-"}, "||-||"},
        {{"--", "--import"}, "||--import||"},
        {{"--new"}, "new||||"},
        {{"--import", "Telefon.vcf", "buch.db", "--alle"}, "import|Telefon.vcf|buch.db||alle"},
        {{"--import=a.csv"}, "import|a.csv|||"},
        // The word after an option with a value is its value, whatever it looks like.
        {{"--backup", "--force"}, "backup|--force|||"},
        {{"--export", "k.vcf", "--force"}, "export|k.vcf||force|"},
        // A switch given twice says nothing new; a value given twice would (below).
        {{"--force", "--export", "k.vcf", "--force"}, "export|k.vcf||force|"},
        {{"--sync", "https://x.example/", "buch.db"}, "sync|https://x.example/|buch.db||"},
        {{"--sync", "buch.db"}, "sync||buch.db||"},
        {{"--sync", "a", "b"}, "sync|a|b||"},
        // Help and version answer whatever else was asked, in any spelling.
        {{"--import", "x.vcf", "--help"}, "help||||"},
        {{"-h"}, "help||||"},
        {{"--h"}, "help||||"},
        {{"-vh"}, "help||||"},
        {{"-v", "a", "b"}, "version||||"},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(gelesen(f.argumente), f.erwartet) << testing::PrintToString(f.argumente);
}

TEST(BefehlszeileTest, FalscheAufrufeNennenIhrenGrund) {
    const Fall faelle[] = {
        {{"--nummer", "--help"}, "Unbekannte Option „--nummer“."},
        {{"--nummer=3"}, "Unbekannte Option „--nummer“."},
        {{"-help"}, "Unbekannte Option „-e“."},
        {{"--x"}, "Unbekannte Option „-x“."},
        {{"--ä"}, "Unbekannte Option „-ä“."},
        {{"-\xff"}, "Unbekannte Option „-\xff“."},
        {{"--backup"}, "Zu --backup fehlt ZIEL."},
        {{"--import="}, "Zu --import fehlt QUELLE."},
        {{"--import", ""}, "Zu --import fehlt QUELLE."},
        {{"--force=ja", "--export", "k.csv"}, "Die Option „--force“ nimmt keinen Wert."},
        {{"--import=a.vcf", "--new=1"}, "Die Option „--new“ nimmt keinen Wert."},
        {{"-h=1"}, "Die Option „-h“ nimmt keinen Wert."},
        {{"--export", "a.csv", "--import", "b.csv"}, "--import und --export gehen nicht zusammen."},
        {{"--new", "--backup", "s.db"}, "--new und --backup gehen nicht zusammen."},
        {{"--backup", "a", "--backup", "b"}, "--backup steht mehrmals im Aufruf."},
        {{"--backup=a", "--backup", "b"}, "--backup steht mehrmals im Aufruf."},
        {{"a.db", "b.db"}, "Nur eine DATEI ist möglich, nicht „a.db“ und „b.db“."},
        {{""}, "Der Name der DATEI ist leer."},
        {{"--sync", "", "b.db"}, "Die URL ist leer."},
        {{"--sync", "a", "b", "c"}, "Nur eine DATEI ist möglich, nicht „b“ und „c“."},
        {{"--alle", "--export", "k.csv"}, "--alle gilt nur zusammen mit --import."},
        {{"--force", "--new"},
         "--force gilt nur zusammen mit --backup oder --export oder --sync."},
        {{"--force", "--alle", "--new"}, "--alle gilt nur zusammen mit --import."},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(gelesen(f.argumente), f.erwartet) << testing::PrintToString(f.argumente);
}

// The help's lines, each with the column its text starts at: after the gap of an entry
// ("  TERM  TEXT"), else after the indentation.
struct Hilfezeile {
    std::string text;
    std::size_t einzug, textspalte;
    bool eintrag;
};

std::size_t spalten(std::string_view s) {
    std::size_t n = 0;
    for (const char c : s)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

std::vector<Hilfezeile> hilfezeilen() {
    std::vector<Hilfezeile> zeilen;
    std::istringstream hilfe(befehle::hilfetext());
    for (std::string z; std::getline(hilfe, z);) {
        const std::size_t einzug = std::min(z.find_first_not_of(' '), z.size());
        const std::size_t luecke = einzug == 2 ? z.find("  ", 2) : std::string::npos;
        const bool eintrag = luecke != std::string::npos;
        const std::size_t textspalte =
            eintrag ? spalten(z.substr(0, z.find_first_not_of(' ', luecke))) : einzug;
        zeilen.push_back({z, einzug, textspalte, eintrag});
    }
    return zeilen;
}

// A line of running text, or of an entry's text, ends only where the next word would not
// fit: a sentence broken off early ("... nennt der Bericht. Neue" and the rest below) is a
// line that could have taken more.
TEST(BefehlszeileTest, HilfeFuelltJedeZeileBisZumNaechstenWort) {
    const std::vector<Hilfezeile> zeilen = hilfezeilen();
    std::size_t breite = 0;
    for (const Hilfezeile& z : zeilen)
        breite = std::max(breite, spalten(z.text));
    EXPECT_LE(breite, 79u);
    // The text column of the paragraph a line belongs to; examples below running text
    // (indented more deeply) belong to none.
    std::optional<std::size_t> spalte;
    for (std::size_t i = 0; i + 1 < zeilen.size(); ++i) {
        const Hilfezeile& z = zeilen[i];
        if (z.eintrag || z.einzug == 2)
            spalte = z.textspalte;
        else if (!spalte || z.einzug != *spalte)
            spalte.reset();
        const Hilfezeile& weiter = zeilen[i + 1];
        if (!spalte || weiter.eintrag || weiter.einzug != *spalte || weiter.text.empty())
            continue;
        const std::string wort =
            weiter.text.substr(weiter.einzug, weiter.text.find(' ', weiter.einzug) - weiter.einzug);
        EXPECT_GT(spalten(z.text) + 1 + spalten(wort), breite)
            << "„" << z.text << "“ hätte noch „" << wort << "“ gefasst";
    }
}

// The list of CSV headers in the help is the reader's own: every name it recognises (names
// equal but for case once), and none it does not.
TEST(BefehlszeileTest, HilfeNenntJedeCsvUeberschriftDesLesers) {
    std::string hilfe = befehle::hilfetext();
    for (std::size_t i = hilfe.find("\n  "); i != std::string::npos; i = hilfe.find("\n  ", i))
        hilfe.replace(i, 3, " ");
    const std::string vorsatz = "in beliebiger Folge (";
    const std::size_t anfang = hilfe.find(vorsatz);
    ASSERT_NE(anfang, std::string::npos);
    std::string liste = hilfe.substr(anfang + vorsatz.size());
    liste = liste.substr(0, liste.find(')'));

    // "Vorname/First Name, …, dazu ID, Wohnort, …": one name between any two of these.
    for (const std::string trenner : {", dazu ", "/"})
        for (std::size_t i = liste.find(trenner); i != std::string::npos; i = liste.find(trenner))
            liste.replace(i, trenner.size(), ", ");
    std::set<std::string> genannt;
    for (std::size_t i = 0; i <= liste.size();) {
        const std::size_t ende = std::min(liste.find(", ", i), liste.size());
        genannt.insert(text::klein(liste.substr(i, ende - i)));
        i = ende + 2;
    }
    std::set<std::string> gelesen;
    for (const auto& namen : austausch::csvKopfnamen())
        for (const std::string_view n : namen)
            gelesen.insert(text::klein(n));
    EXPECT_EQ(genannt, gelesen) << liste;
}

TEST(BefehlszeileTest, HilfeNenntJedenAufrufUndJedeSpalte) {
    const std::string hilfe = befehle::hilfetext();
    // The blanks belong to the search: they tie each piece to its indented, padded place in a
    // list, so a mere mention in running text does not count. Changing the column widths of the
    // help breaks these matches.
    for (const char* teil : {"  adressen [DATEI]  ", "  adressen --import QUELLE [DATEI]  ",
                             "  adressen --menu-sync  ", "  ID        ", "  Datum     ",
                             "Rückgabewert:"})
        EXPECT_NE(hilfe.find(teil), std::string::npos) << teil;
}
