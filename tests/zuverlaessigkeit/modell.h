#pragma once

// A model of the address book written from its rules, not from TForm1: the table as a list of
// rows and the window as plain values. The random sequences compare the program with it after
// every step.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "testhilfen.h"
#include "uhr.h"

namespace zuv {

using Werte = testhilfen::Zeile;

// LIKE without ESCAPE: % any run, _ any one character, every letter without regard to case
// (simple case folding: ö = Ö, ß = ẞ, but ö is not o).
bool like(std::string_view muster, std::string_view text);
// SQLite's substr(x, von, laenge) on characters; laenge < 0 means to the end.
std::string teil(std::string_view text, int von, int laenge = -1);

class Modell {
  public:
    // mitSchluessel: ID INTEGER PRIMARY KEY (the number is the rowid and must be an integer);
    // otherwise seven untyped columns holding text. start: the rows in rowid order.
    Modell(bool mitSchluessel, const std::vector<Werte>& start);

    struct Zeile {
        std::int64_t rowid;
        Werte w;
    };
    enum class Suche { Name, Ort, Datum, PLZ, Alle };

    // The table.
    std::vector<Zeile> tabelle;
    // The window and the state shared between handlers.
    std::vector<std::string> liste;
    std::vector<Werte> puffer;
    int auswahl = -1;
    std::array<std::string, 8> felder{"", "", "", "", "", "", "", "*"};
    bool hinzu = false;
    std::string labelZeit;
    std::vector<std::string> fehler;
    std::vector<std::string> nachrichten;
    std::vector<std::string> fragen;
    int zeilenzahl = 0;
    int anzahl = 0;
    bool sortAuf = false, sortNum = false, erst = false;
    Zeitpunkt uhr{2018, 2, 7, 14, 3, 59};

    void formCreate();
    void timer();
    void klicken(int i);
    void vor();
    void zurueck();
    void za();
    void az();
    void nummer();
    void neu();
    void hinzufuegen();
    void aendern();
    void loeschen(bool ja);
    void suchen(Suche s);

    // The rows of the table as the file holds them, rowid order.
    std::vector<Werte> zeilen() const;

  private:
    void datenZeigen();
    void laden(const std::vector<const Zeile*>& zeilen);
    void zeigen(int i);
    std::string stempel() const;
    // Rows whose number reads as the given text.
    bool trifft(const Zeile& z, const std::string& nummer) const;
    // The highest whole number (at most 18 digits) among the rows.
    long long hoechsteZeile() const;
    // Whether the fields show the entry with that number, and the row still holds what they
    // showed when it was read.
    bool gezeigt(const std::string& nummer) const;
    bool wieGezeigt(const Zeile& z) const;
    // The entry with that number was changed or replaced: the message, the list reloaded with
    // its line selected.
    void andersAlsGezeigt(const std::string& nummer, const char* folge);
    int zeileMit(const std::string& nummer) const;
    // What the list shows, reloaded so after a change: every entry in an order, or a search.
    void suchenMit(Suche s, const std::string& muster);
    void ansichtErneuern();
    void gespeichertZeigen(const Werte& w);
    enum class Ansicht { Nummer, Auf, Ab, Suche };
    Ansicht ansicht_ = Ansicht::Nummer;
    Suche ansichtSuche_ = Suche::Name;
    std::string ansichtMuster_;

    // The entry the fields show as it was read; empty when they show none.
    std::vector<std::string> gezeigt_;
    // The highest number the file ever gave.
    long long vergeben_ = 0;

    bool mitSchluessel_;
};

}  // namespace zuv
