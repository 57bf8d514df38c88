#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "anweisungen.h"
#include "eigenetabellen.h"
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

// Kontaktdaten holds each number as Namen does; the program works out how from ID's declared
// type. Checked against what SQLite itself makes of a number given as text under each type.
TEST(Schema, NummernartWieSqliteSpeichert) {
    testhilfen::TempVerzeichnis ordner;
    const std::string datei = ordner.datei("typen.db");
    const std::vector<std::string> typen = {"",        "INTEGER", "int",          "BIGINT",
                                            "TEXT",    "VARCHAR(10)", "CLOB",     "BLOB",
                                            "REAL",    "double",  "FLOAT",        "NUMERIC",
                                            "DECIMAL(10,5)", "BOOLEAN", "DATE",   "FLOATING POINT",
                                            "CHARINT", "STRING"};
    for (std::size_t i = 0; i < typen.size(); ++i) {
        const std::string t = "t" + std::to_string(i);
        testhilfen::sql(datei, "CREATE TABLE " + t + " (ID " + typen[i] + "); INSERT INTO " + t +
                                   " VALUES ('12')");
        const std::string gespeichert = testhilfen::abfrage(datei, "SELECT typeof(ID) FROM " + t)
                                            .at(0)
                                            .at(0);
        const Nummernart art = nummernart(typen[i]);
        const std::string erwartet = art == Nummernart::Ganz       ? "integer"
                                     : art == Nummernart::Gleitend ? "real"
                                                                   : "text";
        EXPECT_EQ(erwartet, gespeichert) << "ID " << typen[i];
    }
}

// The program's own UIDs: version 7 in urn:uuid form, each after the one before (so that an
// import appends to the UID index), none twice, with the time of their making in front.
TEST(Schema, EigeneUidsSindZeitlichGeordnetUndEindeutig) {
    const std::regex form(
        "urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    const auto ms = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const auto vorher = ms();
    UidGeber geber;
    std::vector<std::string> uids;
    for (int i = 0; i < 200000; ++i)
        uids.emplace_back(geber.naechste());
    const auto nachher = ms();
    for (std::size_t i = 0; i < uids.size(); i += 997)
        EXPECT_TRUE(std::regex_match(uids[i], form)) << uids[i];
    EXPECT_TRUE(std::is_sorted(uids.begin(), uids.end()));
    EXPECT_EQ(std::adjacent_find(uids.begin(), uids.end()), uids.end());
    const auto zeit = [](const std::string& u) {
        return std::stoll(u.substr(9, 8) + u.substr(18, 4), nullptr, 16);
    };
    EXPECT_GE(zeit(uids.front()), vorher);
    EXPECT_LE(zeit(uids.back()), nachher + 1);
    // Another maker at the same moment starts elsewhere in the random part.
    UidGeber anderer;
    EXPECT_NE(std::string(anderer.naechste()).substr(24), uids.back().substr(24));
}
