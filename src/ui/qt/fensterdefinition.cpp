/*
 * Holds the main window's layout and wiring as one constant table, so that a control is changed by
 * editing its row and not the window code. QtHauptfenster::aufbauen walks the rows to create the
 * widgets, passing their places through skaliert, then walks them again to tie labels to edit
 * fields, since a row may name a label that a later row creates (EditVorname comes before
 * LabelVorname). After that, verbinden connects the klick handlers and eventFilter looks up taste
 * on key presses. The rows use designated initializers: fields must follow the order in
 * Definition, and an omitted one takes its default from there.
 */
#include "fensterdefinition.h"

#include <cmath>
#include <iterator>

#include "Unit1.h"

namespace Fensterdefinition {

namespace {
using A = Art;
using S = Schrift;
using T = TForm1;
using E = Steuerelement;
// The identifier and the object name from one word.
#define STEUERELEMENT(n) .id = Steuerelement::n, .name = #n
// clang-format off
constexpr Definition Tabelle[] = {
  {STEUERELEMENT(ButtonNeu),         .art = A::Knopf,        .links = 563, .oben = 851, .breite = 128, .hoehe = 41,  .text = "Neuer Eintrag",              .tab = 10, .handZeiger = true, .klick = &T::ButtonNeuClick},
  {STEUERELEMENT(LabelUeberschrift), .art = A::Beschriftung, .links = 31,  .oben = 8,   .breite = 275, .hoehe = 32,  .text = "Datenbank Adressen",         .schrift = S::Ueberschrift},
  {STEUERELEMENT(ListBox1),          .art = A::Liste,        .links = 31,  .oben = 95,  .breite = 393, .hoehe = 349, .tab = 0,  .klick = &T::ListBox1Click, .vorlesename = "Einträge"},
  {STEUERELEMENT(ButtonLoeschen),    .art = A::Knopf,        .links = 559, .oben = 790, .breite = 300, .hoehe = 41,  .text = "Markierten Eintrag löschen", .tab = 1,  .handZeiger = true, .klick = &T::ButtonLoeschenClick},
  {STEUERELEMENT(LabelNummer),       .art = A::Beschriftung, .links = 31,  .oben = 480, .breite = 61,  .hoehe = 20,  .text = "Nummer:"},
  {STEUERELEMENT(EditVorname),       .art = A::Eingabe,      .links = 168, .oben = 540, .breite = 300, .hoehe = 28,  .tab = 2,  .beschriftung = E::LabelVorname},
  {STEUERELEMENT(ButtonHinzu),       .art = A::Knopf,        .links = 880, .oben = 790, .breite = 120, .hoehe = 41,  .text = "Hinzufügen",                 .tab = 3,  .handZeiger = true, .versteckt = true, .klick = &T::ButtonHinzuClick},
  {STEUERELEMENT(EditNachname),      .art = A::Eingabe,      .links = 168, .oben = 603, .breite = 300, .hoehe = 28,  .tab = 4,  .beschriftung = E::LabelNachname},
  {STEUERELEMENT(EditNummer),        .art = A::Eingabe,      .links = 168, .oben = 472, .breite = 76,  .hoehe = 28,  .tab = 5,  .nurLesen = true, .beschriftung = E::LabelNummer},
  {STEUERELEMENT(LabelVorname),      .art = A::Beschriftung, .links = 31,  .oben = 544, .breite = 59,  .hoehe = 20,  .text = "Vorname"},
  {STEUERELEMENT(LabelNachname),     .art = A::Beschriftung, .links = 31,  .oben = 608, .breite = 71,  .hoehe = 20,  .text = "Nachname"},
  {STEUERELEMENT(LabelOrt),          .art = A::Beschriftung, .links = 31,  .oben = 674, .breite = 57,  .hoehe = 20,  .text = "Wohnort"},
  {STEUERELEMENT(EditOrt),           .art = A::Eingabe,      .links = 168, .oben = 668, .breite = 300, .hoehe = 28,  .tab = 6,  .beschriftung = E::LabelOrt},
  {STEUERELEMENT(ButtonAendern),     .art = A::Knopf,        .links = 706, .oben = 852, .breite = 153, .hoehe = 41,  .text = "Eintrag ändern",             .tab = 7,  .handZeiger = true, .klick = &T::ButtonAendernClick},
  {STEUERELEMENT(EditStrasse),       .art = A::Eingabe,      .links = 168, .oben = 734, .breite = 300, .hoehe = 28,  .tab = 8,  .beschriftung = E::LabelStrasse},
  {STEUERELEMENT(LabelStrasse),      .art = A::Beschriftung, .links = 31,  .oben = 739, .breite = 42,  .hoehe = 20,  .text = "Straße"},
  {STEUERELEMENT(LabelMail),         .art = A::Beschriftung, .links = 31,  .oben = 809, .breite = 43,  .hoehe = 20,  .text = "E-Mail"},
  {STEUERELEMENT(EditMail),          .art = A::Eingabe,      .links = 168, .oben = 799, .breite = 300, .hoehe = 28,  .tab = 9,  .beschriftung = E::LabelMail},
  {STEUERELEMENT(ButtonSuchenAlle),  .art = A::Knopf,        .links = 563, .oben = 562, .breite = 205, .hoehe = 40,  .text = "Alles durchsuchen",          .tab = 11, .handZeiger = true, .klick = &T::ButtonSuchenAlleClick},
  {STEUERELEMENT(EditSuchfeld),      .art = A::Eingabe,      .links = 559, .oben = 506, .breite = 153, .hoehe = 28,  .text = "*",                          .tab = 12, .taste = &T::EditSuchfeldKeyPress, .beschriftung = E::LabelSuchen},
  {STEUERELEMENT(ButtonZA),          .art = A::Knopf,        .links = 565, .oben = 128, .breite = 95,  .hoehe = 41,  .text = "Z -> A",  .schrift = S::Fett,   .tab = 13, .handZeiger = true, .klick = &T::ButtonZAClick},
  {STEUERELEMENT(ButtonAZ),          .art = A::Knopf,        .links = 565, .oben = 181, .breite = 95,  .hoehe = 41,  .text = "A -> Z",  .schrift = S::Fett,   .tab = 14, .handZeiger = true, .klick = &T::ButtonAZClick},
  {STEUERELEMENT(ButtonNummer),      .art = A::Knopf,        .links = 565, .oben = 237, .breite = 95,  .hoehe = 41,  .text = "1 ... ∞", .schrift = S::Fett,   .tab = 15, .handZeiger = true, .klick = &T::ButtonNummerClick},
  {STEUERELEMENT(LabelSort),         .art = A::Beschriftung, .links = 565, .oben = 95,  .breite = 88,  .hoehe = 28,  .text = "Sortieren", .schrift = S::Fett20,          .handZeiger = true},
  {STEUERELEMENT(ButtonVor),         .art = A::Knopf,        .links = 695, .oben = 346, .breite = 95,  .hoehe = 41,  .text = "↓",       .schrift = S::Fett40, .tab = 16, .handZeiger = true, .klick = &T::ButtonVorClick, .vorlesename = "nächster Datensatz"},
  {STEUERELEMENT(ButtonZurueck),     .art = A::Knopf,        .links = 563, .oben = 349, .breite = 95,  .hoehe = 38,  .text = "↑",       .schrift = S::Fett40, .tab = 17, .handZeiger = true, .klick = &T::ButtonZurueckClick, .vorlesename = "vorheriger Datensatz"},
  {STEUERELEMENT(LabelNavigation),   .art = A::Beschriftung, .links = 565, .oben = 314, .breite = 105, .hoehe = 28,  .text = "Navigation", .schrift = S::Fett20},
  {STEUERELEMENT(LabelSuchen),       .art = A::Beschriftung, .links = 563, .oben = 469, .breite = 68,  .hoehe = 28,  .text = "Suchen",     .schrift = S::Fett20},
  {STEUERELEMENT(ButtonSucheName),   .art = A::Knopf,        .links = 794, .oben = 562, .breite = 205, .hoehe = 40,  .text = "Suche nach Namen",           .tab = 18, .handZeiger = true, .klick = &T::ButtonSucheNameClick},
  {STEUERELEMENT(ImageHilfe),        .art = A::Bild,         .links = 738, .oben = 496, .breite = 30,  .hoehe = 30,  .klick = &T::ImageHilfeClick, .vorlesename = "Hilfe zur Suchfunktion"},
  {STEUERELEMENT(ButtonSucheOrt),    .art = A::Knopf,        .links = 563, .oben = 625, .breite = 205, .hoehe = 40,  .text = "Suche nach Wohnort",         .tab = 19, .handZeiger = true, .klick = &T::ButtonSucheOrtClick},
  {STEUERELEMENT(LabelDatum),        .art = A::Beschriftung, .links = 565, .oben = 16,  .breite = 64,  .hoehe = 28,  .text = "Datum",      .schrift = S::Fett20},
  {STEUERELEMENT(EditDatumEintrag),  .art = A::Eingabe,      .links = 168, .oben = 862, .breite = 300, .hoehe = 28,  .tab = 20, .nurLesen = true, .beschriftung = E::LabelAenderung},
  {STEUERELEMENT(LabelZeit),         .art = A::Beschriftung, .links = 689, .oben = 16,  .breite = 37,  .hoehe = 28,  .text = "Zeit",       .schrift = S::Fett20},
  {STEUERELEMENT(LabelAenderung),    .art = A::Beschriftung, .links = 31,  .oben = 870, .breite = 109, .hoehe = 20,  .text = "Letzte Änderung"},
  {STEUERELEMENT(ButtonSucheDatum),  .art = A::Knopf,        .links = 794, .oben = 625, .breite = 205, .hoehe = 40,  .text = "Suche nach Datum",           .tab = 21, .handZeiger = true, .klick = &T::ButtonSucheDatumClick},
  {STEUERELEMENT(Label1),            .art = A::Beschriftung, .links = 563, .oben = 753, .breite = 225, .hoehe = 28,  .text = "Änderungen Datenbank", .schrift = S::Fett20},
  {STEUERELEMENT(ButtonPLZ),         .art = A::Knopf,        .links = 563, .oben = 687, .breite = 205, .hoehe = 40,  .text = "Suche nach PLZ",             .tab = 22, .handZeiger = true, .klick = &T::ButtonPLZClick},
};
// clang-format on
#undef STEUERELEMENT

// The window keeps one pointer per control; a test checks the table's other rules.
static_assert(std::size(Tabelle) == SteuerelementZahl, "one row per control");

}  // namespace

// The window creates widgets in row order but stores them under the row's id, so row i has to
// describe Steuerelement(i). The static_assert above only counts rows: two swapped rows or a
// repeated id still compile. A repeated id would overwrite the earlier widget's pointer and leave
// another control's pointer unset. Tab values must differ too: aufbauen collects them in a map
// keyed by tab, so a second row with the same value would replace the first, which then gets no
// place in the setTabOrder chain.
std::span<const Definition> steuerelemente() {
    // The span points at the table and copies no row. Tabelle has static storage, so the view and
    // references to its rows stay valid until the program ends. The length comes from the array
    // type, so loops over the span pick up a new row without further change.
    return Tabelle;
}

// At 120 dpi a value stays as it is; at 96 dpi it shrinks to four fifths, so 563 becomes 450 (from
// 450.4) and 851 becomes 681 (from 680.8). Position and size are scaled separately, so a right
// edge can land a pixel beside the scaled design edge: ButtonNeu at 96 dpi starts at 450 and is
// 102 wide, ending at 552, while its design edge 563 + 128 = 691 would scale to 553. Code that
// needs controls to line up exactly should not rely on such sums.
int skaliert(int wert, double dpi) {
    // The double dpi makes the whole expression floating point, so the division by the integer
    // Aufloesung keeps its fraction for the rounding. A plain cast would cut 680.8 down to 680.
    // std::lround takes halves away from zero whatever the current rounding mode: 27 at 180 dpi
    // gives 40.5 and becomes 41.
    return static_cast<int>(std::lround(wert * dpi / Aufloesung));
}

}  // namespace Fensterdefinition
