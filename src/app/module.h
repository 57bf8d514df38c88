#pragma once

// What the program finds in the window module, by these names: the window and the menu's
// result dialog, each as befehle::Oberflaeche asks for it.
extern "C" {
using FensterZeigen = int(char* programm, const char* datenbank);
using ErgebnisZeigen = void(char* programm, const char* titel, const char* text, bool fehler);
}

inline constexpr const char* FensterModul = "adressen-fenster.so";
inline constexpr const char* FensterZeigenName = "adressen_fenster_zeigen";
inline constexpr const char* ErgebnisZeigenName = "adressen_ergebnis_zeigen";
