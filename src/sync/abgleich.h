#pragma once

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// Two-way sync of an address book file with one CardDAV address book collection. No Qt, no
// window: the command line and the tests call it alike. Failures throw AbgleichFehler with
// nothing changed in the file that a run again would not find. This header is all a caller
// needs: it holds no code of the sync itself.
namespace abgleich {

struct Abgleichauftrag {
    std::string datei;
    std::string url;  // empty: the URL the file is connected to
    // Connect to another server than before, and delete even where a side would lose most of
    // its entries.
    bool erzwingen = false;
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

// One German line, never a password. Where the caller can do something about it, grund says
// what, so that the caller can say how.
class AbgleichFehler : public std::runtime_error {
  public:
    enum class Grund {
        Allgemein,
        NichtVerbunden,   // no URL given, and the file is connected to none
        AndersVerbunden,  // the file is connected to another server (verbunden)
        ZuVielLoeschen,   // a side would lose most of its entries
    };
    // Where the caller can help: the file, the collection it is connected to, and the URL
    // given instead (both without a user name).
    struct Umstaende {
        std::string datei, verbunden, angegeben;
    };
    explicit AbgleichFehler(const std::string& meldung, Grund grund = Grund::Allgemein,
                            Umstaende umstaende = {})
        : std::runtime_error(meldung), grund_(grund), umstaende_(std::move(umstaende)) {}
    Grund grund() const noexcept { return grund_; }
    const Umstaende& umstaende() const noexcept { return umstaende_; }

  private:
    Grund grund_;
    Umstaende umstaende_;
};

Ergebnis abgleichen(const Abgleichauftrag& auftrag);

// The report as the command line prints it, one German line each.
std::vector<std::string> berichtZeilen(const Ergebnis& e);

}  // namespace abgleich
