#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// The columns of Namen in table order, written out here once: the enum Spalte, the table of
// what the program says about them and the row type Eintrag are all made from this list.
// X(column = its name in SQL and the header of our own CSV file, member of Eintrag, SQL type,
//   named parameter for a value, the one for the value as the window showed it,
//   name for the user, line of the help)
#define ADRESSEN_SPALTEN(X)                                                                        \
    X(ID, nummer, "INTEGER PRIMARY KEY", ":id", ":id", "Nummer",                                  \
      "Nummer des Eintrags (INTEGER PRIMARY KEY)")                                                 \
    X(Vorname, vorname, "TEXT", ":vorname", ":gezeigt_vorname", "Vorname",                        \
      "Vorname (TEXT, wie alle folgenden)")                                                        \
    X(Nachname, nachname, "TEXT", ":nachname", ":gezeigt_nachname", "Nachname", "Nachname")        \
    X(Wohnort, wohnort, "TEXT", ":wohnort", ":gezeigt_wohnort", "Wohnort",                        \
      "Postleitzahl, Leerzeichen, Ort, etwa „50667 Köln“")                                         \
    X(Strasse, strasse, "TEXT", ":strasse", ":gezeigt_strasse", "Straße", "Straße und Hausnummer") \
    X(EMail, email, "TEXT", ":email", ":gezeigt_email", "E-Mail", "E-Mail-Adresse")                \
    X(Datum, datum, "TEXT", ":datum", ":gezeigt_datum", "Datum",                                  \
      "letzte Änderung als „TT.MM.JJJJ hh:mm:ss“")

#define ADRESSEN_SPALTE_AUFZAEHLEN(spalte, ...) spalte,
enum class Spalte { ADRESSEN_SPALTEN(ADRESSEN_SPALTE_AUFZAEHLEN) };
#undef ADRESSEN_SPALTE_AUFZAEHLEN

// Everything the program says about a column, in the one table the statements, the new table,
// the CSV header and the help are made from.
struct Spaltenbeschreibung {
    Spalte spalte;
    const char* name;         // in SQL, and the header of our own CSV file
    const char* typ;          // in CREATE TABLE
    const char* parameter;    // the named parameter that carries a value for the column
    const char* gezeigt;      // the one that carries the value as the window showed it
    const char* bezeichnung;  // what the user is told the column is called
    const char* hilfe;        // the line of the help
};
#define ADRESSEN_SPALTE_BESCHREIBEN(spalte, mitglied, typ, parameter, gezeigt, bezeichnung, hilfe) \
    {Spalte::spalte, #spalte, typ, parameter, gezeigt, bezeichnung, hilfe},
inline constexpr Spaltenbeschreibung Spaltentabelle[] = {
    ADRESSEN_SPALTEN(ADRESSEN_SPALTE_BESCHREIBEN)};
#undef ADRESSEN_SPALTE_BESCHREIBEN

inline constexpr std::size_t SpaltenZahl = std::size(Spaltentabelle);
inline constexpr std::array<Spalte, SpaltenZahl> AlleSpalten = [] {
    std::array<Spalte, SpaltenZahl> a{};
    for (std::size_t i = 0; i < SpaltenZahl; ++i)
        a[i] = Spaltentabelle[i].spalte;
    return a;
}();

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
constexpr bool istInhalt(Spalte s) {
    return s != Spalte::ID && s != Spalte::Datum;
}

inline constexpr std::size_t InhaltsSpalten = [] {
    std::size_t n = 0;
    for (const Spaltenbeschreibung& b : Spaltentabelle)
        n += istInhalt(b.spalte) ? 1 : 0;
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

// One row of Namen, every column as text, under the column's member name or by Spalte.
struct Eintrag {
#define ADRESSEN_SPALTE_MITGLIED(spalte, mitglied, ...) std::string mitglied;
    ADRESSEN_SPALTEN(ADRESSEN_SPALTE_MITGLIED)
#undef ADRESSEN_SPALTE_MITGLIED

    bool operator==(const Eintrag&) const = default;

    std::string& operator[](Spalte s) { return this->*Mitglieder[static_cast<std::size_t>(s)]; }
    const std::string& operator[](Spalte s) const {
        return this->*Mitglieder[static_cast<std::size_t>(s)];
    }

    // Two entries are the same person when their content columns agree; number and stamp do not
    // count.
    bool gleicherInhalt(const Eintrag& e) const {
        for (Spalte s : AlleSpalten)
            if (istInhalt(s) && (*this)[s] != e[s])
                return false;
        return true;
    }
    bool ohneInhalt() const {
        for (Spalte s : AlleSpalten)
            if (istInhalt(s) && !(*this)[s].empty())
                return false;
        return true;
    }
    // The content columns in one text, to find an entry by its content: separated by a control
    // character that no typed text holds.
    std::string inhaltsSchluessel() const {
        std::string k;
        bool erste = true;
        for (Spalte s : AlleSpalten)
            if (istInhalt(s)) {
                if (!erste)
                    k += '\x1f';
                erste = false;
                k += (*this)[s];
            }
        return k;
    }

  private:
#define ADRESSEN_SPALTE_ZEIGER(spalte, mitglied, ...) &Eintrag::mitglied,
    static constexpr std::string Eintrag::*Mitglieder[SpaltenZahl] = {
        ADRESSEN_SPALTEN(ADRESSEN_SPALTE_ZEIGER)};
#undef ADRESSEN_SPALTE_ZEIGER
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
