#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "eintrag.h"

// One contact as a card: what of it is an entry of Namen, and what else it says.
namespace abgleich {

struct KartenInhalt {
    austausch::Eintrag eintrag;  // nummer and datum empty
    std::string uid;
    std::string rev;  // as the card says, empty when it says nothing
    // Every further content line, unfolded, sorted: all but the ones the entry's columns are
    // read from (N, FN, its address and e-mail address) and UID, REV, VERSION, PRODID, which
    // servers write as they like.
    std::vector<std::string> weitere;

    // Servers rewrite cards (order, folding): the same content is the same card.
    bool gleich(const KartenInhalt& k) const {
        return eintrag.gleicherInhalt(k.eintrag) && weitere == k.weitere;
    }
};

// What the card holds; nullopt when it cannot become an entry (no name at all).
std::optional<KartenInhalt> karteLesen(const std::string& karte);

// The card of entry `e` (its columns and stamp) with UID `uid`, over the lines of `karte`: each
// kept as it stands, the ones a column is read from written anew where the column differs, REV
// from the stamp. With `weitere`, the further lines are those instead of the card's own (the
// card's order kept for the lines it has).
std::string karteSchreiben(const std::string& karte, const austausch::Eintrag& e,
                           const std::string& uid,
                           const std::vector<std::string>* weitere = nullptr);

// The further lines after a change on both sides: a line one side took out is out, a line one
// side added is in.
std::vector<std::string> weitereZusammenfuehren(const std::vector<std::string>& basis,
                                                const std::vector<std::string>& lokal,
                                                const std::vector<std::string>& server);

// Seconds since the epoch of a "DD.MM.YYYY hh:mm:ss" stamp (local time) or of a vCard REV
// (UTC unless it names no zone); nullopt when the text is no such time.
std::optional<std::time_t> zeitAusDatum(const std::string& datum);
std::optional<std::time_t> zeitAusRev(const std::string& rev);
// A REV as the entry's stamp, in local time; empty when it is no time.
std::string datumAusRev(const std::string& rev);

}  // namespace abgleich
