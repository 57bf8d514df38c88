#pragma once

#include <string>
#include <vector>

#include "abgleich.h"

// What the program finds in its two modules, by these names, each as befehle::Oberflaeche asks
// for it: the window and the menu's result dialog (Qt), and the sync (libcurl, libxml2,
// libsecret). A call that needs neither loads none of those libraries.
extern "C" {
using FensterZeigen = int(char* programm, const char* datenbank);
using ErgebnisZeigen = void(char* programm, const char* titel, const char* text, bool fehler);
using Abgleichen = void(const abgleich::Abgleichauftrag* auftrag, std::vector<std::string>* bericht);
}

inline constexpr const char* FensterModul = "adressen-fenster.so";
inline constexpr const char* FensterZeigenName = "adressen_fenster_zeigen";
inline constexpr const char* ErgebnisZeigenName = "adressen_ergebnis_zeigen";

inline constexpr const char* AbgleichModul = "adressen-abgleich.so";
inline constexpr const char* AbgleichenName = "adressen_abgleichen";
