#pragma once

#include <optional>
#include <span>

#include "hauptfenster.h"

class TForm1;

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

// Everything about one control.
struct Definition {
    Steuerelement id;
    const char* name;  // the object name, the same as the identifier
    Art art;
    int links, oben, breite, hoehe;
    const char* text = "";
    Schrift schrift = Schrift::Standard;
    int tab = -1;  // place in the keyboard focus order, -1 for none
    bool handZeiger = false;
    bool nurLesen = false;
    bool versteckt = false;
    void (TForm1::*klick)() = nullptr;
    void (TForm1::*taste)(char32_t) = nullptr;  // each character typed
    // The label beside an edit field: its buddy, whose text names the field for screen readers.
    std::optional<Steuerelement> beschriftung{};
    const char* vorlesename = nullptr;  // for controls without a caption or with an arrow only
};

inline constexpr int Aufloesung = 120;
inline constexpr int ClientBreite = 1124;
inline constexpr int ClientHoehe = 916;
inline constexpr int FensterLinks = 256;
inline constexpr int FensterOben = 47;
inline constexpr const char* Titel = "Datenbank mit SQL";

// In the order the window creates the controls; each row names its control, so that order is
// not Steuerelement's.
std::span<const Definition> steuerelemente();

// Scales a design value to the screen: rounded like the original layout engine does.
int skaliert(int wert, double dpi);

}  // namespace Fensterdefinition
