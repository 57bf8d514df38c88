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
constexpr const char* parameter(Spalte s) {
    switch (s) {
        case Spalte::ID:
            return ":id";
        case Spalte::Vorname:
            return ":vorname";
        case Spalte::Nachname:
            return ":nachname";
        case Spalte::Wohnort:
            return ":wohnort";
        case Spalte::Strasse:
            return ":strasse";
        case Spalte::EMail:
            return ":email";
        case Spalte::Datum:
            return ":datum";
    }
    return "";
}

// One value per column, addressed by column; still a plain array for whoever needs the sequence.
template <class T>
struct Spaltenwerte : std::array<T, SpaltenZahl> {
    using std::array<T, SpaltenZahl>::operator[];
    T& operator[](Spalte s) { return (*this)[static_cast<std::size_t>(s)]; }
    const T& operator[](Spalte s) const { return (*this)[static_cast<std::size_t>(s)]; }
};
