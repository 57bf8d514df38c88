#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "spalten.h"

// Address space taken once and made usable as it fills. It never moves, so growing copies
// nothing, and the pages one load touched are still there for the next.
class Reservierung {
  public:
    // Takes up to `hoechstens` bytes of address space, less where the system allows less, and
    // makes them usable `schritt` bytes at a time (a multiple of the page size): few calls to
    // the kernel, and at most one step held beyond the need. The start is aligned to a step.
    // grosseSeiten asks the kernel for 2 MiB pages (schritt then a multiple of 2 MiB).
    Reservierung(std::size_t hoechstens, std::size_t schritt, bool grosseSeiten = false);
    ~Reservierung();
    Reservierung(const Reservierung&) = delete;
    Reservierung& operator=(const Reservierung&) = delete;

    char* daten() const { return daten_; }
    // Makes the first n bytes usable; throws std::bad_alloc beyond the reservation or when
    // memory runs out.
    void bereitstellen(std::size_t n) {
        if (n > nutzbar_)
            erweitern(n);
    }
    std::size_t nutzbar() const { return nutzbar_; }

  private:
    void erweitern(std::size_t n);

    void* abbildung_ = nullptr;  // the mapping as taken, a step larger than the reservation
    std::size_t abbildungsgroesse_ = 0;
    char* daten_ = nullptr;
    std::size_t groesse_ = 0;
    std::size_t schritt_;
    std::size_t nutzbar_ = 0;
};

// Records of a few texts each, for a million rows at a time. The records lie one after the
// other, each value after its length (one byte below 128), so appending allocates nothing per
// value; each record's start takes five bytes. Reading a value is a constant-time walk over at
// most a few lengths.
class Textsaetze {
  public:
    Textsaetze();

    // Empties the records but keeps the memory for the next load.
    void leeren() {
        anzahl_ = 0;
        belegt_ = 0;
    }
    // Adds one record; on failure (out of memory) the records before it stay intact.
    void anfuegen(std::span<const std::string_view> felder);

    std::size_t anzahl() const { return anzahl_; }
    // Field f of record s; both must exist.
    std::string_view feld(std::size_t s, std::size_t f) const;

    // Where record s lies. Giving records each other's places puts them in another order
    // without moving a byte of their texts.
    std::uint64_t platz(std::size_t s) const {
        return niedrig()[s] | static_cast<std::uint64_t>(hoch()[s]) << 32;
    }
    void setzePlatz(std::size_t s, std::uint64_t neu) {
        niedrig()[s] = static_cast<std::uint32_t>(neu);
        hoch()[s] = static_cast<std::uint8_t>(neu >> 32);
    }

    // Bytes held, for the memory measurements.
    std::size_t speicher() const;

  private:
    // Record starts as 40-bit offsets, split for aligned reads.
    std::uint32_t* niedrig() const { return reinterpret_cast<std::uint32_t*>(niedrig_.daten()); }
    std::uint8_t* hoch() const { return reinterpret_cast<std::uint8_t*>(hoch_.daten()); }

    Reservierung texte_;
    Reservierung niedrig_;
    Reservierung hoch_;
    std::size_t anzahl_ = 0;
    std::size_t belegt_ = 0;
};

// The seven column texts of every row of the last load; row i belongs to list entry i.
class Zeilenpuffer {
  public:
    using Zeile = Spaltenwerte<std::string_view>;

    // Empties the rows but keeps the memory for the next load.
    void leeren() { saetze_.leeren(); }
    void zeileAnfuegen(const Zeile& zeile) { saetze_.anfuegen(zeile); }

    std::size_t zeilen() const { return saetze_.anzahl(); }
    bool leer() const { return zeilen() == 0; }
    // One column of row 0..zeilen()-1; throws std::out_of_range outside.
    std::string_view wert(std::size_t zeile, Spalte spalte) const;

    // Bytes held, for the memory measurements.
    std::size_t speicher() const { return saetze_.speicher(); }

    // Where row i's texts lie; see Textsaetze::platz. Row i has no other identity.
    std::uint64_t platz(std::size_t zeile) const { return saetze_.platz(zeile); }
    void setzePlatz(std::size_t zeile, std::uint64_t neu) { saetze_.setzePlatz(zeile, neu); }

  private:
    Textsaetze saetze_;
};
