#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "programm.h"

namespace logik {

using testhilfen::Schema;
using testhilfen::Zeile;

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

using testhilfen::Programm;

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
