#include "zeilenpuffer.h"

#include <limits>
#include <stdexcept>

void Zeilenpuffer::leeren() {
    text_.clear();
    anfang_.clear();
    ende_.clear();
}

void Zeilenpuffer::zeileAnfuegen(const Zeile& zeile) {
    std::size_t laenge = 0;
    for (const auto& w : zeile)
        laenge += w.size();
    if (laenge > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("Zeilenpuffer: Zeile zu lang");

    const std::uint64_t anfang = text_.size();
    const std::size_t basis = ende_.size();
    try {
        std::uint32_t ende = 0;
        for (const auto& w : zeile) {
            text_.append(w);
            ende += static_cast<std::uint32_t>(w.size());
            ende_.push_back(ende);
        }
        anfang_.push_back(anfang);
    } catch (...) {
        // Out of memory: leave the rows before this one intact.
        text_.resize(anfang);
        ende_.resize(basis);
        throw;
    }
}

std::string_view Zeilenpuffer::wert(std::size_t zeile, int spalte) const {
    if (zeile >= zeilen() || spalte < 0 || spalte >= Spalten)
        throw std::out_of_range("Zeilenpuffer: keine Zeile " + std::to_string(zeile) + ", Spalte " +
                                std::to_string(spalte));
    const std::size_t basis = zeile * Spalten;
    const std::size_t von = spalte == 0 ? 0 : ende_[basis + static_cast<std::size_t>(spalte) - 1];
    const std::size_t bis = ende_[basis + static_cast<std::size_t>(spalte)];
    return std::string_view(text_).substr(anfang_[zeile] + von, bis - von);
}

std::size_t Zeilenpuffer::speicher() const {
    return text_.capacity() + anfang_.capacity() * sizeof(std::uint64_t) +
           ende_.capacity() * sizeof(std::uint32_t);
}
