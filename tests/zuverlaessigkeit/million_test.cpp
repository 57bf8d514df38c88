// A million rows: kept in CI under its own label, as the reloads of a million rows take seconds
// in a debug build and more under the sanitizers.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "lauf.h"

using namespace testhilfen;
using namespace zuv;

namespace {

// A million rows, made by one statement. Everything works, and a change, a delete and an add
// each touch exactly their row.
TEST(Million, ChangeDeleteAndAddTouchExactlyTheirRow) {
    TempVerzeichnis tmp;
    const std::string datei = tmp.datei("Adressen.db");
    constexpr int N = 1000000;
    erzeugeDatenbank(datei, Schema::IntegerPrimaryKey);
    sql(datei,
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
        "INSERT INTO Namen SELECT i, 'V' || i, 'N' || (i % 1000), (10000 + i % 90000) || ' Ort', "
        "'S', 'E', '01.01.2018 00:00:00' FROM n");
    const auto anfang = std::chrono::steady_clock::now();
    Programm p(datei);
    p.starten();
    ASSERT_EQ(p.fenster.liste.size(), static_cast<std::size_t>(N));
    EXPECT_EQ(p.fenster.liste.back(), "1000000 N0, V1000000");

    p.klicken(499999);
    EXPECT_EQ(p.fenster.feld(Feld::EditVorname), "V500000");
    p.tippen(Feld::EditVorname, "Geändert");
    p.tun(&TForm1::ButtonAendernClick);
    p.klicken(p.zeileMitNummer("999999"));
    p.loeschen(Knopf::Ja);
    p.hinzufuegen({"Neu", "N", "", "", ""});
    EXPECT_TRUE(p.fenster.fehler.empty());
    EXPECT_EQ(p.fenster.liste.size(), static_cast<std::size_t>(N));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - anfang)
                        .count();
    std::printf("start, change, delete, add and their reloads of 1,000,000 rows: %lld ms\n",
                static_cast<long long>(ms));

    // Every row but the three still as made.
    EXPECT_EQ(abfrage(datei,
                      "SELECT ID, Vorname FROM Namen WHERE NOT (Vorname = 'V' || ID AND "
                      "Nachname = 'N' || (ID % 1000) AND Datum = '01.01.2018 00:00:00') "
                      "ORDER BY ID"),
              (std::vector<std::vector<std::string>>{{"500000", "Geändert"}, {"1000001", "Neu"}}));
    EXPECT_EQ(abfrage(datei, "SELECT count(*), max(ID) FROM Namen WHERE ID <> 999999"),
              (std::vector<std::vector<std::string>>{{"1000000", "1000001"}}));
}

}  // namespace
