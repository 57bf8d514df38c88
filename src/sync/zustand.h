#pragma once

#include <optional>
#include <string>
#include <vector>

#include "abgleich.h"
#include "plan.h"
#include "vorbereitet.h"

class SQLite3Connection;

// The sync's own tables in the address book file: the server it is connected to, and per entry
// (by its UID) the card as last exchanged, for the three-way merge. The file stays plain SQLite
// that the window and other clients read as before; they never look at these.
namespace abgleich {

struct Zustand {
    std::string angegeben;  // the URL as the user gave it
    std::string url;        // of the collection found there
    std::string benutzer, buch, token;
};

// Sets the tables up where they are missing (one commit on the first sync, none after it), and
// takes over what books synced before every entry had a UID recorded.
void tabellenSichern(SQLite3Connection& db);
std::optional<Zustand> zustandLesen(SQLite3Connection& db);
// Connects the file to another collection: what it knew of the last one is forgotten.
void verbinden(SQLite3Connection& db, const std::string& angegeben, const std::string& url,
               const std::string& benutzer);
std::vector<Gespeichert> gespeichertLesen(SQLite3Connection& db);

// The cards as last exchanged, one by one by UID: a large book's are never all in memory.
class Basiskarten {
  public:
    explicit Basiskarten(SQLite3Connection& db);
    std::string text(const std::string& uid);

  private:
    Vorbereitet lesen_;
};

// The state written in the caller's transaction.
class Zustandsschreiber {
  public:
    explicit Zustandsschreiber(SQLite3Connection& db);
    void schreiben(const Zustandszeile& z);
    // The conflicts from `ab` on, each with the value that lost.
    void konflikteMerken(const std::vector<Konflikt>& konflikte, std::size_t ab,
                         const std::string& jetzt);
    void tokenSetzen(const std::string& token);

  private:
    SQLite3Connection& db_;
    Vorbereitet hrefFrei_, schreiben_, loeschen_;
};

}  // namespace abgleich
