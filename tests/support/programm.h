#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Unit1.h"
#include "fakehauptfenster.h"
#include "fehlerschutz.h"
#include "testhilfen.h"

namespace testhilfen {

// The program's wait for a lock held by another process, shortened: the locks the tests take are
// held until the test lets go, and the full wait would only make them slow.
inline constexpr std::chrono::milliseconds KurzeWartezeit{100};

// The program's logic over a database file with a window of type F and a set clock. The file
// lies in a fresh directory unless one is given. The form is declared before the window so that
// the window, and with it any timer that could still call the form, goes first.
template <class F>
class Lauf {
  public:
    explicit Lauf(std::optional<std::string> datei = std::nullopt, std::string zeitTrenner = ":")
        : eigenes_(datei ? std::nullopt : std::make_optional<TempVerzeichnis>()),
          datei(datei ? *datei : eigenes_->datei("Adressen.db")) {
        neueForm(std::move(zeitTrenner));
    }
    Lauf(const Lauf&) = delete;
    Lauf& operator=(const Lauf&) = delete;

  private:
    std::optional<TempVerzeichnis> eigenes_;

  public:
    const std::string datei;
    FesteUhr uhr;
    std::unique_ptr<TForm1> form;
    F fenster;

    // A fresh form over the file, as a new start of the program would make it.
    TForm1& neueForm(std::string zeitTrenner = ":") {
        form.reset();
        form = std::make_unique<TForm1>(fenster, uhr, std::move(zeitTrenner), datei);
        form->setzeWartezeit(KurzeWartezeit);
        if constexpr (requires { fenster.verbinden(*form); })
            fenster.verbinden(*form);
        return *form;
    }
    // FormCreate called directly, as main does; a failure escapes to the test.
    TForm1& starte(std::string zeitTrenner = ":") {
        neueForm(std::move(zeitTrenner));
        form->FormCreate();
        return *form;
    }
    TForm1& starte(Schema schema, const std::vector<Zeile>& zeilen, std::string zeitTrenner = ":") {
        erzeugeDatenbank(datei, schema, zeilen);
        return starte(std::move(zeitTrenner));
    }
};

// Over the fake window, every handler run through the same guard as in the real window, so a
// failure ends up in fenster.fehler with the text the user would read.
class Programm : public Lauf<FakeHauptfenster> {
  public:
    explicit Programm(std::optional<std::string> datei = std::nullopt,
                      std::string zeitTrenner = ":")
        : Lauf(std::move(datei), std::move(zeitTrenner)) {
        // The real window clicks ButtonSuchenAlle, whose slot runs behind the same guard.
        fenster.beiSuchenAlle = [this] { tun(&TForm1::ButtonSuchenAlleClick); };
    }

    void tun(void (TForm1::*handler)()) {
        abgesichert(fenster, [&] { ((*form).*handler)(); });
    }
    void starten() { tun(&TForm1::FormCreate); }
    // A click on list entry i, as the list box reports it.
    void klicken(int i) {
        fenster.auswahl = i;
        tun(&TForm1::ListBox1Click);
    }
    // "Markierten Eintrag löschen" with the answer given to the question.
    void loeschen(Knopf antwort) {
        fenster.antworten.push_back(antwort);
        tun(&TForm1::ButtonLoeschenClick);
    }
    // Typing into a field.
    void tippen(Feld feld, const std::string& text) { fenster.feld(feld) = text; }
    // "Neuer Eintrag", first name, surname, place, street and e-mail typed, "Hinzufügen".
    void hinzufuegen(const std::array<std::string, 5>& werte) {
        tun(&TForm1::ButtonNeuClick);
        const Feld felder[] = {Feld::EditVorname, Feld::EditNachname, Feld::EditOrt,
                               Feld::EditStrasse, Feld::EditMail};
        for (std::size_t i = 0; i < werte.size(); ++i)
            tippen(felder[i], werte[i]);
        tun(&TForm1::ButtonHinzuClick);
    }
    // The index of the list line that starts with "<id> ", -1 when none does.
    int zeileMitNummer(const std::string& id) const {
        for (std::size_t i = 0; i < fenster.liste.size(); ++i)
            if (fenster.liste[i].rfind(id + " ", 0) == 0)
                return static_cast<int>(i);
        return -1;
    }
};

}  // namespace testhilfen
