#include "zeilenpuffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

namespace {

// The texts grow by about a hundred bytes a row, in whole 2 MiB pages; the record starts by five
// bytes a row, in small pages.
constexpr std::size_t TextSchritt = std::size_t{2} << 20;
constexpr std::size_t AnfangSchritt = std::size_t{64} << 10;

// Texts of all rows, and the most rows a list can show (its index is an int).
constexpr std::size_t HoechstensText = std::size_t{64} << 30;
constexpr std::size_t HoechstensZeilen = std::size_t{1} << 31;
static_assert(HoechstensText <= std::size_t{1} << 40, "a record's start must fit in 40 bits");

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
    if (n > 16 && n <= 32) {
        std::memcpy(ziel, quelle, 16);
        std::memcpy(ziel + n - 16, quelle + n - 16, 16);
    } else if (n >= 8 && n <= 16) {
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

Reservierung::Reservierung(std::size_t hoechstens, std::size_t schritt, bool grosseSeiten)
    : schritt_(schritt) {
    // Address space only: nothing is committed or counted until it is made usable. Where the
    // system limits address space (ulimit -v, valgrind), take what it gives.
    for (std::size_t groesse = hoechstens; groesse >= schritt; groesse /= 2) {
        void* p = mmap(nullptr, groesse + schritt, PROT_NONE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED)
            continue;
        abbildung_ = p;
        abbildungsgroesse_ = groesse + schritt;
        const auto anfang = reinterpret_cast<std::uintptr_t>(p);
        daten_ = static_cast<char*>(p) + (schritt - anfang % schritt) % schritt;
        groesse_ = groesse;
        // Whole 2 MiB pages make the first touch of the memory cheap: on virtual machines each
        // small page costs microseconds when it is first written, even when faulted in ahead.
        // Where the kernel has none to give, it uses small pages.
        if (grosseSeiten)
            madvise(daten_, groesse_, MADV_HUGEPAGE);
        return;
    }
    throw std::bad_alloc();
}

Reservierung::~Reservierung() {
    munmap(abbildung_, abbildungsgroesse_);
}

void Reservierung::erweitern(std::size_t n) {
    if (n > groesse_)
        throw std::bad_alloc();
    const std::size_t neu = std::min(groesse_, (n + schritt_ - 1) / schritt_ * schritt_);
    char* anfang = daten_ + nutzbar_;
    if (mprotect(anfang, neu - nutzbar_, PROT_READ | PROT_WRITE) != 0)
        throw std::bad_alloc();
    // Faulting the step in at once costs about half of faulting it page by page as it is
    // written. Kernels before 5.14 do not know this and leave it to the page faults.
    if (madvise(anfang, neu - nutzbar_, MADV_POPULATE_WRITE) != 0 && errno == ENOMEM)
        throw std::bad_alloc();
    nutzbar_ = neu;
}

Textsaetze::Textsaetze()
    : texte_(HoechstensText, TextSchritt, true),
      niedrig_(HoechstensZeilen * sizeof(std::uint32_t), AnfangSchritt),
      hoch_(HoechstensZeilen, AnfangSchritt) {}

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

    // Everything that can fail comes first: a failed record leaves no trace.
    const std::size_t anfang = belegt_;
    texte_.bereitstellen(anfang + laenge);
    niedrig_.bereitstellen((anzahl_ + 1) * sizeof(std::uint32_t));
    hoch_.bereitstellen(anzahl_ + 1);

    char* p = texte_.daten() + anfang;
    for (const auto& f : felder) {
        if (kurz)
            *p++ = static_cast<char>(f.size());
        else
            p = schreibeLaenge(p, f.size());
        kopiere(p, f.data(), f.size());
        p += f.size();
    }
    niedrig()[anzahl_] = static_cast<std::uint32_t>(anfang);
    hoch()[anzahl_] = static_cast<std::uint8_t>(anfang >> 32);
    belegt_ += laenge;
    ++anzahl_;
}

std::string_view Textsaetze::feld(std::size_t s, std::size_t f) const {
    const char* p = texte_.daten() + platz(s);
    std::size_t n = 0;
    for (;;) {
        p = leseLaenge(p, n);
        if (f-- == 0)
            return {p, n};
        p += n;
    }
}

std::size_t Textsaetze::speicher() const {
    return texte_.nutzbar() + niedrig_.nutzbar() + hoch_.nutzbar();
}

std::string_view Zeilenpuffer::wert(std::size_t zeile, Spalte spalte) const {
    const auto s = static_cast<std::size_t>(spalte);
    if (zeile >= zeilen() || s >= SpaltenZahl)
        throw std::out_of_range("Zeilenpuffer: keine Zeile " + std::to_string(zeile) + ", Spalte " +
                                std::to_string(s));
    return saetze_.feld(zeile, s);
}
