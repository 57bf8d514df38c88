#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Unit1.h"
#include "fakehauptfenster.h"
#include "testhilfen.h"

namespace logik {

using testhilfen::Schema;
using testhilfen::Zeile;

// The fake window, running one step the next time the list is cleared. A reload clears the list
// right after a change was committed, the one moment the program holds no lock on the file: that is
// where another process can get in.
class Fenster : public FakeHauptfenster {
  public:
    std::function<void()> beimNaechstenLeeren;

    void listeLeeren() override {
        FakeHauptfenster::listeLeeren();
        if (beimNaechstenLeeren)
            std::exchange(beimNaechstenLeeren, nullptr)();
    }

    void setzeDetails(const Zeile& z) {
        for (std::size_t i = 0; i < z.size(); ++i)
            felder[i] = z[i];
    }
    // The number at the start of each list line.
    std::vector<std::string> nummern() const {
        std::vector<std::string> n;
        for (const auto& z : liste)
            n.push_back(z.substr(0, z.find(' ')));
        return n;
    }
};

inline std::vector<std::string> alsFelder(const Zeile& z) {
    return {z.begin(), z.end()};
}

// Rows sorted by their number text, to compare tables whatever order the file keeps them in.
inline std::vector<Zeile> nachNummer(std::vector<Zeile> zeilen) {
    std::sort(zeilen.begin(), zeilen.end(),
              [](const Zeile& a, const Zeile& b) { return a[0] < b[0]; });
    return zeilen;
}
inline std::vector<Zeile> imFile(const std::string& datei) {
    return nachNummer(testhilfen::zeilen(datei));
}
inline Zeile mitNummer(const std::string& datei, const std::string& nummer) {
    for (const Zeile& z : testhilfen::zeilen(datei))
        if (z[0] == nummer)
            return z;
    throw std::out_of_range("keine Zeile mit Nummer " + nummer);
}

// A database file in a fresh directory, the fake window, a set clock and the form.
class Programm {
  public:
    testhilfen::TempVerzeichnis tmp;
    std::string datei = tmp.datei("Adressen.db");
    Fenster fenster;
    testhilfen::FesteUhr uhr;
    std::unique_ptr<TForm1> form;

    TForm1& starte(std::string trenner = ":") {
        form = std::make_unique<TForm1>(fenster, uhr, std::move(trenner), datei);
        form->FormCreate();
        return *form;
    }
    TForm1& starte(Schema schema, const std::vector<Zeile>& zeilen, std::string trenner = ":") {
        testhilfen::erzeugeDatenbank(datei, schema, zeilen);
        return starte(std::move(trenner));
    }
};

// Three entries whose insertion order, number order and surname order all differ.
inline const Zeile Adler{
    "3", "Carl", "Adler", "10115 Berlin", "Hauptstr. 3", "c@example.de", "03.03.2018 10:00:00"};
inline const Zeile Berg{
    "1", "Anna", "Berg", "50667 Köln", "Domweg 1", "anna@example.de", "07.02.2018 14:03:59"};
inline const Zeile Zander{
    "2", "Bernd", "Zander", "80331 München", "Isarweg 2", "b@example.de", "15.01.2018 08:30:00"};
inline const std::vector<Zeile> Drei{Adler, Berg, Zander};

inline const Zeile Vorher{"x0", "x1", "x2", "x3", "x4", "x5", "x6"};

}  // namespace logik
