#pragma once

struct sqlite3;

// Replaces LIKE (with and without ESCAPE) on this connection only, nothing is written to the
// file: every letter matches without regard to case, ö = Ö and ß = ẞ as well as a = A, by
// Unicode's simple case folding (one letter for one letter, so ö never matches o, nor ß ss).
// Everything else is SQLite's own LIKE: % and _, the ESCAPE character, NULL, the text up to a
// zero byte, how bytes that are not UTF-8 read, the limit on the pattern's length and the
// error texts. Returns SQLite's result code.
int likeEinrichten(sqlite3* db);
