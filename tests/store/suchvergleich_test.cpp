#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "sqlite3connection.h"
#include "testhilfen.h"

namespace {

using Wert = std::optional<std::string>;

// `text LIKE muster [ESCAPE schutz]` on a connection: "1", "0", "NULL" or the error message.
std::string like(sqlite3* db, const Wert& text, const Wert& muster,
                 const std::optional<Wert>& schutz = std::nullopt) {
    const char* sql = schutz ? "SELECT ?1 LIKE ?2 ESCAPE ?3" : "SELECT ?1 LIKE ?2";
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    const auto binde = [&](int i, const Wert& w) {
        if (w)
            sqlite3_bind_text(s, i, w->data(), static_cast<int>(w->size()), SQLITE_TRANSIENT);
    };
    binde(1, text);
    binde(2, muster);
    if (schutz)
        binde(3, *schutz);
    std::string ergebnis;
    if (sqlite3_step(s) == SQLITE_ROW)
        ergebnis = sqlite3_column_type(s, 0) == SQLITE_NULL
                       ? "NULL"
                       : std::to_string(sqlite3_column_int(s, 0));
    else
        ergebnis = sqlite3_errmsg(db);
    sqlite3_finalize(s);
    return ergebnis;
}

using testhilfen::gefaltet;

// The program's connection against a plain one with SQLite's own LIKE.
class Suchvergleich : public ::testing::Test {
  protected:
    void SetUp() override {
        programm.setDatabaseName(":memory:");
        ASSERT_EQ(sqlite3_open(":memory:", &sqlite), SQLITE_OK);
    }
    void TearDown() override { sqlite3_close(sqlite); }

    std::string zufall(const std::vector<std::string>& teile, std::size_t hoechstens) {
        std::string s;
        for (std::size_t n = wuerfel() % (hoechstens + 1); n > 0; --n)
            s += teile[wuerfel() % teile.size()];
        return s;
    }

    SQLite3Connection programm;
    sqlite3* sqlite = nullptr;
    std::mt19937 wuerfel{21};
};

// Case aside, nothing changes: where no letter outside A-Z is involved, the program's LIKE and
// SQLite's give the same answer, down to NULL, ESCAPE, its errors and bytes that are not UTF-8.
TEST_F(Suchvergleich, WithoutLettersBeyondAsciiEveryAnswerIsSQLitesOwn) {
    const std::vector<std::string> teile = {"a", "A",  "b", "k",    "K",    "s",    "S", "%",
                                            "_", "\\", " ", "\xC3", "\x80", "\xFF", "1", "xY"};
    const std::vector<std::optional<Wert>> schutz = {std::nullopt, Wert("\\"),        Wert("%"),
                                                     Wert("_"),    Wert("a"),         Wert("ab"),
                                                     Wert(""),     Wert(std::nullopt)};
    for (int i = 0; i < 20000; ++i) {
        const std::string text = zufall(teile, 6);
        const std::string muster = zufall(teile, 5);
        const auto& s = schutz[static_cast<std::size_t>(i) % schutz.size()];
        ASSERT_EQ(like(programm.handle(), text, muster, s), like(sqlite, text, muster, s))
            << "'" << text << "' LIKE '" << muster << "'";
    }
    struct Fall {
        Wert text, muster;
        std::optional<Wert> schutz;
    };
    const Fall faelle[] = {
        {std::nullopt, "%", {}},
        {"a", std::nullopt, {}},
        {std::string("ab\0cd", 5), "ab", {}},  // the text ends at a zero byte, as always
        {"a", "a\\", Wert("\\")},
        {"\xC0\x80", "_", {}},
        {"\xE2\x82", "_", {}},
        // The limit on the pattern's length holds even where the text is NULL.
        {"x", std::string(50000, '%'), {}},
        {"x", std::string(50001, '%'), {}},
        {std::nullopt, std::string(50001, '%'), {}},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(like(programm.handle(), f.text, f.muster, f.schutz),
                  like(sqlite, f.text, f.muster, f.schutz));
    EXPECT_EQ(like(programm.handle(), "x", std::string(50001, '%')),
              "LIKE or GLOB pattern too complex");
    EXPECT_EQ(like(programm.handle(), "x", "x", Wert("ab")),
              "ESCAPE expression must be a single character");
}

// Every letter of every alphabet matches as its simple case folding: the program's answer is
// SQLite's answer for text and pattern folded, one character for one.
TEST_F(Suchvergleich, EveryLetterMatchesAsItsSimpleCaseFolding) {
    const std::vector<std::string> teile = {"a", "A", "o", "O",      "ö", "Ö", "s", "ss", "ß", "ẞ",
                                            "ſ", "k", "K", "\u212A", "é", "É", "e", "σ",  "Σ", "ς",
                                            "ж", "Ж", "İ", "i",      "%", "_", "😀", " "};
    for (int i = 0; i < 20000; ++i) {
        const std::string text = zufall(teile, 6);
        const std::string muster = zufall(teile, 5);
        ASSERT_EQ(like(programm.handle(), text, muster),
                  like(sqlite, gefaltet(text), gefaltet(muster)))
            << "'" << text << "' LIKE '" << muster << "'";
    }
    struct Fall {
        const char* text;
        const char* muster;
        const char* passt;
    };
    const Fall faelle[] = {
        {"Özdemir", "öz%", "1"},
        {"Ozon", "öz%", "0"},
        {"Oezdemir", "öz%", "0"},
        {"STRAẞER", "straß%", "1"},
        {"Strasser", "straß%", "0"},
        {"Müller", "MÜLLER", "1"},
        {"Muller", "MÜLLER", "0"},
        {"Mueller", "MÜLLER", "0"},
        {"ÉCOLE", "%é%", "1"},
        {"Kelvin", "\u212A%", "1"},
        {"Ö", "_", "1"},
        {"Öz", "%_", "1"},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(like(programm.handle(), f.text, f.muster), f.passt)
            << "'" << f.text << "' LIKE '" << f.muster << "'";
}

}  // namespace
