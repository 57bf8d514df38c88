#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "abgleich.h"
#include "kartenabgleich.h"

// What a sync changes where: decided from the entries, the state of the last sync and what the
// server listed, without network or SQL, so that every decision can be tried without either.
namespace abgleich {

// An entry of the book, as its card (with its UID).
struct Lokal {
    std::string nummer;
    Karte karte;
};

// A card as both sides last had it (its text is read only where the plan needs it).
struct Gespeichert {
    std::string uid, href, etag;
};

// A card new or changed on the server since then.
struct Geholt {
    std::string href, etag, text;
    Karte karte;
};

struct Eingabe {
    std::vector<Lokal> lokal;              // every entry that is a card
    std::vector<Gespeichert> gespeichert;  // the state of the last sync
    // The card of that UID as the server sent or took it last; asked at most once per card.
    std::function<std::string(const std::string& uid)> basisText;
    std::vector<Geholt> geholt;
    std::set<std::string> geloescht;  // hrefs of gespeichert the server no longer has
    std::size_t serverAnzahl = 0;     // cards on the server
    std::string jetzt;                // the stamp of an entry changed by a merge
    std::function<std::string(const std::string& uid)> neueHref;
    std::function<std::string()> neueUid;
};

// A card taken into the book by its UID, or an entry deleted. `vorher` is the entry as read
// (none: there was none); an entry another program changed meanwhile is left for the next sync.
struct Lokalaenderung {
    bool loeschen = false;
    std::string uid;
    std::optional<Karte> vorher;
    Karte karte;
};

// An entry that the server knows under another UID takes that one.
struct Uidwechsel {
    std::string nummer, uid;
    Karte vorher;
};

struct Zustandszeile {
    std::string uid, href, etag, text;
    bool loeschen = false;
};

// A change for the server: a card (karte) or a deletion (none).
struct Senden {
    std::string href, uid;
    std::string etag;                  // empty: a new card
    std::optional<Karte> basis;        // what the server had, for a merge after a refusal
    std::optional<Karte> karte;
    std::string text;                  // karte as written
    std::string nummer;                // of the entry it comes from, if any
    std::optional<Karte> lokal;        // that entry as read
    bool neu = false;
};

struct Plan {
    std::vector<Lokalaenderung> lokal;
    std::vector<Uidwechsel> uidwechsel;
    std::vector<Zustandszeile> zustand;
    std::vector<Senden> senden;
    std::vector<Konflikt> konflikte;
    int zurueck = 0;
    int lokalLoeschungen = 0, serverLoeschungen = 0;
    std::size_t lokalAnzahl = 0, serverAnzahl = 0;

    // One change per entry: a later one replaces an earlier, against the entry as first read.
    void lokalAendern(Lokalaenderung a);

  private:
    std::unordered_map<std::string, std::size_t> lokalNach_;  // uid -> index
};

Plan planen(Eingabe eingabe);

// Whether a side would lose most of its entries at once, which is never done unasked.
bool zuVielLoeschen(const Plan& plan);

// Property by property against the last state both sides had: what one side changed is taken
// from it; what both changed differently goes to the newer change (REV against the entry's
// stamp; a card without REV loses), the other value is named in `konflikte`. Further lines are
// merged line by line. The result is the server's card with the merged values, stamped `jetzt`.
Karte zusammenfuehren(const std::optional<Karte>& basis, const Karte& lokal, const Karte& server,
                      const std::string& nummer, const std::string& jetzt,
                      std::vector<Konflikt>& konflikte);

// After the server refused a change because its card changed meanwhile: merges against the card
// as it is now (none: gone), recording in the plan what that changes here. True when `s` is to
// be sent again as it now stands.
bool nachholen(Senden& s, const std::optional<Geholt>& jetzt, const std::string& stempel,
               Plan& plan);

}  // namespace abgleich
