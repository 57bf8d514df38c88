/*
 * Breaks the current time into local calendar fields; tm counts years from 1900, months from 0.
 */
#include "uhr.h"

#include <ctime>

Zeitpunkt Systemuhr::jetzt() const {
    const std::time_t t = std::time(nullptr);
    std::tm lokal{};
    localtime_r(&t, &lokal);
    return {lokal.tm_year + 1900, lokal.tm_mon + 1, lokal.tm_mday,
            lokal.tm_hour,        lokal.tm_min,     lokal.tm_sec};
}
