/*
 * Checks that the row buffer gives back each stored value by row and column, refuses positions
 * outside it, and can be filled again after being emptied.
 */
#include <gtest/gtest.h>

#include "zeilenpuffer.h"

TEST(Zeilenpuffer, KeepsEveryValueOfEveryRowIncludingEmptyOnes) {
    Zeilenpuffer p;
    p.zeileAnfuegen({"1", "Anna", "Berg", "50667 Köln", "Weg 1", "a@example.de", "x"});
    p.zeileAnfuegen({"", "", "", "", "", "", ""});
    p.zeileAnfuegen({"3", "", "Öz", "", "", "", "07.02.2018 14:03:59"});
    ASSERT_EQ(p.zeilen(), 3u);
    EXPECT_EQ(p.wert(0, Spalte::Wohnort), "50667 Köln");
    EXPECT_EQ(p.wert(0, Spalte::Datum), "x");
    for (Spalte s : AlleSpalten)
        EXPECT_EQ(p.wert(1, s), "");
    EXPECT_EQ(p.wert(2, Spalte::Nachname), "Öz");
    EXPECT_EQ(p.wert(2, Spalte::Datum), "07.02.2018 14:03:59");
    EXPECT_THROW(p.wert(3, Spalte::ID), std::out_of_range);
    // SpaltenZahl as a column is one past the last, just as row 3 is one past rows 0 to 2.
    EXPECT_THROW(p.wert(0, static_cast<Spalte>(SpaltenZahl)), std::out_of_range);

    p.leeren();
    EXPECT_TRUE(p.leer());
    p.zeileAnfuegen({"9", "b", "c", "d", "e", "f", "g"});
    EXPECT_EQ(p.wert(0, Spalte::ID), "9");
    EXPECT_EQ(p.wert(0, Spalte::Datum), "g");
}
