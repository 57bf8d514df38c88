#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// The columns of Namen in table order: rows are read and inserted in this order.
enum class Spalte { ID, Vorname, Nachname, Wohnort, Strasse, EMail, Datum };

// Everything the program says about a column, in the one table the statements, the new table,
// the CSV header and the help are made from.
struct Spaltenbeschreibung {
    Spalte spalte;
    const char* name;       // in SQL, and the header of our own CSV file
    const char* typ;        // in CREATE TABLE
    const char* parameter;  // the named parameter that carries a value for the column
    const char* gezeigt;    // the one that carries the value as the window showed it
    const char* hilfe;      // the line of the help
};
inline constexpr Spaltenbeschreibung Spaltentabelle[] = {
    {Spalte::ID, "ID", "INTEGER PRIMARY KEY", ":id", ":id", "Nummer des Eintrags (INTEGER PRIMARY KEY)"},
    {Spalte::Vorname, "Vorname", "TEXT", ":vorname", ":gezeigt_vorname", "Vorname (TEXT, wie alle folgenden)"},
    {Spalte::Nachname, "Nachname", "TEXT", ":nachname", ":gezeigt_nachname", "Nachname"},
    {Spalte::Wohnort, "Wohnort", "TEXT", ":wohnort", ":gezeigt_wohnort", "Postleitzahl, Leerzeichen, Ort, etwa „50667 Köln“"},
    {Spalte::Strasse, "Strasse", "TEXT", ":strasse", ":gezeigt_strasse", "Straße und Hausnummer"},
    {Spalte::EMail, "EMail", "TEXT", ":email", ":gezeigt_email", "E-Mail-Adresse"},
    {Spalte::Datum, "Datum", "TEXT", ":datum", ":gezeigt_datum", "letzte Änderung als „TT.MM.JJJJ hh:mm:ss“"},
};

inline constexpr std::size_t SpaltenZahl = std::size(Spaltentabelle);
inline constexpr std::array<Spalte, SpaltenZahl> AlleSpalten = [] {
    std::array<Spalte, SpaltenZahl> a{};
    for (std::size_t i = 0; i < SpaltenZahl; ++i)
        a[i] = Spaltentabelle[i].spalte;
    return a;
}();
static_assert(
    [] {
        for (std::size_t i = 0; i < SpaltenZahl; ++i)
            if (static_cast<std::size_t>(Spaltentabelle[i].spalte) != i)
                return false;
        return true;
    }(),
    "the table lists the columns in the order of Spalte");

constexpr const Spaltenbeschreibung& beschreibung(Spalte s) {
    return Spaltentabelle[static_cast<std::size_t>(s)];
}
constexpr const char* parameter(Spalte s) {
    return beschreibung(s).parameter;
}
constexpr const char* spaltenName(Spalte s) {
    return beschreibung(s).name;
}

// The columns an entry's content is: all but the number and the stamp. Two entries with equal
// content are the same person.
constexpr bool inhalt(Spalte s) {
    return s != Spalte::ID && s != Spalte::Datum;
}

inline constexpr std::size_t InhaltsSpalten = [] {
    std::size_t n = 0;
    for (const Spaltenbeschreibung& b : Spaltentabelle)
        n += inhalt(b.spalte) ? 1 : 0;
    return n;
}();

// A number is a whole number for the program (the next free one, the export's order, our own
// file's numbers) only with at most this many digits, so that adding one cannot overflow.
inline constexpr std::size_t NummerHoechstensStellen = 18;

// One value per column, addressed by column; still a plain array for whoever needs the sequence.
template <class T>
struct Spaltenwerte : std::array<T, SpaltenZahl> {
    using std::array<T, SpaltenZahl>::operator[];
    T& operator[](Spalte s) { return (*this)[static_cast<std::size_t>(s)]; }
    const T& operator[](Spalte s) const { return (*this)[static_cast<std::size_t>(s)]; }
};

#if defined(__clang__) && defined(_GLIBCXX_RELEASE) && _GLIBCXX_RELEASE < 13
// clang cannot evaluate libstdc++ 12's std::string at compile time. The fuzzing build (clang)
// compiles only the readers and writers, which need the texts at run time only: made once at
// start-up.
template <std::string (*Erzeuger)()>
struct FesterText {
    static inline const char* const text = [] {
        static const std::string s = Erzeuger();
        return s.c_str();
    }();
};
#else
// A text made at compile time by `Erzeuger`, kept as a constant with static storage, so that
// statements built from the table above are as fixed as written ones.
template <std::string (*Erzeuger)()>
struct FesterText {
    static constexpr std::size_t laenge = [] {
        const std::string s = Erzeuger();
        return s.size();
    }();
    static constexpr std::array<char, laenge + 1> zeichen = [] {
        std::array<char, laenge + 1> a{};
        const std::string s = Erzeuger();
        for (std::size_t i = 0; i < laenge; ++i)
            a[i] = s[i];
        return a;
    }();
    static constexpr const char* text = zeichen.data();
};
#endif

// The columns joined by `trenner`, each as `teil` makes it, for those `nehmen` accepts.
template <class Teil, class Nehmen>
constexpr std::string spaltenListe(std::string_view trenner, Teil teil, Nehmen nehmen) {
    std::string s;
    for (const Spaltenbeschreibung& b : Spaltentabelle) {
        if (!nehmen(b.spalte))
            continue;
        if (!s.empty())
            s += trenner;
        s += teil(b);
    }
    return s;
}
template <class Teil>
constexpr std::string spaltenListe(std::string_view trenner, Teil teil) {
    return spaltenListe(trenner, teil, [](Spalte) { return true; });
}
