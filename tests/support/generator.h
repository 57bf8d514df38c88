#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "testhilfen.h"

// Realistic German address books of any size, the same for the same seed on every machine:
// names with umlauts, "PLZ Ort" with the space at position 6, streets, e-mails and time stamps
// "DD.MM.YYYY hh:nn:ss".
namespace generator {

using testhilfen::Schema;
using testhilfen::Zeile;

inline constexpr std::uint64_t StandardSaat = 20180207;

class Adressgenerator {
  public:
    explicit Adressgenerator(std::uint64_t saat = StandardSaat) : zufall_(saat) {}

    // The next row; numbers count up from 1.
    Zeile naechste();

  private:
    // std::mt19937_64's output is fixed by the standard; the distributions are not, hence
    // the own mapping to ranges.
    std::uint64_t bis(std::uint64_t n) { return zufall_() % n; }

    std::mt19937_64 zufall_;
    std::uint64_t nummer_ = 0;
};

std::vector<Zeile> zeilen(std::size_t anzahl, std::uint64_t saat = StandardSaat);

// Creates table Namen of that kind and fills it with `anzahl` generated rows, as
// testhilfen::erzeugeDatenbank writes them. Throws std::runtime_error.
void schreibeDatenbank(const std::string& datei, Schema schema, std::size_t anzahl,
                       std::uint64_t saat = StandardSaat);

}  // namespace generator
