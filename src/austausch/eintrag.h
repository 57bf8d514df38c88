#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace austausch {

// One row of Namen, every column as text.
struct Eintrag {
    std::string nummer;
    std::string vorname;
    std::string nachname;
    std::string wohnort;
    std::string strasse;
    std::string email;
    std::string datum;

    bool operator==(const Eintrag&) const = default;
    // Two entries are the same person when all five text columns agree; number and stamp do not
    // count.
    bool gleicherInhalt(const Eintrag& e) const {
        return vorname == e.vorname && nachname == e.nachname && wohnort == e.wohnort &&
               strasse == e.strasse && email == e.email;
    }
    bool ohneInhalt() const {
        return vorname.empty() && nachname.empty() && wohnort.empty() && strasse.empty() &&
               email.empty();
    }
};

// An entry's seven columns as views, such as a row read from the database, for the writers.
struct EintragSicht {
    std::string_view nummer, vorname, nachname, wohnort, strasse, email, datum;

    EintragSicht() = default;
    EintragSicht(const Eintrag& e)  // NOLINT: an Eintrag is written as what it shows
        : nummer(e.nummer),
          vorname(e.vorname),
          nachname(e.nachname),
          wohnort(e.wohnort),
          strasse(e.strasse),
          email(e.email),
          datum(e.datum) {}
};

// A record of an input file, with the line it starts on (counted from 1).
struct Datensatz {
    int zeile = 0;
    Eintrag eintrag;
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
