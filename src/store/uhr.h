#pragma once

#include <string>
#include <string_view>

// A reading of the local clock, to the second.
struct Zeitpunkt {
    int jahr = 0;
    int monat = 1;
    int tag = 1;
    int stunde = 0;
    int minute = 0;
    int sekunde = 0;
};

// The one place the logic reads the time from, so tests can set it.
class Uhr {
  public:
    virtual ~Uhr() = default;
    virtual Zeitpunkt jetzt() const = 0;
};

// The local clock of the machine.
class Systemuhr : public Uhr {
  public:
    Zeitpunkt jetzt() const override;
};

// "DD.MM.YYYY".
std::string datumText(const Zeitpunkt& t);
// "hh:mm" or "hh:mm:ss", with the locale's separator where the window shows it.
std::string uhrzeitText(const Zeitpunkt& t, bool mitSekunden, std::string_view trenner = ":");
// The stamp a change leaves in Datum: "DD.MM.YYYY hh:mm:ss". Date and time come from one reading,
// so a change made just after midnight carries the new day.
std::string zeitstempel(const Zeitpunkt& t, std::string_view trenner = ":");
