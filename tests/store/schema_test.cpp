#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "anweisungen.h"
#include "testhilfen.h"

// The demo script is plain SQL for the sqlite3 shell; it must make the very table a new address
// book gets, or the demo would show what the program never makes.
TEST(Schema, DemoSkriptLegtDieTabelleEinesNeuenAdressbuchsAn) {
    std::ifstream skript(ADRESSEN_DEMO_SQL);
    ASSERT_TRUE(skript) << ADRESSEN_DEMO_SQL;
    std::stringstream text;
    text << skript.rdbuf();
    testhilfen::TempVerzeichnis ordner;
    const std::string demo = ordner.datei("demo.db");
    const std::string neu = ordner.datei("neu.db");
    testhilfen::sql(demo, text.str());
    testhilfen::sql(neu, Anweisungen::TabelleAnlegen.sql);
    const std::string tabelle = "SELECT sql FROM sqlite_master WHERE name = 'Namen'";
    EXPECT_EQ(testhilfen::abfrage(demo, tabelle), testhilfen::abfrage(neu, tabelle));
    EXPECT_EQ(testhilfen::abfrage(demo, "SELECT count(*) FROM Namen"),
              (std::vector<std::vector<std::string>>{{"40"}}));
}
