#pragma once

class SQLQuery;
class SQLTransaction;

// Makes sure the file remembers the highest number it ever gave (Anweisungen::Nummernstand...).
// Only reads when the memory is complete. Otherwise completes it: inside the open transaction
// when there is one, else in a write transaction of its own that it commits. Fails with a
// DatenbankFehler as any statement does (a read-only file, a lock held too long).
void nummernstandSichern(SQLTransaction& transaktion, SQLQuery& query);
