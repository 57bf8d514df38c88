#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "abgleich.h"

// The command line: which calls there are, their help, reading a call and running it. No Qt:
// what needs the toolkit (the window, a dialog) the program hands in as an Oberflaeche, and the
// sync with it, whose network libraries only a sync needs.
namespace befehle {

// Everything asked was done; something failed; the call itself was wrong.
enum Status : int { Erledigt = 0, Fehler = 1, FalscherAufruf = 2 };

// What only the program with its toolkit (or its network libraries) can do.
class Oberflaeche {
  public:
    // abgleich::abgleichen, and the report's lines (abgleich::berichtZeilen).
    virtual std::vector<std::string> abgleichen(const abgleich::Abgleichauftrag& auftrag) = 0;
    virtual ~Oberflaeche() = default;
    // Shows the window over `datenbank` (the name SQLite opens) until it is closed; returns
    // the exit status.
    virtual int fenster(const std::string& datenbank) = 0;
    // The result of a call started from the menu, in a dialog; returns when it is closed.
    virtual void ergebnisZeigen(const std::string& titel, const std::string& text,
                                bool fehler) = 0;
};

// A call as the user wrote it.
struct Auftrag {
    std::string option;  // of the chosen call, without dashes; empty for the plain call
    std::string wert;    // the option's value (ZIEL, QUELLE, URL)
    std::string datei;   // DATEI, empty when not given
    bool force = false;
    bool alle = false;  // every skipped record, not just the first of each kind
};

// A call that is wrong as written; what() is the German reason.
class AufrufFehler : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads the arguments (without the program's name). --help and --version answer whatever
// else was asked. Throws AufrufFehler.
Auftrag lesen(const std::vector<std::string>& argumente);

// Reads and runs the call; every failure ends as one German line on standard error.
Status aufrufen(const std::vector<std::string>& argumente, Oberflaeche& oberflaeche);

// What --help prints.
std::string hilfetext();

}  // namespace befehle
