#include "fensterdefinition.h"

#include <cmath>

namespace Fensterdefinition {

namespace {
using A = Art;
using S = Schrift;
// clang-format off
constexpr Steuerelement Tabelle[] = {
  // name                 art              left top  w    h   text                      schrift         tab hand  ro     hidden
  {"ButtonNeu",           A::Knopf,        563, 851, 128, 41, "Neuer Eintrag",            S::Standard,    10, true},
  {"LabelUeberschrift",   A::Beschriftung,  31,   8, 275, 32, "Datenbank Adressen",       S::Ueberschrift},
  {"ListBox1",            A::Liste,         31,  95, 393, 349, "",                        S::Standard,     0},
  {"ButtonLoeschen",      A::Knopf,        559, 790, 300, 41, "Markierten Eintrag löschen", S::Standard,  1, true},
  {"LabelNummer",         A::Beschriftung,  31, 480,  61, 20, "Nummer:"},
  {"EditVorname",         A::Eingabe,      168, 540, 300, 28, "",                         S::Standard,     2},
  {"ButtonHinzu",         A::Knopf,        880, 790, 120, 41, "Hinzufügen",               S::Standard,     3, true, false, true},
  {"EditNachname",        A::Eingabe,      168, 603, 300, 28, "",                         S::Standard,     4},
  {"EditNummer",          A::Eingabe,      168, 472,  76, 28, "",                         S::Standard,     5, false, true},
  {"LabelVorname",        A::Beschriftung,  31, 544,  59, 20, "Vorname"},
  {"LabelNachname",       A::Beschriftung,  31, 608,  71, 20, "Nachname"},
  {"LabelOrt",            A::Beschriftung,  31, 674,  57, 20, "Wohnort"},
  {"EditOrt",             A::Eingabe,      168, 668, 300, 28, "",                         S::Standard,     6},
  {"ButtonAendern",       A::Knopf,        706, 852, 153, 41, "Eintrag ändern",           S::Standard,     7, true},
  {"EditStrasse",         A::Eingabe,      168, 734, 300, 28, "",                         S::Standard,     8},
  {"LabelStrasse",        A::Beschriftung,  31, 739,  42, 20, "Straße"},
  {"LabelMail",           A::Beschriftung,  31, 809,  43, 20, "E-Mail"},
  {"EditMail",            A::Eingabe,      168, 799, 300, 28, "",                         S::Standard,     9},
  {"ButtonSuchenAlle",    A::Knopf,        563, 562, 205, 40, "Alles durchsuchen",        S::Standard,    11, true},
  {"EditSuchfeld",        A::Eingabe,      559, 506, 153, 28, "*",                        S::Standard,    12},
  {"ButtonZA",            A::Knopf,        565, 128,  95, 41, "Z -> A",                   S::Fett,        13, true},
  {"ButtonAZ",            A::Knopf,        565, 181,  95, 41, "A -> Z",                   S::Fett,        14, true},
  {"ButtonNummer",        A::Knopf,        565, 237,  95, 41, "1 ... ∞",                  S::Fett,        15, true},
  {"LabelSort",           A::Beschriftung, 565,  95,  88, 28, "Sortieren",                S::Fett20,      -1, true},
  {"ButtonVor",           A::Knopf,        695, 346,  95, 41, "↓",                        S::Fett40,      16, true},
  {"ButtonZurueck",       A::Knopf,        563, 349,  95, 38, "↑",                        S::Fett40,      17, true},
  {"LabelNavigation",     A::Beschriftung, 565, 314, 105, 28, "Navigation",               S::Fett20},
  {"LabelSuchen",         A::Beschriftung, 563, 469,  68, 28, "Suchen",                   S::Fett20},
  {"ButtonSucheName",     A::Knopf,        794, 562, 205, 40, "Suche nach Namen",         S::Standard,    18, true},
  {"ImageHilfe",          A::Bild,         738, 496,  30, 30, ""},
  {"ButtonSucheOrt",      A::Knopf,        563, 625, 205, 40, "Suche nach Wohnort",       S::Standard,    19, true},
  {"LabelDatum",          A::Beschriftung, 565,  16,  64, 28, "Datum",                    S::Fett20},
  {"EditDatumEintrag",    A::Eingabe,      168, 862, 300, 28, "",                         S::Standard,    20, false, true},
  {"LabelZeit",           A::Beschriftung, 689,  16,  37, 28, "Zeit",                     S::Fett20},
  {"LabelAenderung",      A::Beschriftung,  31, 870, 109, 20, "Letzte Änderung"},
  {"ButtonSucheDatum",    A::Knopf,        794, 625, 205, 40, "Suche nach Datum",         S::Standard,    21, true},
  {"Label1",              A::Beschriftung, 563, 753, 225, 28, "Änderungen Datenbank",     S::Fett20},
  {"ButtonPLZ",           A::Knopf,        563, 687, 205, 40, "Suche nach PLZ",           S::Standard,    22, true},
};
// clang-format on
}  // namespace

std::span<const Steuerelement> steuerelemente() {
    return Tabelle;
}

int skaliert(int wert, double dpi) {
    return static_cast<int>(std::lround(wert * dpi / Aufloesung));
}

}  // namespace Fensterdefinition
