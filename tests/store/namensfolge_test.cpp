#include <gtest/gtest.h>
#include <unicode/coll.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "namensfolge.h"
#include "testhilfen.h"
#include "zeilenpuffer.h"

namespace {

using testhilfen::deutscherSchluessel;

TEST(Namensfolge, ComparesAsGermanDictionariesDo) {
    Namensfolge folge;
    struct Fall {
        const char* vorher;
        const char* nachher;
    };
    // Umlauts beside their base letter, ß as ss, case only where nothing else differs.
    const Fall faelle[] = {
        {"Böhm", "Braun"},       {"Ähnlich", "Bauer"},  {"Mueller", "Muller"},
        {"Muller", "müller"},    {"müller", "Müller"},  {"Müller", "MÜLLER"},
        {"Oezdemir", "Özdemir"}, {"Özdemir", "Ozon"},   {"Strasse", "Straße"},
        {"Straße", "Strauss"},   {"", "Aachen"},        {"van Gogh", "Weiß"},
        {"Weiß", "Zander"},      {"Zander", "Zöllner"}, {"Schneider", "Schneidermann"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(std::string(f.vorher) + " < " + f.nachher);
        EXPECT_LT(folge.vergleichen(f.vorher, f.nachher), 0);
        EXPECT_GT(folge.vergleichen(f.nachher, f.vorher), 0);
        EXPECT_LE(folge.schluesselAnfang(f.vorher), folge.schluesselAnfang(f.nachher));
    }
    // The same letters composed or as a base letter with a combining mark.
    EXPECT_EQ(folge.vergleichen("Müller", "Mu\u0308ller"), 0);
    EXPECT_EQ(folge.vergleichen("", ""), 0);
}

// The program opens ICU's root order, which is German dictionary order only while ICU's German
// collation adds nothing to it; the whole-key comparisons here use the German one itself.
TEST(Namensfolge, GermanCollationIsTheRootOrder) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::Collator> deutsch(
        icu::Collator::createInstance(icu::Locale::getGerman(), status));
    const std::unique_ptr<icu::Collator> wurzel(
        icu::Collator::createInstance(icu::Locale::getRoot(), status));
    ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    EXPECT_TRUE(*deutsch == *wurzel);
    // A collator that differs is seen as different.
    const std::unique_ptr<icu::Collator> telefonbuch(
        icu::Collator::createInstance(icu::Locale("de@collation=phonebook"), status));
    ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    EXPECT_FALSE(*telefonbuch == *wurzel);
}

// Names chosen so that keys start alike (equal names, one a prefix of another, differences after
// the eighth key byte, case and accents only), in a few thousand rows: the order must be the
// one whole ICU sort keys give, ties by the order the rows were loaded in.
TEST(Namensfolge, OrdersTheRowsOfTheCacheByWholeSortKeysInPlace) {
    const std::vector<std::string> nachnamen = {"",
                                                "Müller",
                                                "müller",
                                                "MÜLLER",
                                                "Mu\u0308ller",
                                                "Muller",
                                                "Mueller",
                                                "Schneider",
                                                "Schneidermann",
                                                "Schneiderin",
                                                "Öz",
                                                "Oz",
                                                "Özdemir",
                                                "Oezdemir",
                                                "Ozon",
                                                "Straße",
                                                "Strasse",
                                                "STRASSE",
                                                "de Gruyter",
                                                "van Gogh",
                                                "O'Brien",
                                                "Ærø",
                                                "Ähnlich",
                                                "Zander",
                                                "Weiß",
                                                "Verlängerungsschnurhersteller",
                                                "Verlängerungsschnurherstellerin",
                                                std::string(300, 'a') + "b",
                                                std::string(300, 'a') + "c",
                                                "😀",
                                                "Жуков"};
    const std::vector<std::string> vornamen = {"",     "Anna", "anna", "Änne", "Anne",
                                               "Jörg", "Jorg", "Zoë",  "Zoe",  "Max"};
    std::mt19937 zufall(21);
    std::vector<std::array<std::string, 3>> zeilen;  // number, first name, surname
    for (int i = 0; i < 5000; ++i)
        zeilen.push_back({std::to_string(i), vornamen[zufall() % vornamen.size()],
                          nachnamen[zufall() % nachnamen.size()]});

    std::vector<std::size_t> erwartet(zeilen.size());
    for (std::size_t i = 0; i < erwartet.size(); ++i)
        erwartet[i] = i;
    std::vector<std::string> schluessel;
    for (const auto& z : zeilen)
        schluessel.push_back(deutscherSchluessel(z[2]) + '\0' + deutscherSchluessel(z[1]));
    std::stable_sort(erwartet.begin(), erwartet.end(),
                     [&](std::size_t a, std::size_t b) { return schluessel[a] < schluessel[b]; });

    for (const bool absteigend : {false, true}) {
        SCOPED_TRACE(absteigend ? "Z -> A" : "A -> Z");
        Zeilenpuffer puffer;
        for (const auto& z : zeilen)
            puffer.zeileAnfuegen({z[0], z[1], z[2], "Ort " + z[0], "", "", "Datum " + z[0]});
        Namensfolge folge;
        nachNamenOrdnen(puffer, folge, absteigend);

        ASSERT_EQ(puffer.zeilen(), zeilen.size());
        for (std::size_t i = 0; i < zeilen.size(); ++i) {
            const std::size_t j = erwartet[absteigend ? zeilen.size() - 1 - i : i];
            ASSERT_EQ(puffer.wert(i, Spalte::ID), zeilen[j][0]) << "Zeile " << i;
            // Each row keeps all of its own values.
            ASSERT_EQ(puffer.wert(i, Spalte::Nachname), zeilen[j][2]);
            ASSERT_EQ(puffer.wert(i, Spalte::Vorname), zeilen[j][1]);
            ASSERT_EQ(puffer.wert(i, Spalte::Wohnort), "Ort " + zeilen[j][0]);
            ASSERT_EQ(puffer.wert(i, Spalte::Datum), "Datum " + zeilen[j][0]);
        }
        // Appending after ordering adds at the end, as a load does.
        puffer.zeileAnfuegen({"neu", "", "A", "", "", "", ""});
        EXPECT_EQ(puffer.wert(zeilen.size(), Spalte::ID), "neu");
    }
}

TEST(Namensfolge, NoRowsOrOneRowStayAsTheyAre) {
    Namensfolge folge;
    Zeilenpuffer puffer;
    nachNamenOrdnen(puffer, folge, false);
    EXPECT_TRUE(puffer.leer());
    puffer.zeileAnfuegen({"1", "Anna", "Berg", "", "", "", ""});
    nachNamenOrdnen(puffer, folge, true);
    EXPECT_EQ(puffer.wert(0, Spalte::Nachname), "Berg");
}

}  // namespace
