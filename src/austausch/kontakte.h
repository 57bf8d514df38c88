#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "eigenetabellen.h"
#include "eintrag.h"
#include "karte.h"
#include "vorbereitet.h"

class SQLite3Connection;

namespace austausch {

// Entries as contacts, each with its lasting UID and its full vCard (the columns of Namen and
// the content lines kept from the card it came from), for whatever keeps the address book in
// step with another one, such as a phone or a server. No Qt, no file of its own: the caller
// owns the connection and, where it writes, the transaction.

struct Kontakt {
    std::string nummer;
    std::string uid;
    std::string vcard;  // one card, CRLF, folded
};

// Reading needs every entry to have its UID: where the program's own tables are missing they
// are set up first, inside the open transaction or in one of their own (a UID once handed out
// must stay the entry's). Throw DatenbankFehler.
std::optional<Kontakt> kontaktMitNummer(SQLite3Connection& db, std::string_view nummer);
std::optional<Kontakt> kontaktMitUid(SQLite3Connection& db, std::string_view uid);
// Ordered by number, as the export is.
std::vector<Kontakt> alleKontakte(SQLite3Connection& db);
// Every entry as its card, without writing it: its columns (number and stamp included), its UID
// and the lines it kept; ordered by number.
std::vector<Karte> alleKarten(SQLite3Connection& db);

enum class Anwendung { Hinzugefuegt, Aktualisiert, Unveraendert };
struct Angewendet {
    Anwendung was = Anwendung::Unveraendert;
    std::string nummer;
    std::string uid;
};

// Takes one vCard into the address book inside the caller's open write transaction (BEGIN
// IMMEDIATE ... COMMIT): the entry with the card's UID is brought up to date, or a new entry is
// added under the next free number, keeping the card's UID (a card without one gets a new
// one). The entry keeps every line of the card its columns do not say; `zeitstempel`
// ("DD.MM.YYYY hh:mm:ss") is its new stamp. Throws LeseFehler when the text is not exactly one
// card that can become an entry, DatenbankFehler, and std::logic_error without a transaction.
// For many cards in one transaction, Kontaktsitzung below does the same without setting up its
// statements for each.
Angewendet karteAnwenden(SQLite3Connection& db, std::string_view vcard,
                         const std::string& zeitstempel);

// Deletes the entry with that UID inside the caller's open write transaction; false when no
// entry has it.
bool kontaktLoeschen(SQLite3Connection& db, std::string_view uid);

// Gives the entry with that number the UID another book knows it by, and `eigenschaften` as
// its kept lines where it keeps none, inside the caller's open write transaction; false when
// there is no such entry or another entry has that UID.
bool uidUebernehmen(SQLite3Connection& db, std::string_view nummer, std::string_view uid,
                    std::string_view eigenschaften);

// The statements that write an entry's identity and kept lines, prepared once for many
// records: inside an open write transaction, on a file whose own tables are set up.
class Kontaktschreiber {
  public:
    explicit Kontaktschreiber(SQLite3Connection& db);

    struct Vorhanden {
        std::int64_t rowid = 0;
        std::string nummer;
        Eintrag eintrag;  // the five texts
        std::string eigenschaften;
    };
    // The entry with that UID, valid until the next call; none: nullptr.
    const Vorhanden* mitUid(std::string_view uid);
    // The five texts and the stamp.
    void aktualisieren(std::int64_t rowid, const Eintrag& e, std::string_view datum);
    void eigenschaftenSetzen(std::int64_t rowid, std::string_view eigenschaften);
    // A new entry under `nummer` with the five texts of `e`, the stamp `datum`, the UID (a new
    // one when empty) and the kept lines. Gives back its rowid; uid() is the UID it got.
    std::int64_t hinzufuegen(std::string_view nummer, const Eintrag& e, std::string_view datum,
                             std::string_view uid, std::string_view eigenschaften);
    std::string_view uid() const { return uid_; }

  private:
    SQLite3Connection& db_;
    Vorbereitet mitUid_;
    Vorhanden vorhanden_;  // reused: a re-import meets every entry by its UID
    Vorbereitet aktualisieren_;
    Vorbereitet eigenschaftenSetzen_;
    Vorbereitet kontaktdaten_;
    Vorbereitet einfuegen_;
    Nummernart nummernart_;
    UidGeber uids_;
    std::string_view uid_;
};

// Reading and writing many contacts inside one open write transaction, as a sync's final
// commit does: the program's own tables are checked once and every statement is prepared once.
// The object belongs to the transaction it was made in: not to be used after its COMMIT or
// ROLLBACK. Each call behaves as the free function of the same name; the look-ups go through
// the UID's index, and the next free number is read from the rows only once, so that a
// thousand cards do not read the table a thousand times.
class Kontaktsitzung {
  public:
    // Throws std::logic_error without an open transaction, DatenbankFehler.
    explicit Kontaktsitzung(SQLite3Connection& db);

    Angewendet karteAnwenden(std::string_view vcard, const std::string& zeitstempel);
    // The card as it is, read once: the same without reading it again.
    Angewendet karteAnwenden(const Karte& karte, const std::string& zeitstempel);
    bool kontaktLoeschen(std::string_view uid);
    bool uidUebernehmen(std::string_view nummer, std::string_view uid,
                        std::string_view eigenschaften);
    std::optional<Kontakt> kontaktMitUid(std::string_view uid);
    std::optional<Kontakt> kontaktMitNummer(std::string_view nummer);
    std::optional<Karte> karteMitUid(std::string_view uid);
    std::optional<Karte> karteMitNummer(std::string_view nummer);

  private:
    std::string naechsteNummer();

    SQLite3Connection& db_;
    Kontaktschreiber schreiber_;
    Vorbereitet mitUid_;
    Vorbereitet mitNummer_;
    Vorbereitet loeschen_;
    Vorbereitet uidSetzen_;
    Vorbereitet gemerkt_;
    // The next free number once the table has been read for it; later ones follow from the
    // numbers given since, which the file's own memory of numbers keeps.
    std::optional<std::int64_t> naechste_;
};

}  // namespace austausch
