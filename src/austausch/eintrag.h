#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "spalten.h"

namespace austausch {

// The exchange library's entry is the store's row.
using Eintrag = ::Eintrag;

// An entry's columns as views, as the store reads a row, for the writers; with its UID and the
// content lines kept from the card it came from, where it has them.
struct EintragSicht : Spaltenwerte<std::string_view> {
    EintragSicht() = default;
    // An Eintrag is written as what it shows.
    EintragSicht(const Eintrag& e) {  // NOLINT(google-explicit-constructor)
        for (Spalte s : AlleSpalten)
            (*this)[s] = e[s];
    }
    std::string_view uid, eigenschaften;
};

// A record of an input file, with the line it starts on (counted from 1).
struct Datensatz {
    int zeile = 0;
    Eintrag eintrag;
    std::string uid;  // empty: the record brings none
    // The card's content lines the entry is to keep (unfolded, each ending in CRLF), empty when
    // the entry's own columns say all the card said.
    std::string eigenschaften;
};

// A record left out, with the reason the user is shown.
struct Uebersprungen {
    int zeile = 0;
    std::string grund;
    // Nothing of it is missing from the address book: empty, or there already.
    bool ohneVerlust = false;
};

struct Gelesen {
    std::vector<Datensatz> datensaetze;
    std::vector<Uebersprungen> uebersprungen;
    // Our own CSV export: numbers and stamps come from the file.
    bool eigeneDatei = false;
    // Said to the user beside the result, such as a character set that had to be guessed.
    std::string hinweis;
};

// Takes the records of a file one by one as a reader finds them, in file order, so that no
// reader has to hold a whole file's entries.
class Leser {
  public:
    virtual ~Leser() = default;
    // Once, before any record, when the file says what it is.
    virtual void kopf(bool eigeneDatei, const std::string& hinweis) = 0;
    virtual void datensatz(const Datensatz& d) = 0;
    virtual void uebersprungen(Uebersprungen u) = 0;
    // A note found while reading, said beside the result after what kopf said.
    virtual void hinweis(const std::string& h) = 0;
};

// Collects everything into a Gelesen.
class Sammler : public Leser {
  public:
    Gelesen gelesen;
    void kopf(bool eigeneDatei, const std::string& hinweis) override {
        gelesen.eigeneDatei = eigeneDatei;
        gelesen.hinweis = hinweis;
    }
    void datensatz(const Datensatz& d) override { gelesen.datensaetze.push_back(d); }
    void uebersprungen(Uebersprungen u) override { gelesen.uebersprungen.push_back(std::move(u)); }
    void hinweis(const std::string& h) override {
        gelesen.hinweis += (gelesen.hinweis.empty() ? "" : " ") + h;
    }
};

// What `lesen` hands a Leser, collected.
template <class Lesen>
Gelesen gesammelt(Lesen lesen) {
    Sammler s;
    lesen(s);
    return std::move(s.gelesen);
}

// The file cannot be read as a whole; nothing of it is taken. zeile is 0 when no line is to blame.
class LeseFehler : public std::runtime_error {
  public:
    LeseFehler(int zeile, const std::string& meldung)
        : std::runtime_error(meldung), zeile_(zeile) {}
    int zeile() const noexcept { return zeile_; }

  private:
    int zeile_;
};

}  // namespace austausch
