#include "suchvergleich.h"

#include <sqlite3.h>
#include <unicode/uchar.h>

#include <cstdint>
#include <cstring>

namespace {

using Byte = unsigned char;

// Reads one character the way SQLite's LIKE does, so that bytes which are not UTF-8 match as
// they always did: a stray continuation byte stands for itself, overlong forms and surrogates
// read as U+FFFD. The text ends at its zero byte.
std::uint32_t leseLang(const Byte*& z) {
    static constexpr Byte Anfang[64] = {
        0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c,
        0x0d, 0x0e, 0x0f, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19,
        0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
        0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x00, 0x01, 0x02, 0x03,
        0x04, 0x05, 0x06, 0x07, 0x00, 0x01, 0x02, 0x03, 0x00, 0x01, 0x00, 0x00,
    };
    std::uint32_t c = *z++;
    if (c >= 0xc0) {
        c = Anfang[c - 0xc0];
        while ((*z & 0xc0) == 0x80)
            c = (c << 6) + (0x3f & *z++);
        if (c < 0x80 || (c & 0xFFFFF800) == 0xD800 || (c & 0xFFFFFFFE) == 0xFFFE)
            c = 0xFFFD;
    }
    return c;
}

inline std::uint32_t lese(const Byte*& z) {
    return *z < 0x80 ? *z++ : leseLang(z);
}

inline std::uint32_t kleinAscii(std::uint32_t c) {
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// Simple case folding: one character for one character.
inline std::uint32_t falten(std::uint32_t c) {
    if (c < 0x80)
        return kleinAscii(c);
    if (c > 0x10FFFF)
        return c;
    return static_cast<std::uint32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

inline bool gleicherBuchstabe(std::uint32_t a, std::uint32_t b) {
    if ((a | b) < 0x80)
        return kleinAscii(a) == kleinAscii(b);
    return falten(a) == falten(b);
}

// The only letters outside ASCII whose folding lies inside it: ſ (U+017F) folds to s, the
// Kelvin sign (U+212A) to k. A search for those two must look at every character.
inline bool nurAscii(std::uint32_t c) {
    const std::uint32_t k = kleinAscii(c);
    return k != 's' && k != 'k';
}

enum class Ergebnis { Passt, PasstNicht, PasstNirgends };

struct Zeichen {
    std::uint32_t alle;    // %, 0 when it is the ESCAPE character
    std::uint32_t eines;   // _, likewise
    std::uint32_t schutz;  // the ESCAPE character, 0 for none
};

// SQLite's pattern matching for LIKE, step for step; only letters outside A-Z compare folded.
// PasstNirgends: no later start in the text can match either, so the caller stops trying.
Ergebnis vergleichen(const Byte* muster, const Byte* text, const Zeichen& z) {
    const Byte* geschuetzt = nullptr;  // just past an escaped character of the pattern
    std::uint32_t c;
    while ((c = lese(muster)) != 0) {
        if (c == z.alle) {
            // A run of % and _: each _ takes one character of the text.
            while ((c = lese(muster)) == z.alle || (c == z.eines && z.eines != 0)) {
                if (c == z.eines && lese(text) == 0)
                    return Ergebnis::PasstNirgends;
            }
            if (c == 0)
                return Ergebnis::Passt;
            if (c == z.schutz) {
                c = lese(muster);
                if (c == 0)
                    return Ergebnis::PasstNirgends;
            }
            // Try the rest of the pattern at every place where its next character occurs.
            if (c < 0x80 && nurAscii(c)) {
                const char halt[3] = {static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c),
                                      static_cast<char>(kleinAscii(c)), 0};
                for (;;) {
                    text += std::strcspn(reinterpret_cast<const char*>(text), halt);
                    if (*text == 0)
                        break;
                    ++text;
                    const Ergebnis e = vergleichen(muster, text, z);
                    if (e != Ergebnis::PasstNicht)
                        return e;
                }
            } else {
                const std::uint32_t gesucht = falten(c);
                std::uint32_t c2;
                while ((c2 = lese(text)) != 0) {
                    // ASCII only ever folds to ASCII.
                    if ((c2 < 0x80 && gesucht >= 0x80) || falten(c2) != gesucht)
                        continue;
                    const Ergebnis e = vergleichen(muster, text, z);
                    if (e != Ergebnis::PasstNicht)
                        return e;
                }
            }
            return Ergebnis::PasstNirgends;
        }
        if (c == z.schutz) {
            c = lese(muster);
            if (c == 0)
                return Ergebnis::PasstNicht;
            geschuetzt = muster;
        }
        const std::uint32_t c2 = lese(text);
        if (c == c2 || (c2 != 0 && gleicherBuchstabe(c, c2)))
            continue;
        if (c == z.eines && muster != geschuetzt && c2 != 0)
            continue;
        return Ergebnis::PasstNicht;
    }
    return *text == 0 ? Ergebnis::Passt : Ergebnis::PasstNicht;
}

int zeichenZahl(const Byte* z) {
    int n = 0;
    while (*z != 0) {
        if (*z++ >= 0xc0)
            while ((*z & 0xc0) == 0x80)
                ++z;
        ++n;
    }
    return n;
}

// like(pattern, text [, escape]): `text LIKE pattern [ESCAPE escape]`.
void like(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    const Byte* muster = sqlite3_value_text(argv[0]);
    const Byte* text = sqlite3_value_text(argv[1]);
    // The same limit as SQLite's: a long pattern of % costs time quadratic in its length.
    const int laenge = sqlite3_value_bytes(argv[0]);
    if (laenge >
        sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1)) {
        sqlite3_result_error(ctx, "LIKE or GLOB pattern too complex", -1);
        return;
    }
    Zeichen z{'%', '_', 0};
    if (argc == 3) {
        const Byte* schutz = sqlite3_value_text(argv[2]);
        if (!schutz)
            return;
        if (zeichenZahl(schutz) != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        z.schutz = leseLang(schutz);
        if (z.schutz == z.alle)
            z.alle = 0;
        if (z.schutz == z.eines)
            z.eines = 0;
    }
    if (muster && text)
        sqlite3_result_int(ctx, vergleichen(muster, text, z) == Ergebnis::Passt);
}

}  // namespace

int likeEinrichten(sqlite3* db) {
    constexpr int Art = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    int rc = sqlite3_create_function(db, "like", 2, Art, nullptr, like, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function(db, "like", 3, Art, nullptr, like, nullptr, nullptr);
    return rc;
}
