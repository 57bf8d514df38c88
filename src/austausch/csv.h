#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "eintrag.h"

namespace austausch {

// Reads our own export (numbers and stamps kept) or the address-book export of a mail program,
// with ',' or ';' and with or without byte-order mark. Any other header throws LeseFehler naming
// the columns understood.
Gelesen csvLesen(std::string_view inhalt);

// The seven columns under their table names, ';' between them, UTF-8 with byte-order mark and
// CRLF, quoted where RFC 4180 needs it.
std::string csvSchreiben(const std::vector<Eintrag>& eintraege);

}  // namespace austausch
