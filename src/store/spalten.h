#pragma once

#include <array>
#include <cstddef>

// The columns of Namen in table order: rows are read and inserted in this order.
enum class Spalte { ID, Vorname, Nachname, Wohnort, Strasse, EMail, Datum };

inline constexpr std::size_t SpaltenZahl = 7;
inline constexpr std::array<Spalte, SpaltenZahl> AlleSpalten{
    Spalte::ID,      Spalte::Vorname, Spalte::Nachname, Spalte::Wohnort,
    Spalte::Strasse, Spalte::EMail,   Spalte::Datum};

// The named parameter that carries a value for the column in the statement catalogue.
struct Spaltenparameter {
    Spalte spalte;
    const char* name;
};
inline constexpr Spaltenparameter Parameternamen[] = {
    {Spalte::ID, ":id"},           {Spalte::Vorname, ":vorname"}, {Spalte::Nachname, ":nachname"},
    {Spalte::Wohnort, ":wohnort"}, {Spalte::Strasse, ":strasse"}, {Spalte::EMail, ":email"},
    {Spalte::Datum, ":datum"},
};
constexpr const char* parameter(Spalte s) {
    for (const Spaltenparameter& p : Parameternamen)
        if (p.spalte == s)
            return p.name;
    return nullptr;
}
static_assert(
    [] {
        for (Spalte s : AlleSpalten)
            if (!parameter(s))
                return false;
        return true;
    }(),
    "every column has its parameter");

// One value per column, addressed by column; still a plain array for whoever needs the sequence.
template <class T>
struct Spaltenwerte : std::array<T, SpaltenZahl> {
    using std::array<T, SpaltenZahl>::operator[];
    T& operator[](Spalte s) { return (*this)[static_cast<std::size_t>(s)]; }
    const T& operator[](Spalte s) const { return (*this)[static_cast<std::size_t>(s)]; }
};
