// The man page as tools/handbuch.cpp makes it from a program's --help.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "testhilfen.h"

namespace {

// The page made from a program whose --help prints `hilfe`.
std::string handbuch(const std::string& hilfe) {
    testhilfen::TempVerzeichnis ordner;
    const std::string programm = ordner.datei("programm");
    testhilfen::dateiSchreiben(ordner.datei("hilfe.txt"), hilfe);
    testhilfen::dateiSchreiben(programm, "#!/bin/sh\ncat '" + ordner.datei("hilfe.txt") + "'\n");
    ::chmod(programm.c_str(), 0700);
    const std::string befehl =
        std::string("'") + ADRESSEN_HANDBUCH + "' '" + programm + "' '" + ordner.datei("a.1") + "'";
    EXPECT_EQ(std::system(befehl.c_str()), 0) << befehl;
    return testhilfen::dateiLesen(ordner.datei("a.1"));
}

}  // namespace

// Filled into running text, the lines of an example would run into the sentence before them,
// and a paragraph into the one before it. An entry's text goes on in deeper lines all the same.
TEST(HandbuchTest, BeispieleBleibenZeilenAbsaetzeGetrennt) {
    const std::string seite = handbuch(
        "prog – tut etwas\n"
        "\n"
        "Aufruf:\n"
        "  prog --x  tut x\n"
        "            und mehr\n"
        "\n"
        "Abschnitt:\n"
        "  Erst ein Satz, dann zwei Zeilen:\n"
        "    zeile eins \\\n"
        "      eingerückt\n"
        "  Weiter im Satz.\n"
        "\n"
        "  Ein neuer Absatz.\n");
    EXPECT_NE(seite.find(".SH AUFRUF\n.TP\n.B prog \\-\\-x\ntut x\nund mehr\n.SH ABSCHNITT\n"
                         "Erst ein Satz, dann zwei Zeilen:\n"
                         ".RS\n.nf\nzeile eins \\e\n  eingerückt\n.fi\n.RE\n"
                         "Weiter im Satz.\n"
                         ".PP\nEin neuer Absatz.\n"),
              std::string::npos)
        << seite;
}
