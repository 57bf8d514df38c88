#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

class SQLite3Connection;
class SQLQuery;
class SQLTransaction;

// The program's own tables beside Namen and their triggers: the highest number it ever gave
// (Anweisungen::Nummernstand...) and every entry's UID and further properties
// (Anweisungen::Kontaktdaten...).

// Whether the memory of given numbers is complete. Only reads.
bool nummernstandVollstaendig(SQLQuery& query);
// Whether all of them are complete. Only reads.
bool eigeneTabellenVollstaendig(SQLQuery& query);

// Takes the write lock at once: reading the rows and then asking to write could meet another
// writer that waits for this reader, and SQLite would then fail at once. The error carries the
// connection's name, as a statement's does.
void schreibenBeginnen(SQLite3Connection& verbindung);

// Makes sure all of them are complete. Only reads when they are. Otherwise completes them:
// inside the open transaction when there is one, else in a write transaction of its own that it
// commits. Fails with a DatenbankFehler as any statement does (a read-only file, a lock held too
// long).
void eigeneTabellenSichern(SQLTransaction& transaktion, SQLQuery& query);
// The same straight on the connection, for callers that keep their transaction themselves.
void eigeneTabellenSichern(SQLite3Connection& verbindung);

// How Namen stores a number given as text, from ID's declared type (SQLite's affinity rules):
// Kontaktdaten must hold each number with the same value and type, or the two would not meet.
enum class Nummernart { Ganz, Gleitend, Text };
Nummernart nummernart(std::string_view deklarierterTyp);
Nummernart nummernart(SQLite3Connection& verbindung);

// The UIDs the program hands out itself: RFC 9562 version 7, the time in milliseconds first,
// then random bits counted up within a millisecond. Each is as unique as a random one, and a
// large import appends them at the end of the UID index instead of writing to a random page of
// it for every entry. (Entries other programs write get a random one from the trigger.)
class UidGeber {
  public:
    UidGeber();
    // "urn:uuid:" and the UUID in lower case, valid until the next call.
    std::string_view naechste();

  private:
    std::mt19937_64 zufall_;
    std::uint64_t zeit_ = 0;   // milliseconds since 1970, 48 bits
    std::uint64_t oben_ = 0;   // 12 bits after the version
    std::uint64_t unten_ = 0;  // 62 bits after the variant
    std::string text_;
};
