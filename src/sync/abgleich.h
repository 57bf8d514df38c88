#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Two-way sync of an address book file with one CardDAV address book collection. No Qt, no
// window: the command line and the tests call it alike. Failures throw BefehlsFehler (one
// German line, never a password) with nothing changed in the file that a run again would not
// find.
namespace abgleich {

struct Auftrag {
    std::string datei;
    std::string url;  // empty: the URL the file is connected to
    bool force = false;
    std::chrono::milliseconds geduld{10000};
    // Called now and then with what is done so far and what there is to do.
    std::function<void(std::size_t erledigt, std::size_t gesamt)> fortschritt;
};

// The same property changed on both sides: the newer change is kept, the other named.
struct Konflikt {
    std::string nummer;
    std::string eintrag;  // "Nummer Vorname Nachname"
    std::string eigenschaft;
    std::string behalten;
    std::string anderer;
    bool serverGewinnt = false;
};

struct Ergebnis {
    std::string url;  // of the collection, without a user name
    int lokalNeu = 0, lokalGeaendert = 0, lokalGeloescht = 0;
    int serverNeu = 0, serverGeaendert = 0, serverGeloescht = 0;
    int zurueck = 0;  // deleted on one side, changed on the other: brought back
    std::vector<Konflikt> konflikte;
    std::vector<std::string> hinweise;
};

Ergebnis abgleichen(const Auftrag& auftrag);

// The report as the command line prints it, one German line each.
std::vector<std::string> berichtZeilen(const Ergebnis& e);

}  // namespace abgleich
