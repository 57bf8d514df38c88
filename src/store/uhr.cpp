/*
 * Reads the machine's local time into calendar fields and formats those as fixed-width German date
 * and time text; the stamp is built from the two other formatters.
 */
#include "uhr.h"

#include <cstdio>
#include <ctime>

Zeitpunkt Systemuhr::jetzt() const {
    const std::time_t t = std::time(nullptr);
    std::tm lokal{};
    // Fills the caller's struct rather than the static one localtime shares between calls.
    localtime_r(&t, &lokal);
    // tm counts years from 1900 and months from 0, so 126 and 0 become 2026 and 1.
    return {lokal.tm_year + 1900, lokal.tm_mon + 1, lokal.tm_mday,
            lokal.tm_hour,        lokal.tm_min,     lokal.tm_sec};
}

namespace {

std::string zweistellig(int wert) {
    char puffer[16];
    std::snprintf(puffer, sizeof puffer, "%02d", wert);
    return puffer;
}

}  // namespace

std::string datumText(const Zeitpunkt& t) {
    char puffer[32];
    std::snprintf(puffer, sizeof puffer, "%02d.%02d.%04d", t.tag, t.monat, t.jahr);
    return puffer;
}

std::string uhrzeitText(const Zeitpunkt& t, bool mitSekunden, std::string_view trenner) {
    std::string text = zweistellig(t.stunde);
    text += trenner;
    text += zweistellig(t.minute);
    if (mitSekunden) {
        text += trenner;
        text += zweistellig(t.sekunde);
    }
    return text;
}

std::string zeitstempel(const Zeitpunkt& t, std::string_view trenner) {
    return datumText(t) + ' ' + uhrzeitText(t, true, trenner);
}
