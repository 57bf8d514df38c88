#include "zeilenpuffer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// Large enough that a million rows need about a hundred blocks, small enough that the unused
// rest of the last one does not count.
constexpr std::size_t Blockgroesse = std::size_t{1} << 20;

std::size_t laengeDerLaenge(std::size_t n) {
    std::size_t bytes = 1;
    while (n >= 0x80) {
        n >>= 7;
        ++bytes;
    }
    return bytes;
}

char* schreibeLaenge(char* p, std::size_t n) {
    while (n >= 0x80) {
        *p++ = static_cast<char>((n & 0x7f) | 0x80);
        n >>= 7;
    }
    *p++ = static_cast<char>(n);
    return p;
}

// Most values are a few bytes long: copied inline, without a call to memcpy for each.
void kopiere(char* ziel, const char* quelle, std::size_t n) {
    if (n >= 8 && n <= 16) {
        std::memcpy(ziel, quelle, 8);
        std::memcpy(ziel + n - 8, quelle + n - 8, 8);
    } else if (n >= 4 && n < 8) {
        std::memcpy(ziel, quelle, 4);
        std::memcpy(ziel + n - 4, quelle + n - 4, 4);
    } else if (n < 4) {
        for (std::size_t i = 0; i < n; ++i)
            ziel[i] = quelle[i];
    } else {
        std::memcpy(ziel, quelle, n);
    }
}

const char* leseLaenge(const char* p, std::size_t& n) {
    n = 0;
    for (unsigned schiebe = 0;; schiebe += 7) {
        const auto byte = static_cast<unsigned char>(*p++);
        n |= static_cast<std::size_t>(byte & 0x7f) << schiebe;
        if (byte < 0x80)
            return p;
    }
}

}  // namespace

void Textsaetze::leeren() {
    anfang_.clear();
    block_ = 0;
    belegt_ = 0;
}

char* Textsaetze::platz(std::size_t laenge) {
    if (block_ < bloecke_.size() && bloecke_[block_].groesse - belegt_ >= laenge) {
        char* p = bloecke_[block_].daten.get() + belegt_;
        belegt_ += laenge;
        return p;
    }
    return neuerBlock(laenge);
}

char* Textsaetze::neuerBlock(std::size_t laenge) {
    // The next kept block, or a new one; a record longer than a block gets a block of its own.
    std::size_t naechster = bloecke_.empty() ? 0 : block_ + 1;
    if (naechster >= bloecke_.size() || bloecke_[naechster].groesse < laenge) {
        const std::size_t groesse = std::max(Blockgroesse, laenge);
        Block neu{std::make_unique_for_overwrite<char[]>(groesse), groesse};
        bloecke_.insert(
            bloecke_.begin() + static_cast<std::ptrdiff_t>(std::min(naechster, bloecke_.size())),
            std::move(neu));
        naechster = std::min(naechster, bloecke_.size() - 1);
    }
    block_ = naechster;
    belegt_ = laenge;
    return bloecke_[block_].daten.get();
}

void Textsaetze::anfuegen(std::span<const std::string_view> felder) {
    // Usually every value is shorter than 128 bytes and its length takes one byte.
    std::size_t laenge = felder.size();
    bool kurz = true;
    for (const auto& f : felder) {
        laenge += f.size();
        kurz = kurz && f.size() < 0x80;
    }
    if (!kurz) {
        laenge = 0;
        for (const auto& f : felder)
            laenge += laengeDerLaenge(f.size()) + f.size();
    }

    char* p = platz(laenge);
    const char* anfang = p;
    for (const auto& f : felder) {
        if (kurz)
            *p++ = static_cast<char>(f.size());
        else
            p = schreibeLaenge(p, f.size());
        kopiere(p, f.data(), f.size());
        p += f.size();
    }
    // If this throws, the record's bytes are merely unused.
    anfang_.push_back(anfang);
}

std::string_view Textsaetze::feld(std::size_t s, std::size_t f) const {
    const char* p = anfang_[s];
    std::size_t n = 0;
    for (;;) {
        p = leseLaenge(p, n);
        if (f-- == 0)
            return {p, n};
        p += n;
    }
}

std::size_t Textsaetze::speicher() const {
    std::size_t summe = bloecke_.capacity() * sizeof(Block);
    for (const Block& b : bloecke_)
        summe += b.groesse;
    // A deque keeps its elements in nodes of 512 bytes.
    return summe + (anfang_.size() + 63) / 64 * 512;
}

std::string_view Zeilenpuffer::wert(std::size_t zeile, Spalte spalte) const {
    const auto s = static_cast<std::size_t>(spalte);
    if (zeile >= zeilen() || s >= SpaltenZahl)
        throw std::out_of_range("Zeilenpuffer: keine Zeile " + std::to_string(zeile) + ", Spalte " +
                                std::to_string(s));
    return saetze_.feld(zeile, s);
}
