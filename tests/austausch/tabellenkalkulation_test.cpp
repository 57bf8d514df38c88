// Our CSV export opened in a real spreadsheet program (LibreOffice Calc, headless): values that
// came from a hostile vCard must stay text, never become formulas.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "testhilfen.h"

namespace fs = std::filesystem;

namespace {

std::string lesen(const fs::path& pfad) {
    return testhilfen::dateiLesen(pfad.string());
}

// The CSV as Calc reads it (';', '"', UTF-8), saved as flat XML; its text.
std::string inCalc(const testhilfen::TempVerzeichnis& ordner, const std::string& csv) {
    const std::string befehl =
        "cd '" + ordner.pfad().string() + "' && soffice -env:UserInstallation=file://" +
        ordner.datei("profil") +
        " --headless --infilter=CSV:59,34,76,1 --convert-to fods --outdir . " + csv +
        " >/dev/null 2>&1";
    EXPECT_EQ(std::system(befehl.c_str()), 0) << befehl;
    return lesen(ordner.pfad() / (fs::path(csv).stem().string() + ".fods"));
}

int formeln(const std::string& fods) {
    const std::regex formel("table:formula=");
    return static_cast<int>(
        std::distance(std::sregex_iterator(fods.begin(), fods.end(), formel), {}));
}

TEST(Tabellenkalkulation, KeineZelleDesExportsIstEineFormel) {
    ASSERT_EQ(std::system("command -v soffice >/dev/null"), 0)
        << "LibreOffice Calc fehlt (scripts/deps.sh installiert libreoffice-calc-nogui)";
    testhilfen::TempVerzeichnis ordner;
    const std::vector<std::string> boese = {
        "=1+2",   "+3+4",   "-5+1", "@SUM(1;2)", "=HYPERLINK(\"http://x.example\";\"klick\")",
        "\t=1+1", "\r=1+1", "'=1+1"};
    // First Calc itself: the same cells written as they are do become formulas, so the check
    // below can tell.
    std::string roh = "Vorname;Nachname\r\n";
    for (const std::string& b : boese)
        roh += (b.find_first_of("\r\"") == std::string::npos ? b : "\"" + b + "\"") + ";x\r\n";
    std::ofstream(ordner.datei("roh.csv"), std::ios::binary) << roh;
    EXPECT_GE(formeln(inCalc(ordner, "roh.csv")), 2);

    std::vector<testhilfen::Zeile> zeilen;
    int nummer = 1;
    for (const std::string& b : boese)
        zeilen.push_back({std::to_string(nummer++), b, b, b, b, b, b});
    testhilfen::erzeugeDatenbank(ordner.datei("buch.db"), testhilfen::Schema::IntegerPrimaryKey,
                                 zeilen);
    const std::string export_ = "cd '" + ordner.pfad().string() +
                                "' && '" ADRESSEN_PROGRAMM "' --export aus.csv buch.db >/dev/null";
    ASSERT_EQ(std::system(export_.c_str()), 0);
    const std::string fods = inCalc(ordner, "aus.csv");
    EXPECT_EQ(formeln(fods), 0) << fods;
    // Each value is there as text, behind the apostrophe.
    EXPECT_NE(fods.find("<text:p>&apos;=HYPERLINK(&quot;http://x.example&quot;;&quot;klick&quot;)"
                        "</text:p>"),
              std::string::npos);
}

}  // namespace
