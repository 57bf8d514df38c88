#pragma once

#include <QLocale>

#include <string>

// The separator between hour and minute in the locale's short time format, or ":" when that
// is not a single plain character (e.g. "HH 'h' mm").
std::string zeitTrenner(const QLocale& locale);
