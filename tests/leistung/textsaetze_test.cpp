#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "generator.h"
#include "zeilenpuffer.h"

namespace {

Zeilenpuffer::Zeile ansicht(const generator::Zeile& z) {
    Zeilenpuffer::Zeile a;
    for (std::size_t i = 0; i < a.size(); ++i)
        a[i] = z[i];
    return a;
}

void laden(Zeilenpuffer& p, const std::vector<generator::Zeile>& zeilen) {
    p.leeren();
    for (const auto& z : zeilen)
        p.zeileAnfuegen(ansicht(z));
}

void pruefeGleich(const Zeilenpuffer& p, const std::vector<generator::Zeile>& zeilen) {
    ASSERT_EQ(p.zeilen(), zeilen.size());
    for (std::size_t i = 0; i < zeilen.size(); ++i)
        for (Spalte s : AlleSpalten)
            ASSERT_EQ(p.wert(i, s), zeilen[i][static_cast<std::size_t>(s)])
                << "Zeile " << i << ", Spalte " << static_cast<int>(s);
}

}  // namespace

// Lengths at the edges of the length prefix (127/128, 16383/16384), of the inline copy
// (3/4, 7/8, 16/17, 32/33), a NUL inside a value, and a value longer than a step of growth.
TEST(Textsaetze, KeepsValuesOfEveryLengthExactly) {
    const std::size_t laengen[] = {
        0, 1, 3, 4, 7, 8, 16, 17, 32, 33, 127, 128, 16383, 16384, (1u << 20) + 5};
    std::vector<std::string> werte;
    for (std::size_t n : laengen) {
        std::string w(n, 'x');
        for (std::size_t i = 0; i < n; ++i)
            w[i] = static_cast<char>('a' + (i * 7 + n) % 26);
        werte.push_back(w);
    }
    werte.push_back(std::string("a\0b", 3));

    Textsaetze t;
    for (int durchgang = 0; durchgang < 2; ++durchgang) {
        // The second time into the kept memory.
        t.leeren();
        for (const auto& w : werte) {
            const std::string_view felder[] = {"vor", w, "nach"};
            t.anfuegen(felder);
        }
        ASSERT_EQ(t.anzahl(), werte.size());
        for (std::size_t i = 0; i < werte.size(); ++i) {
            EXPECT_EQ(t.feld(i, 0), "vor");
            EXPECT_EQ(t.feld(i, 1), werte[i]) << "Länge " << werte[i].size();
            EXPECT_EQ(t.feld(i, 2), "nach");
        }
    }
}

TEST(Zeilenpuffer, HoldsAManyBlockLoadAndReusesItsMemoryForTheNext) {
    const auto zeilen = generator::zeilen(30000);  // about 3 MB of text: many steps of growth
    Zeilenpuffer p;
    laden(p, generator::zeilen(1));
    const char* erster = p.wert(0, Spalte::ID).data();
    laden(p, zeilen);
    pruefeGleich(p, zeilen);
    const std::size_t speicher = p.speicher();
    // Growing moved nothing: the first row lies where it lay when it was alone.
    EXPECT_EQ(p.wert(0, Spalte::ID).data(), erster);

    // A smaller load, then the same again: nothing of the first may show through, and the
    // memory of the first load is enough for the second.
    laden(p, generator::zeilen(10, 99));
    pruefeGleich(p, generator::zeilen(10, 99));
    laden(p, zeilen);
    pruefeGleich(p, zeilen);
    EXPECT_EQ(p.speicher(), speicher);

    EXPECT_THROW(p.wert(zeilen.size(), Spalte::ID), std::out_of_range);
    EXPECT_THROW(p.wert(0, static_cast<Spalte>(SpaltenZahl)), std::out_of_range);
    EXPECT_THROW(p.wert(0, static_cast<Spalte>(-1)), std::out_of_range);
}

TEST(Reservierung, GrowsInPlaceUpToItsSizeAndNoFurther) {
    constexpr std::size_t KiB = 1024;
    Reservierung r(1024 * KiB, 64 * KiB);
    char* anfang = r.daten();
    r.bereitstellen(10);
    ASSERT_GE(r.nutzbar(), 10u);
    std::memset(anfang, 'a', r.nutzbar());
    r.bereitstellen(700 * KiB);
    EXPECT_EQ(r.nutzbar(), 704 * KiB) << "in whole steps";
    std::memset(anfang + 10, 'b', 700 * KiB - 10);
    EXPECT_EQ(r.daten(), anfang);
    EXPECT_EQ(anfang[0], 'a');
    EXPECT_EQ(anfang[9], 'a');

    EXPECT_THROW(r.bereitstellen(1024 * KiB + 1), std::bad_alloc);
    r.bereitstellen(1024 * KiB);
    EXPECT_EQ(r.nutzbar(), 1024 * KiB);
    anfang[1024 * KiB - 1] = 'z';
    EXPECT_EQ(anfang[700 * KiB - 1], 'b');
}

// Whole large pages need a start on a step boundary; the reservation still ends where it says.
TEST(Reservierung, StartsOnAStepBoundary) {
    constexpr std::size_t KiB = 1024;
    for (const auto& [schritt, gross] : {std::pair{64 * KiB, false}, std::pair{2048 * KiB, true}}) {
        Reservierung r(8 * schritt, schritt, gross);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(r.daten()) % schritt, 0u) << schritt;
        r.bereitstellen(8 * schritt);
        std::memset(r.daten(), 'r', 8 * schritt);
        EXPECT_EQ(r.daten()[8 * schritt - 1], 'r');
        EXPECT_THROW(r.bereitstellen(8 * schritt + 1), std::bad_alloc);
    }
}
