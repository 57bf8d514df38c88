#pragma once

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
