#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "eintrag.h"
#include "karte.h"

namespace austausch {

// Reads every card of a vCard file (2.1, 3.0 or 4.0). A card that cannot become an entry is
// listed as skipped; a file that is not vCard at all throws LeseFehler. Each record carries the
// card's UID and the content lines the entry's columns do not say (Datensatz::eigenschaften).
Gelesen vcardLesen(std::string_view inhalt);
// The same, card by card.
void vcardLesen(std::string_view inhalt, Leser& leser);

// The entries as vCard 3.0: UTF-8, CRLF, lines folded at 75 octets.
std::string vcardSchreiben(const std::vector<Eintrag>& eintraege);
// One entry's card, appended to aus, with its UID. With lines kept from the card it came from,
// those are written back as they came (in the card's own VERSION), the ones the columns feed (N,
// FN, the first home ADR, the preferred EMAIL) written anew with their parameters where a column
// changed since, and REV from the stamp.
void vcardEintragSchreiben(std::string& aus, const EintragSicht& e);

// What the lines that feed the columns say (see Spaltenzeilen); nullopt when they cannot be
// read as a name.
std::optional<Eintrag> spaltenwerte(const std::vector<Inhaltszeile>& zeilen,
                                    const Spaltenzeilen& spalten);

}  // namespace austausch
