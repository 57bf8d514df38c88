#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>

#include "zeilenpuffer.h"

// Every control of the main window. The edit fields come first: the detail fields in the order
// of the columns they show, then the search field. The window creates the controls in the order
// of its definition table.
enum class Steuerelement {
    EditNummer,
    EditVorname,
    EditNachname,
    EditOrt,
    EditStrasse,
    EditMail,
    EditDatumEintrag,
    EditSuchfeld,
    ButtonNeu,
    LabelUeberschrift,
    ListBox1,
    ButtonLoeschen,
    LabelNummer,
    ButtonHinzu,
    LabelVorname,
    LabelNachname,
    LabelOrt,
    ButtonAendern,
    LabelStrasse,
    LabelMail,
    ButtonSuchenAlle,
    ButtonZA,
    ButtonAZ,
    ButtonNummer,
    LabelSort,
    ButtonVor,
    ButtonZurueck,
    LabelNavigation,
    LabelSuchen,
    ButtonSucheName,
    ImageHilfe,
    ButtonSucheOrt,
    LabelDatum,
    LabelZeit,
    LabelAenderung,
    ButtonSucheDatum,
    Label1,
    ButtonPLZ,
};
inline constexpr std::size_t SteuerelementZahl =
    static_cast<std::size_t>(Steuerelement::ButtonPLZ) + 1;

// The edit fields the logic reads and writes, and the labels it sets, are controls like any
// other: these names only say which kind a function takes.
using Feld = Steuerelement;
using Beschriftung = Steuerelement;

// The detail field that shows each column, in the columns' order.
inline constexpr Steuerelement Detailfelder[] = {
    Steuerelement::EditNummer,  Steuerelement::EditVorname, Steuerelement::EditNachname,
    Steuerelement::EditOrt,     Steuerelement::EditStrasse, Steuerelement::EditMail,
    Steuerelement::EditDatumEintrag,
};
static_assert(std::size(Detailfelder) == SpaltenZahl, "every column has its detail field");
constexpr Steuerelement detailfeld(Spalte s) {
    return Detailfelder[static_cast<std::size_t>(s)];
}

// Buttons of the question dialog, shown in this order. Abbrechen is never shown: it is the
// answer when the dialog is left with Escape or by its frame.
enum class Knopf { Ja, Nein, OK, Abbrechen };

// The text of a row's line in ListBox1: "ID Nachname, Vorname".
inline std::string listenzeile(const Zeilenpuffer& puffer, std::size_t zeile) {
    const std::string_view id = puffer.wert(zeile, Spalte::ID);
    const std::string_view nachname = puffer.wert(zeile, Spalte::Nachname);
    const std::string_view vorname = puffer.wert(zeile, Spalte::Vorname);
    std::string text;
    text.reserve(id.size() + nachname.size() + vorname.size() + 3);
    text.append(id).append(" ").append(nachname).append(", ").append(vorname);
    return text;
}

// What the logic may ask of the main window. One toolkit realises it; tests use a fake.
class Hauptfenster {
  public:
    virtual ~Hauptfenster() = default;

    virtual std::string text(Feld feld) const = 0;
    virtual void setzeText(Feld feld, std::string_view text) = 0;

    virtual void setzeBeschriftung(Beschriftung label, std::string_view text) = 0;

    // ListBox1: line i shows row i of the row cache as `listenzeile` builds it. The window
    // reads the row whenever it draws the line, so the list must be emptied no later than the
    // cache. Selecting or clearing by the program raises no click.
    virtual void listeLeeren() = 0;
    // Adds the line of the cache's row listeAnzahl(), which must be there already.
    virtual void listeAnfuegen(const Zeilenpuffer& puffer) = 0;
    virtual int listeAnzahl() const = 0;
    virtual int listeAuswahl() const = 0;  // -1 when nothing is selected
    virtual void listeAuswaehlen(int index) = 0;

    virtual void hinzuZeigen(bool sichtbar) = 0;  // ButtonHinzu
    // Puts the keyboard focus into the field.
    virtual void fokus(Feld feld) = 0;

    // Gives the control a hint and switches hint display on for it.
    virtual void setzeHinweis(Steuerelement steuerelement, std::string_view hinweis) = 0;

    // Clicks ButtonSuchenAlle as the user would.
    virtual void suchenAlleKlicken() = 0;

    // Modal box titled "Datenbank", no icon, one OK button.
    virtual void nachricht(std::string_view text) = 0;
    // Modal question; returns the button pressed, Abbrechen for Escape or the frame.
    virtual Knopf frage(std::string_view titel, std::string_view text,
                        std::initializer_list<Knopf> knoepfe, Knopf standard) = 0;
    // The top-level error dialog for an error that escaped a handler. Returns when the user
    // lets the program go on; choosing to end it ends the process there.
    virtual void fehlerDialog(std::string_view meldung) = 0;

    // Asks the event loop to stop once the current handler returns; the process then ends
    // with this status. No timer tick is delivered afterwards.
    virtual void beenden(int status) = 0;
};
