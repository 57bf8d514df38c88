#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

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
    static constexpr int Spalten = 7;
    using Zeile = std::array<std::string_view, Spalten>;

    // A view of one column as a sequence: spalte(c)[i] is column c of row i.
    class Spalte {
      public:
        Spalte(const Zeilenpuffer& puffer, int spalte) : puffer_(&puffer), spalte_(spalte) {}
        std::string_view operator[](std::size_t zeile) const {
            return puffer_->wert(zeile, spalte_);
        }
        std::size_t size() const { return puffer_->zeilen(); }

      private:
        const Zeilenpuffer* puffer_;
        int spalte_;
    };

    // Empties the rows but keeps the memory for the next load of similar size.
    void leeren() { saetze_.leeren(); }
    void zeileAnfuegen(const Zeile& zeile) { saetze_.anfuegen(zeile); }

    std::size_t zeilen() const { return saetze_.anzahl(); }
    bool leer() const { return zeilen() == 0; }
    // Column 0..6 of row 0..zeilen()-1; throws std::out_of_range outside.
    std::string_view wert(std::size_t zeile, int spalte) const;
    Spalte spalte(int s) const { return Spalte(*this, s); }

    // Bytes held, for the memory measurements.
    std::size_t speicher() const { return saetze_.speicher(); }

  private:
    Textsaetze saetze_;
};
