#pragma once

#include <span>

// The main window as designed at 120 pixels per inch; the window scales it once when created.
namespace Fensterdefinition {

enum class Art { Knopf, Beschriftung, Eingabe, Liste, Bild };

enum class Schrift {
    Standard,      // the toolkit's default window font
    Ueberschrift,  // "Arial Rounded MT Bold", 27 px
    Fett,          // the default font, bold
    Fett20,        // 20 px, bold
    Fett40,        // 40 px, bold
};

struct Steuerelement {
    const char* name;
    Art art;
    int links, oben, breite, hoehe;
    const char* text;
    Schrift schrift = Schrift::Standard;
    int tab = -1;  // place in the keyboard focus order, -1 for none
    bool handZeiger = false;
    bool nurLesen = false;
    bool versteckt = false;
};

inline constexpr int Aufloesung = 120;
inline constexpr int ClientBreite = 1124;
inline constexpr int ClientHoehe = 916;
inline constexpr int FensterLinks = 256;
inline constexpr int FensterOben = 47;
inline constexpr const char* Titel = "Datenbank mit SQL";

// In creation order.
std::span<const Steuerelement> steuerelemente();

// Scales a design value to the screen: rounded like the original layout engine does.
int skaliert(int wert, double dpi);

}  // namespace Fensterdefinition
