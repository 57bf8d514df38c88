/*
 * Checks the generated address rows first in memory and then as written to a database. The rows
 * must be reproducible from count and seed, since later comparisons call the generator again for
 * the expected values instead of storing them. Their form is checked column by column, each length
 * or digit check standing before the code that indexes or converts the text. The last test writes
 * the same rows into both kinds of table and reads them back.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "generator.h"
#include "testhilfen.h"

namespace {

// An empty text does not count as digits, so a text that passes can go to a number conversion
// without having nothing to parse.
bool ziffern(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Reads the two characters at pos as a decimal number, so "08" gives 8. stoi throws if they do not
// start with a number, and substr throws if pos lies behind the end.
int zahl(const std::string& s, std::size_t pos) {
    return std::stoi(s.substr(pos, 2));
}

}  // namespace

TEST(Generator, TheSameSeedGivesTheSameRowsAndAnotherSeedOthers) {
    EXPECT_EQ(generator::zeilen(500), generator::zeilen(500));
    EXPECT_EQ(generator::zeilen(500, 7), generator::zeilen(500, 7));
    EXPECT_NE(generator::zeilen(500, 7), generator::zeilen(500, 8));
    // The first row of the default seed, so that a change of the benchmark data shows.
    const generator::Zeile erste = generator::zeilen(1).front();
    // The columns are number, first name, surname, postcode with place, street, e-mail and date;
    // the tests below use these positions as z[0] to z[6].
    EXPECT_EQ(erste, (generator::Zeile{"1", "Hans-Jürgen", "Meyer", "28686 Bremen",
                                       "Große Düwelstraße 182", "hans-juergen.meyer@outlook.de",
                                       "18.05.2013 19:28:46"}));
}

TEST(Generator, RowsFollowTheConventionsTheSearchesRelyOn) {
    std::set<std::string> nachnamen;
    bool umlaut = false;
    long vorher = 0;
    for (const auto& z : generator::zeilen(3000)) {
        // ASSERT leaves the test here, because stol below would throw on a text without digits.
        ASSERT_TRUE(ziffern(z[0])) << z[0];
        // Starting from 0, the first number must be at least 1 and each later one larger than the
        // last; gaps are allowed.
        EXPECT_GT(std::stol(z[0]), vorher);
        vorher = std::stol(z[0]);
        EXPECT_FALSE(z[1].empty());
        EXPECT_FALSE(z[2].empty());
        nachnamen.insert(z[2]);
        // An umlaut takes two bytes in UTF-8, so it is searched for as a string and not as a
        // single char.
        umlaut = umlaut || z[2].find("ü") != std::string::npos ||
                 z[2].find("ö") != std::string::npos || z[2].find("ä") != std::string::npos ||
                 z[2].find("ß") != std::string::npos;

        // "PLZ Ort": five digits, a space at position 6, the place from position 7.
        ASSERT_GT(z[3].size(), 6u) << z[3];
        EXPECT_TRUE(ziffern(std::string_view(z[3]).substr(0, 5))) << z[3];
        EXPECT_EQ(z[3][5], ' ');
        EXPECT_NE(z[3][6], ' ');

        EXPECT_FALSE(z[4].empty());
        if (!z[5].empty()) {
            // Equal first and last positions mean at most one '@'. Without one both are npos and
            // equal too, so the next check is needed as well.
            EXPECT_EQ(z[5].find('@'), z[5].rfind('@')) << z[5];
            EXPECT_NE(z[5].find('@'), std::string::npos) << z[5];
            // The bytes are read as unsigned char: where char is signed, a byte such as 0xC3 would
            // be negative and pass the comparison.
            for (unsigned char c : z[5])
                EXPECT_LT(c, 0x80) << z[5];
        }

        // "DD.MM.YYYY hh:nn:ss", a real date and time.
        const std::string& d = z[6];
        // The fixed length makes the positions below valid: in "18.05.2013 19:28:46" the
        // separators stand at 2, 5, 10, 13 and 16.
        ASSERT_EQ(d.size(), 19u) << d;
        EXPECT_EQ(
            d.substr(2, 1) + d.substr(5, 1) + d.substr(10, 1) + d.substr(13, 1) + d.substr(16, 1),
            ".. ::")
            << d;
        EXPECT_GE(zahl(d, 0), 1);
        EXPECT_LE(zahl(d, 0), 31);
        EXPECT_GE(zahl(d, 3), 1);
        EXPECT_LE(zahl(d, 3), 12);
        EXPECT_LE(zahl(d, 11), 23);
        EXPECT_LE(zahl(d, 14), 59);
        EXPECT_LE(zahl(d, 17), 59);
    }
    EXPECT_TRUE(umlaut);
    // Surnames repeat, as in a real address book: sorting has ties to keep in order.
    EXPECT_LT(nachnamen.size(), 200u);
}

TEST(Generator, WritesBothKindsOfTable) {
    struct Fall {
        generator::Schema schema;
        const char* idTyp;
    };
    for (const Fall f : {Fall{generator::Schema::IntegerPrimaryKey, "integer"},
                         Fall{generator::Schema::OhneTypen, "text"}}) {
        // A new directory for each case, since writing into a file that already has the table
        // throws.
        testhilfen::TempVerzeichnis verzeichnis;
        const std::string datei = verzeichnis.datei("Adressen.db");
        generator::schreibeDatenbank(datei, f.schema, 300);

        const auto erwartet = generator::zeilen(300);
        const auto gelesen = testhilfen::zeilen(datei);
        ASSERT_EQ(gelesen.size(), erwartet.size());
        for (std::size_t i = 0; i < erwartet.size(); ++i)
            EXPECT_EQ(gelesen[i], erwartet[i]) << "Zeile " << i;
        // DISTINCT gives a single row only if all the IDs are stored with the same type.
        EXPECT_EQ(testhilfen::abfrage(datei, "SELECT DISTINCT typeof(ID) FROM Namen"),
                  (std::vector<std::vector<std::string>>{{f.idTyp}}));

        // The table exists now: a second run must not add to it.
        EXPECT_THROW(generator::schreibeDatenbank(datei, f.schema, 1), std::runtime_error);
    }
}
