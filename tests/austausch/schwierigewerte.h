#pragma once

#include <string>
#include <vector>

#include "testhilfen.h"

// Rows whose values break a careless writer or reader: any length, umlauts, emoji, quotes, the
// separator, line breaks of every kind, SQL, spreadsheet formulas, blanks at the ends.
inline std::vector<testhilfen::Zeile> schwierigeZeilen() {
    std::string riesig(300000, 'z');
    riesig += "Ä😀\"\n;";
    return {
        {"1", "Zoë 😀", "O'Brien \"der Ältere\"", "01067 Dresden", "Straße 1; Hof\r\nlinks",
         "a\\b,c@example.org", "01.01.2020 00:00:00"},
        {"2", "", riesig, "\"", "\r", "\n", ""},
        {"10", " ", "", "", "", "", " "},
        {"11", "'; DROP TABLE Namen; --", ";", ";;", "a\"b", "=1+2", "\t"},
    };
}
