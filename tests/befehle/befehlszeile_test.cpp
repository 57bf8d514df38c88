// How the words of a call are read: which call, its value, DATEI, and the German reason for a
// wrong one.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "befehlszeile.h"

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
    // With --sync the number of free words decides: a single one is the DATEI and the URL stays
    // empty, while of two the first is the URL. After "--" even a word with dashes is a DATEI. In
    // "-vh" help wins over version.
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
    // "-help" is read as single letters: h is known, so e is the first to be refused. A lone
    // letter after two dashes is reported with one, and "ä" stays whole although it has two bytes.
    // An unknown option is reported even when --help follows. --import is named before --export
    // although the call has them the other way round.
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
        {{"a.db", "b.db"}, "Nur eine DATEI ist möglich, nicht „a.db“ und „b.db“."},
        {{""}, "Der Name der DATEI ist leer."},
        {{"--sync", "", "b.db"}, "Die URL ist leer."},
        {{"--sync", "a", "b", "c"}, "Nur eine DATEI ist möglich, nicht „b“ und „c“."},
        {{"--alle", "--export", "k.csv"}, "--alle gilt nur zusammen mit --import."},
        {{"--force", "--new"},
         "--force gilt nur zusammen mit --backup oder --export oder --sync."},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(gelesen(f.argumente), f.erwartet) << testing::PrintToString(f.argumente);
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
