#include "datenbankfehler.h"

#include <sqlite3.h>

namespace {
// Extended codes carry the primary one in their low byte.
int primaer(int code) {
    return code & 0xff;
}
}  // namespace

bool DatenbankFehler::gesperrt() const noexcept {
    return primaer(code_) == SQLITE_BUSY || primaer(code_) == SQLITE_LOCKED;
}

bool DatenbankFehler::keineDatenbank() const noexcept {
    return primaer(code_) == SQLITE_NOTADB || primaer(code_) == SQLITE_CORRUPT;
}

bool DatenbankFehler::nurLesbar() const noexcept {
    return primaer(code_) == SQLITE_READONLY;
}
