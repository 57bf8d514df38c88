#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "spalten.h"

namespace austausch {

// An entry's columns as views, as the store reads a row, for the writers; with its UID and the
// content lines kept from the card it came from, where it has them.
struct EintragSicht : Spaltenwerte<std::string_view> {
    std::string_view uid, eigenschaften;
};

// One row of Namen, every column as text, under the column's name or by Spalte.
struct Eintrag {
    std::string nummer;
    std::string vorname;
    std::string nachname;
    std::string wohnort;
    std::string strasse;
    std::string email;
    std::string datum;

    bool operator==(const Eintrag&) const = default;

    std::string& operator[](Spalte s) { return this->*Felder[static_cast<std::size_t>(s)]; }
    const std::string& operator[](Spalte s) const {
        return this->*Felder[static_cast<std::size_t>(s)];
    }

    // Two entries are the same person when their content columns agree; number and stamp do not
    // count.
    bool gleicherInhalt(const Eintrag& e) const {
        for (Spalte s : AlleSpalten)
            if (inhalt(s) && (*this)[s] != e[s])
                return false;
        return true;
    }
    bool ohneInhalt() const {
        for (Spalte s : AlleSpalten)
            if (inhalt(s) && !(*this)[s].empty())
                return false;
        return true;
    }

    // An Eintrag is written as what it shows.
    operator EintragSicht() const {  // NOLINT(google-explicit-constructor)
        EintragSicht sicht;
        for (Spalte s : AlleSpalten)
            sicht[s] = (*this)[s];
        return sicht;
    }

  private:
    // The members in the order of Spalte.
    static constexpr std::string Eintrag::*Felder[SpaltenZahl] = {
        &Eintrag::nummer,  &Eintrag::vorname, &Eintrag::nachname, &Eintrag::wohnort,
        &Eintrag::strasse, &Eintrag::email,   &Eintrag::datum};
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
