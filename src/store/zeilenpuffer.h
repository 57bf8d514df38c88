#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "spalten.h"

// Records of a few texts each, for a million rows at a time. Every record lies contiguous in
// blocks that never move, each value after its length (one byte below 128), so appending
// allocates nothing per value and growing never copies what is there: a load's peak memory is
// what it keeps. Reading a value is a constant-time walk over at most a few lengths.
class Textsaetze {
  public:
    // Empties the records but keeps the blocks for the next load of similar size.
    void leeren();
    // Adds one record; on failure (out of memory) the records before it stay intact.
    void anfuegen(std::span<const std::string_view> felder);

    std::size_t anzahl() const { return anfang_.size(); }
    // Field f of record s; both must exist.
    std::string_view feld(std::size_t s, std::size_t f) const;

    // Bytes held, for the memory measurements.
    std::size_t speicher() const;

  private:
    struct Block {
        std::unique_ptr<char[]> daten;
        std::size_t groesse;
    };
    char* platz(std::size_t laenge);
    char* neuerBlock(std::size_t laenge);

    std::vector<Block> bloecke_;
    std::size_t block_ = 0;   // the block being filled
    std::size_t belegt_ = 0;  // bytes used in it
    // A deque grows without moving its elements: no copy, no doubled peak.
    std::deque<const char*> anfang_;
};

// The seven column texts of every row of the last load; row i belongs to list entry i.
class Zeilenpuffer {
  public:
    using Zeile = Spaltenwerte<std::string_view>;

    // Empties the rows but keeps the memory for the next load of similar size.
    void leeren() { saetze_.leeren(); }
    void zeileAnfuegen(const Zeile& zeile) { saetze_.anfuegen(zeile); }

    std::size_t zeilen() const { return saetze_.anzahl(); }
    bool leer() const { return zeilen() == 0; }
    // One column of row 0..zeilen()-1; throws std::out_of_range outside.
    std::string_view wert(std::size_t zeile, Spalte spalte) const;

    // Bytes held, for the memory measurements.
    std::size_t speicher() const { return saetze_.speicher(); }

  private:
    Textsaetze saetze_;
};
