#include <gtest/gtest.h>

#include "zeilenpuffer.h"

TEST(Zeilenpuffer, KeepsEveryValueOfEveryRowIncludingEmptyOnes) {
    Zeilenpuffer p;
    p.zeileAnfuegen({"1", "Anna", "Berg", "50667 Köln", "Weg 1", "a@example.de", "x"});
    p.zeileAnfuegen({"", "", "", "", "", "", ""});
    p.zeileAnfuegen({"3", "", "Öz", "", "", "", "07.02.2018 14:03:59"});
    ASSERT_EQ(p.zeilen(), 3u);
    EXPECT_EQ(p.wert(0, 3), "50667 Köln");
    EXPECT_EQ(p.wert(0, 6), "x");
    for (int s = 0; s < 7; ++s)
        EXPECT_EQ(p.wert(1, s), "");
    EXPECT_EQ(p.spalte(2)[2], "Öz");
    EXPECT_EQ(p.spalte(6)[2], "07.02.2018 14:03:59");
    EXPECT_EQ(p.spalte(0).size(), 3u);
    EXPECT_THROW(p.wert(3, 0), std::out_of_range);
    EXPECT_THROW(p.wert(0, 7), std::out_of_range);

    p.leeren();
    EXPECT_TRUE(p.leer());
    p.zeileAnfuegen({"9", "b", "c", "d", "e", "f", "g"});
    EXPECT_EQ(p.wert(0, 0), "9");
    EXPECT_EQ(p.wert(0, 6), "g");
}
