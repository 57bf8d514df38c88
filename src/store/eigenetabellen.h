#pragma once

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
