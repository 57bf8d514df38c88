#include "namensfolge.h"

#include <unicode/ucol.h>
#include <unicode/uiter.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

[[noreturn]] void icuFehler(UErrorCode status) {
    throw std::runtime_error(std::string("Die deutsche Sortierung ist nicht verfügbar: ") +
                             u_errorName(status));
}

int32_t icuLaenge(std::string_view text) {
    // SQLite holds no value of 2 GiB; anything near it would be cut, never overrun.
    return static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
}

}  // namespace

void Namensfolge::Schliessen::operator()(UCollator* c) const noexcept {
    ucol_close(c);
}

Namensfolge::Namensfolge() = default;
Namensfolge::~Namensfolge() = default;

UCollator* Namensfolge::sortierung() {
    if (!sortierung_) {
        UErrorCode status = U_ZERO_ERROR;
        // German dictionary order is CLDR's root order: ICU's "de" adds no rules of its own and
        // only gets there after searching its resource bundles, a quarter of a megabyte of
        // library and data pages more than opening the root order directly.
        std::unique_ptr<UCollator, Schliessen> c(ucol_open("", &status));
        if (U_FAILURE(status))
            icuFehler(status);
        // Names imported from other systems may hold ä as a followed by a combining mark.
        ucol_setAttribute(c.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
        if (U_FAILURE(status))
            icuFehler(status);
        sortierung_ = std::move(c);
    }
    return sortierung_.get();
}

int Namensfolge::vergleichen(std::string_view a, std::string_view b) {
    // Mostly the same name again: equal bytes need no collation.
    if (a == b)
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r =
        ucol_strcollUTF8(sortierung(), a.data(), icuLaenge(a), b.data(), icuLaenge(b), &status);
    if (U_FAILURE(status))
        icuFehler(status);
    return r;
}

std::uint64_t Namensfolge::schluesselAnfang(std::string_view name) {
    UCharIterator text;
    uiter_setUTF8(&text, name.data(), icuLaenge(name));
    uint32_t zustand[2] = {0, 0};
    // A key shorter than eight bytes is padded with zeros: a sort key holds no zero byte, so
    // the padding sorts before any continuation, as the end of the key does.
    uint8_t teil[8] = {};
    UErrorCode status = U_ZERO_ERROR;
    ucol_nextSortKeyPart(sortierung(), &text, zustand, teil, sizeof teil, &status);
    if (U_FAILURE(status))
        icuFehler(status);
    std::uint64_t zahl = 0;
    for (uint8_t byte : teil)
        zahl = zahl << 8 | byte;
    return zahl;
}

namespace {

// One row while sorting: four bytes of its key and the row's position in the load. Eight
// bytes, because a million rows are sorted with at most a few bytes a row beside the cache.
struct Platz {
    std::uint32_t schluessel;
    std::uint32_t zeile;
};
static_assert(sizeof(Platz) == 8);

bool nachSchluessel(const Platz& a, const Platz& b) {
    if (a.schluessel != b.schluessel)
        return a.schluessel < b.schluessel;
    return a.zeile < b.zeile;
}

class Ordnen {
  public:
    Ordnen(const Zeilenpuffer& puffer, Namensfolge& folge) : puffer_(puffer), folge_(folge) {}

    // Orders rows that agree on every column before `spalte`: first by the start of the sort
    // key (numbers only), then, where that does not decide, by the names themselves.
    void nach(std::span<Platz> bereich, Spalte spalte) { nachTeil(bereich, spalte, 0); }

  private:
    // By the key's first four bytes (teil 0) or the next four (teil 1); rows that agree on
    // them go on with the next four, after the eighth with the names.
    void nachTeil(std::span<Platz> bereich, Spalte spalte, int teil) {
        for (Platz& p : bereich) {
            const std::uint64_t a = anfang(text(p, spalte));
            p.schluessel = static_cast<std::uint32_t>(teil == 0 ? a >> 32 : a);
        }
        std::sort(bereich.begin(), bereich.end(), nachSchluessel);
        for (std::size_t i = 0; i < bereich.size();) {
            std::size_t j = i + 1;
            while (j < bereich.size() && bereich[j].schluessel == bereich[i].schluessel)
                ++j;
            if (j - i > 1) {
                if (teil == 0)
                    nachTeil(bereich.subspan(i, j - i), spalte, 1);
                else
                    gleicherAnfang(bereich.subspan(i, j - i), spalte);
            }
            i = j;
        }
    }

    // Rows whose keys start alike. The usual case is the same name over and over: then the
    // next column decides, or for equal first names the order so far, which the key sort kept.
    void gleicherAnfang(std::span<Platz> lauf, Spalte spalte) {
        const std::string_view erster = text(lauf.front(), spalte);
        const bool alleGleich = std::all_of(lauf.begin() + 1, lauf.end(), [&](const Platz& p) {
            return text(p, spalte) == erster;
        });
        if (alleGleich) {
            if (spalte == Spalte::Nachname)
                nach(lauf, Spalte::Vorname);
            return;
        }
        std::sort(lauf.begin(), lauf.end(), [this](const Platz& a, const Platz& b) {
            if (const int c =
                    folge_.vergleichen(text(a, Spalte::Nachname), text(b, Spalte::Nachname)))
                return c < 0;
            if (const int c =
                    folge_.vergleichen(text(a, Spalte::Vorname), text(b, Spalte::Vorname)))
                return c < 0;
            return a.zeile < b.zeile;
        });
    }

    std::string_view text(const Platz& p, Spalte spalte) const {
        return puffer_.wert(p.zeile, spalte);
    }

    // Most names occur many times in a load; their keys are worked out once. The texts stay
    // where they are while the rows are ordered.
    std::uint64_t anfang(std::string_view name) {
        Gemerkt& g = gemerkt_[std::hash<std::string_view>{}(name) % gemerkt_.size()];
        if (!g.gueltig || g.name != name) {
            g.anfang = folge_.schluesselAnfang(name);
            g.name = name;
            g.gueltig = true;
        }
        return g.anfang;
    }

    struct Gemerkt {
        std::string_view name;
        std::uint64_t anfang = 0;
        bool gueltig = false;
    };

    const Zeilenpuffer& puffer_;
    Namensfolge& folge_;
    std::vector<Gemerkt> gemerkt_ = std::vector<Gemerkt>(4096);
};

}  // namespace

void nachNamenOrdnen(Zeilenpuffer& puffer, Namensfolge& folge, bool absteigend) {
    const std::size_t n = puffer.zeilen();
    if (n < 2)
        return;
    // Nothing in the cache changes until the order is known.
    const auto plaetze = std::make_unique_for_overwrite<Platz[]>(n);
    const std::span<Platz> alle(plaetze.get(), n);
    for (std::size_t i = 0; i < n; ++i)
        alle[i].zeile = static_cast<std::uint32_t>(i);
    Ordnen(puffer, folge).nach(alle, Spalte::Nachname);

    // Each entry now takes its row's record start, in the entry's own eight bytes.
    static_assert(sizeof(Platz) == sizeof(std::uint64_t));
    for (Platz& p : alle) {
        const std::uint64_t start = puffer.platz(p.zeile);
        std::memcpy(&p, &start, sizeof start);
    }
    for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t start;
        std::memcpy(&start, &alle[i], sizeof start);
        puffer.setzePlatz(absteigend ? n - 1 - i : i, start);
    }
}
