#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "zeilenpuffer.h"

struct UCollator;

// Names in the order of German dictionaries (DIN 5007-1): ä beside a, ö beside o, ß as ss, and
// upper or lower case only where nothing else differs. ICU's German collation decides; it is
// opened on first use, so a start that never sorts by name does not pay for it.
class Namensfolge {
  public:
    Namensfolge();
    ~Namensfolge();
    Namensfolge(const Namensfolge&) = delete;
    Namensfolge& operator=(const Namensfolge&) = delete;

    // Below, equal to or above zero as a sorts before, with or after b. Texts that are not
    // UTF-8 compare as ICU reads them (each bad byte a U+FFFD).
    int vergleichen(std::string_view a, std::string_view b);
    // The first eight bytes of the name's sort key as a number: of two names whose numbers
    // differ, the smaller sorts first; equal numbers decide nothing.
    std::uint64_t schluesselAnfang(std::string_view name);

  private:
    UCollator* sortierung();

    struct Schliessen {
        void operator()(UCollator* c) const noexcept;
    };
    std::unique_ptr<UCollator, Schliessen> sortierung_;
};

// Puts the rows of the cache in order by surname, then first name, then their order so far
// (which makes the order total: the same rows give the same list on every run), or in exactly
// the reverse of that. Either every row moves or, on failure, none.
void nachNamenOrdnen(Zeilenpuffer& puffer, Namensfolge& folge, bool absteigend);
