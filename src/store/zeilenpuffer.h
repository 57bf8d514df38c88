#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The seven column texts of every row of the last load; row i belongs to list entry i.
// All texts share one buffer, so a million rows cost no allocation per value and showing any
// row is a constant-time lookup.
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
    void leeren();
    void zeileAnfuegen(const Zeile& zeile);

    std::size_t zeilen() const { return anfang_.size(); }
    bool leer() const { return anfang_.empty(); }
    // Column 0..6 of row 0..zeilen()-1; throws std::out_of_range outside.
    std::string_view wert(std::size_t zeile, int spalte) const;
    Spalte spalte(int s) const { return Spalte(*this, s); }

    // Bytes held, for the memory measurements.
    std::size_t speicher() const;

  private:
    std::string text_;
    std::vector<std::uint64_t> anfang_;  // start of each row in text_
    std::vector<std::uint32_t> ende_;    // end of each value, relative to its row's start
};
