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
// The same, record by record.
void csvLesen(std::string_view inhalt, Leser& leser);

// The header names csvLesen recognises, one list for each field they fill, in the order the
// reader's error message names them.
std::vector<std::vector<std::string_view>> csvKopfnamen();

// The seven columns under their table names and the UID, ';' between them, UTF-8 with byte-order
// mark and CRLF, quoted where RFC 4180 needs it. A cell that a spreadsheet would take for a formula
// (or one starting with an apostrophe) is written with an apostrophe in front, which csvLesen takes
// away again in our own file.
std::string csvSchreiben(const std::vector<Eintrag>& eintraege);
// The header line and one entry's line of the same file, appended to aus.
void csvKopfSchreiben(std::string& aus);
void csvEintragSchreiben(std::string& aus, const EintragSicht& e);

}  // namespace austausch
