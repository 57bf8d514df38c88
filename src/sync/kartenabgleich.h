#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "karte.h"

// A contact's card as the sync compares and merges it.
namespace abgleich {

using austausch::Karte;

// The card, read once; nullopt when it cannot become an entry (no name at all), which a
// server may well hold.
std::optional<Karte> karteLesen(std::string_view text);

// The further lines after a change on both sides: a line one side took out is out, a line one
// side added is in.
std::vector<std::string> weitereZusammenfuehren(const std::vector<std::string_view>& basis,
                                                const std::vector<std::string_view>& lokal,
                                                const std::vector<std::string_view>& server);

// Seconds since the epoch of a "DD.MM.YYYY hh:mm:ss" stamp (local time) or of a vCard REV (UTC unless it names no zone); nullopt when the text
// is no such time.
std::optional<std::time_t> zeitAusDatum(std::string_view datum);
std::optional<std::time_t> zeitAusRev(std::string_view rev);
// A REV as the entry's stamp, in local time; empty when it is no time.
std::string datumAusRev(std::string_view rev);

}  // namespace abgleich
