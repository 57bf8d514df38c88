#pragma once

#include <cstddef>
#include <functional>

#include "abgleich.h"
#include "server.h"

class SQLite3Connection;

namespace abgleich {

using Fortschritt = std::function<void(std::size_t erledigt, std::size_t gesamt)>;

// One sync of the open file with `server`, the collection the file's state is connected to
// (tabellenSichern and verbinden came first). Throws AbgleichFehler where a side would lose most
// of its entries unasked, NetzFehler and DatenbankFehler, with nothing changed in the file that
// a run again would not find.
Ergebnis abgleichenMit(SQLite3Connection& db, Server& server, bool erzwingen,
                       const Fortschritt& fortschritt = {});

}  // namespace abgleich
