#pragma once

#include <functional>
#include <string>

#include "abgleich.h"
#include "plan.h"
#include "server.h"

class SQLite3Connection;

// Carrying a plan out: first on the server, then in the file in one transaction.
namespace abgleich {

// Sends the plan's changes, several at once; a change the server refused because its card
// changed meanwhile (412) is merged against the card as it is now and sent again after the
// others. Counts into `ergebnis`; `vorDemSenden` is called before the changes go out and before
// each change sent again, `gesendet` after each answer. Throws NetzFehler.
void sendenAusfuehren(Server& server, Plan& plan, Ergebnis& ergebnis, const std::string& jetzt,
                      const std::function<void()>& vorDemSenden,
                      const std::function<void()>& gesendet);

// The conflicts of the plan from `ab` on, with the values that lost, in a transaction of their
// own: written before the merged cards replace those values on the server, so that a sync that
// ends early loses none of them.
void konflikteSichern(SQLite3Connection& db, const Plan& plan, std::size_t ab,
                      const std::string& jetzt);

// Everything the plan changes in the file, in one transaction, with the new state of the sync,
// its token and the conflicts from `konflikteAb` on. An entry changed by another program since
// it was read is left for the next sync. Throws DatenbankFehler with nothing changed.
void festschreiben(SQLite3Connection& db, const Plan& plan, const std::string& token,
                   const std::string& jetzt, std::size_t konflikteAb, Ergebnis& ergebnis);

}  // namespace abgleich
