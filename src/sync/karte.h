#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "eintrag.h"

// One contact as the server keeps it: the card text, and what of it is an entry of Namen.
namespace abgleich {

struct KartenInhalt {
    austausch::Eintrag eintrag;  // nummer and datum empty
    std::string uid;
    std::string rev;  // as the card says, empty when it says nothing
};

// What the card holds; nullopt when it cannot become an entry (no name at all).
std::optional<KartenInhalt> karteLesen(const std::string& karte);

// The card for `e`: every line of `basis` (the card last exchanged, may be empty) that the
// entry does not own is kept as the server wrote it; the entry's own lines (name, the address
// and e-mail address the entry is made of, REV) are written anew where `e` differs from
// `basisEintrag`.
std::string karteBauen(const std::string& basis, const austausch::Eintrag& basisEintrag,
                       const austausch::Eintrag& e, const std::string& uid);

// Seconds since the epoch of a "DD.MM.YYYY hh:mm:ss" stamp (local time) or of a vCard REV
// (UTC unless it names no zone); nullopt when the text is no such time.
std::optional<std::time_t> zeitAusDatum(const std::string& datum);
std::optional<std::time_t> zeitAusRev(const std::string& rev);
// A REV as the entry's stamp, in local time; empty when it is no time.
std::string datumAusRev(const std::string& rev);

}  // namespace abgleich
