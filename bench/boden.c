/* The floor for import and export: the same logical work as `adressen --import/--export`,
 * written straight against SQLite's C API with nothing to spare. One prepared statement per
 * kind, reused; one transaction; the source read once through mmap; the same duplicate check
 * (a 64-bit hash per row, a hit confirmed by rowid); the same identity work (a card's UID looked
 * up, a repeat within the file found, each new entry's row in Kontaktdaten written first with the
 * card's UID or a time-ordered new one, and the card's further lines kept); for export the same
 * bytes as the program (the benchmark compares them with cmp) and the same fsync and rename.
 *
 *   boden export csv|vcf ZIEL DATEI
 *   boden import csv|vcf QUELLE DATEI
 *
 * It reads what the benchmark feeds it (our own CSV, our own and phone-style vCard 3.0) and
 * nothing more: no quoted-printable, no character sets, no error reports beyond a message. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <sqlite3.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

/* Ends the process at once, so callers need no error path of their own. During an import the
   transaction is still open then, and SQLite discards what was written since BEGIN. Pass the
   connection while its last error is the relevant one, and NULL for failures outside SQLite. */
static void sterben(const char* was, sqlite3* db) {
    fprintf(stderr, "boden: %s%s%s\n", was, db ? ": " : "", db ? sqlite3_errmsg(db) : "");
    exit(1);
}

/* --- growing byte buffer ------------------------------------------------------------------ */

typedef struct {
    char* p;
    /* n counts the bytes in use, kap the bytes allocated. A zeroed Puffer is a valid empty one,
       and setting n to 0 empties it while keeping the memory for the next record. The content
       carries no terminating zero, so the length must travel with p. */
    size_t n, kap;
} Puffer;

static void platz(Puffer* b, size_t mehr) {
    if (b->n + mehr <= b->kap)
        return;
    /* Doubling keeps the copying cost per appended byte constant. With kap 4096, n 4000 and mehr
       5000, the loop passes 8192 and stops at 16384, the first size that holds 9000. */
    while (b->n + mehr > b->kap)
        b->kap = b->kap ? b->kap * 2 : 4096;
    /* May move the block, so pointers taken into b->p before an append must not be used after it. */
    b->p = realloc(b->p, b->kap);
    if (!b->p)
        sterben("kein Speicher", NULL);
}
static void anh(Puffer* b, const char* s, size_t n) {
    platz(b, n);
    memcpy(b->p + b->n, s, n);
    b->n += n;
}
static void anhc(Puffer* b, char c) {
    platz(b, 1);
    b->p[b->n++] = c;
}
static void anhs(Puffer* b, const char* s) { anh(b, s, strlen(s)); }

/* --- export ------------------------------------------------------------------------------- */

static int ausgabe = -1;
/* Shared by the whole export: the format functions append here, and rausschreiben empties it into
   ausgabe. */
static Puffer aus;

static void rausschreiben(void) {
    size_t weg = 0;
    /* write may accept fewer bytes than asked, so the loop goes on from the first byte not yet
       taken. */
    while (weg < aus.n) {
        ssize_t w = write(ausgabe, aus.p + weg, aus.n - weg);
        if (w < 0)
            sterben("write", NULL);
        weg += (size_t)w;
    }
    aus.n = 0;
}

static void csvFeld(const char* f, size_t n) {
    /* A first character that a spreadsheet could read as the start of a formula gets an apostrophe
       in front. The apostrophe itself is in the set so that the import can strip exactly one: 'abc
       goes out as ''abc and comes back as 'abc. */
    int vorsatz = n > 0 && strchr("=+-@\t\r'", f[0]) != NULL;
    int zitieren = 0;
    for (size_t i = 0; i < n && !zitieren; ++i)
        zitieren = f[i] == ';' || f[i] == '"' || f[i] == '\r' || f[i] == '\n';
    /* Blanks at either end force quotes too, since readers may trim them in an unquoted field. The
       n > 0 test protects f[n - 1] for an empty field. */
    if (n > 0 && (f[0] == ' ' || f[n - 1] == ' '))
        zitieren = 1;
    if (!zitieren) {
        if (vorsatz)
            anhc(&aus, '\'');
        anh(&aus, f, n);
        return;
    }
    anhc(&aus, '"');
    /* The apostrophe goes inside the quotes, so it is part of the value and csvLesen finds it as
       the first byte after unquoting. */
    if (vorsatz)
        anhc(&aus, '\'');
    for (size_t i = 0; i < n; ++i) {
        /* A quote within the value is doubled: a"b becomes "a""b". */
        if (f[i] == '"')
            anhc(&aus, '"');
        anhc(&aus, f[i]);
    }
    anhc(&aus, '"');
}

/* Escapes one text value for a vCard line. Separators the caller puts between components must be
   added with anhc or anhs, or they would be escaped as well. */
static void maskiert(Puffer* z, const char* w, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        char c = w[i];
        /* A CR directly before LF is dropped in the empty branch below, and the LF then writes the
           \n, so CR LF yields one escaped line break, not two. A lone CR or LF yields one as well. */
        if (c == '\\' || c == ';' || c == ',') {
            anhc(z, '\\');
            anhc(z, c);
        } else if (c == '\r' && i + 1 < n && w[i + 1] == '\n') {
        } else if (c == '\n' || c == '\r') {
            anh(z, "\\n", 2);
        } else {
            anhc(z, c);
        }
    }
}

/* Writes the finished logical line from z to aus in pieces of at most 75 bytes and empties z for
   the next line. A line of 160 bytes goes out as 75, 74 and 11 bytes. */
static void gefaltet(Puffer* z) {
    const char* p = z->p;
    size_t n = z->n, grenze = 75;
    while (n > grenze) {
        size_t schnitt = grenze;
        /* p[schnitt] would be the first byte of the next piece. If it is a UTF-8 continuation byte
           (10xxxxxx), the cut moves back, by three bytes at most, to the start of that character. */
        while (schnitt > grenze - 3 && ((unsigned char)p[schnitt] & 0xC0) == 0x80)
            --schnitt;
        /* Still on a continuation byte after three steps means the text is not valid UTF-8, so the
           cut returns to the full length. */
        if (((unsigned char)p[schnitt] & 0xC0) == 0x80)
            schnitt = grenze;
        anh(&aus, p, schnitt);
        anh(&aus, "\r\n ", 3);
        p += schnitt;
        n -= schnitt;
        /* Later pieces begin with the blank written after the line break, which counts towards the
           75 bytes. */
        grenze = 74;
    }
    anh(&aus, p, n);
    anh(&aus, "\r\n", 2);
    z->n = 0;
}

/* Returns 1 for n equal to 0. Callers check the length of the text first, so that s has n bytes to
   read. */
static int ziffern(const char* s, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (s[i] < '0' || s[i] > '9')
            return 0;
    return 1;
}

/* f and l follow the column order of the SELECT in exportieren: ID, Vorname, Nachname, Wohnort,
   Strasse, EMail, Datum, UID. Each line is built in z and passed through gefaltet, which leaves z
   empty, so the static buffer needs no reset between cards. */
static void vcardEintrag(const char* f[8], const size_t l[8]) {
    static Puffer z;
    anhs(&aus, "BEGIN:VCARD\r\nVERSION:3.0\r\n");
    anhs(&z, "N:");
    /* The N line puts the last name first, the FN line below puts it last. FN gets a blank between
       the names just when both are present. */
    maskiert(&z, f[2], l[2]);
    anhc(&z, ';');
    maskiert(&z, f[1], l[1]);
    anhs(&z, ";;;");
    gefaltet(&z);
    anhs(&z, "FN:");
    maskiert(&z, f[1], l[1]);
    if (l[1] && l[2])
        anhc(&z, ' ');
    maskiert(&z, f[2], l[2]);
    gefaltet(&z);
    if (l[4] || l[3]) {
        const char *plz = "", *ort = f[3];
        size_t lp = 0, lo = l[3];
        /* Splits a leading five-digit postcode from the place: "12345 Berlin" gives plz "12345"
           and ort "Berlin". The length must exceed 6 so that something is left after the blank;
           otherwise the whole text stays the place. vcardLesen joins the two again. */
        if (l[3] > 6 && ziffern(f[3], 5) && f[3][5] == ' ') {
            plz = f[3];
            lp = 5;
            ort = f[3] + 6;
            lo = l[3] - 6;
        }
        anhs(&z, "ADR;TYPE=home:;;");
        maskiert(&z, f[4], l[4]);
        anhc(&z, ';');
        maskiert(&z, ort, lo);
        anhs(&z, ";;");
        maskiert(&z, plz, lp);
        anhc(&z, ';');
        gefaltet(&z);
    }
    if (l[5]) {
        anhs(&z, "EMAIL;TYPE=internet:");
        maskiert(&z, f[5], l[5]);
        gefaltet(&z);
    }
    const char* d = f[6];
    /* The length test comes first, so the fixed positions after it lie inside the text. A stamp
       that is not exactly DD.MM.YYYY HH:MM:SS gets no REV line. The digits are checked, not
       whether the date exists. */
    if (l[6] == 19 && ziffern(d, 2) && d[2] == '.' && ziffern(d + 3, 2) && d[5] == '.' &&
        ziffern(d + 6, 4) && d[10] == ' ' && ziffern(d + 11, 2) && d[13] == ':' &&
        ziffern(d + 14, 2) && d[16] == ':' && ziffern(d + 17, 2)) {
        anhs(&z, "REV:");
        /* Reorders the parts to YYYY-MM-DD, then T, then the eight characters of the time as they
           are. */
        anh(&z, d + 6, 4);
        anhc(&z, '-');
        anh(&z, d + 3, 2);
        anhc(&z, '-');
        anh(&z, d, 2);
        anhc(&z, 'T');
        anh(&z, d + 11, 8);
        gefaltet(&z);
    }
    if (l[7]) {
        anhs(&z, "UID:");
        maskiert(&z, f[7], l[7]);
        gefaltet(&z);
    }
    anhs(&aus, "END:VCARD\r\n");
}

static int exportieren(int vcf, const char* ziel, const char* datei) {
    sqlite3* db;
    if (sqlite3_open_v2(datei, &db, SQLITE_OPEN_READWRITE, NULL) != SQLITE_OK)
        sterben("open", db);
    char tmp[4096];
    /* The temporary name extends the target's own path, so both lie in the same directory and the
       final rename replaces the target in one step. */
    snprintf(tmp, sizeof tmp, "%s.bodenXXXXXX", ziel);
    ausgabe = mkstemp(tmp);
    if (ausgabe < 0)
        sterben("mkstemp", NULL);
    if (!vcf)
        anhs(&aus, "\xEF\xBB\xBFID;Vorname;Nachname;Wohnort;Strasse;EMail;Datum;UID\r\n");
    sqlite3_stmt* st;
    /* The program's export has set up the UIDs before the floor runs on the same book. */
    if (sqlite3_prepare_v2(db,
                           "SELECT Namen.*, coalesce(UID, '') FROM Namen LEFT JOIN Kontaktdaten "
                           "ON Kontaktdaten.Nummer = +Namen.ID ORDER BY ID",
                           -1, &st, NULL) != SQLITE_OK)
        sterben("prepare", db);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const char* f[8];
        size_t l[8];
        for (int i = 0; i < 8; ++i) {
            /* The text must be fetched before the byte count: column_text converts a number such
               as the ID to UTF-8, and column_bytes then gives the length of that text. The
               pointers hold until the next step, so the row is formatted before the loop goes on. */
            f[i] = (const char*)sqlite3_column_text(st, i);
            l[i] = (size_t)sqlite3_column_bytes(st, i);
            if (!f[i])
                f[i] = "";
        }
        if (vcf) {
            vcardEintrag(f, l);
        } else {
            for (int i = 0; i < 8; ++i) {
                if (i)
                    anhc(&aus, ';');
                csvFeld(f[i], l[i]);
            }
            anh(&aus, "\r\n", 2);
        }
        /* Flushing happens between whole records once 1 MiB has gathered, so there are few write
           calls and the buffer stays near that size. */
        if (aus.n >= (1u << 20))
            rausschreiben();
    }
    if (rc != SQLITE_DONE)
        sterben("step", db);
    sqlite3_finalize(st);
    rausschreiben();
    /* The order matters: the data must be on disk before the name points to it, or a crash could
       leave the target name on an incomplete file. */
    if (fsync(ausgabe) != 0 || close(ausgabe) != 0 || rename(tmp, ziel) != 0)
        sterben("fsync/rename", NULL);
    sqlite3_close(db);
    return 0;
}

/* --- import ------------------------------------------------------------------------------- */

typedef struct {
    uint64_t hash;
    /* 0 marks a free slot, so a row with rowid 0 could not be stored. */
    int64_t rowid;
} Platz;
static Platz* tabelle;
static size_t tabellenMaske;
static size_t belegt;

/* Hashes the five texts, each preceded by its length. The length keeps shifted borders apart:
   "ab","c" and "a","bc" feed different bytes. Equal hashes do not prove equal texts, which is why
   datensatz confirms a hit with the statement gleich. */
static uint64_t schluessel(const char* f[5], const size_t l[5]) {
    uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < 5; ++i) {
        for (size_t j = 0; j < sizeof(size_t); ++j) {
            h ^= (unsigned char)(l[i] >> (8 * j));
            h *= 1099511628211ull;
        }
        for (size_t j = 0; j < l[i]; ++j) {
            h ^= (unsigned char)f[i][j];
            h *= 1099511628211ull;
        }
    }
    return h;
}

static void eintragen(uint64_t h, int64_t rowid) {
    /* Keeps the table at most half full, so a probe soon meets a free slot and must end. The first
       call always enters here, because the mask is still 0, and gets 1024 slots; the 513th entry
       then doubles them to 2048. */
    if (2 * (belegt + 1) > tabellenMaske + 1) {
        Platz* alt = tabelle;
        size_t altGroesse = tabelle ? tabellenMaske + 1 : 0;
        tabellenMaske = altGroesse ? 2 * altGroesse - 1 : 1023;
        tabelle = calloc(tabellenMaske + 1, sizeof(Platz));
        /* The recursive calls below count each moved entry again. They cannot trigger another
           growth, since the old entries fill about a quarter of the new table. */
        belegt = 0;
        for (size_t i = 0; i < altGroesse; ++i)
            if (alt[i].rowid)
                eintragen(alt[i].hash, alt[i].rowid);
        free(alt);
    }
    /* The size is a power of two, so the mask replaces a modulo. Collisions move on to the next
       slot, wrapping at the end. Equal hashes are stored side by side and not merged, as several
       rows may share their texts. */
    size_t i = h & tabellenMaske;
    while (tabelle[i].rowid)
        i = (i + 1) & tabellenMaske;
    tabelle[i].hash = h;
    tabelle[i].rowid = rowid;
    ++belegt;
}

static sqlite3* idb;
/* Prepared once in importieren and run by datensatz for each record. Each must be reset after its
   step before it can be bound again, and values read from a row are lost with that reset. */
static sqlite3_stmt *gleich, *einfuegen, *kontaktdaten, *mitUid, *zeilenSetzen;
static int64_t vorhandeneBis; /* the highest rowid before the import */
/* naechste is the next free number. hinzu and doppelt are the totals printed at the end; a
   repeated UID within the file adds to neither. */
static long long naechste, hinzu, doppelt;
/* Set when the CSV's own numbers and stamps are kept instead of new ones; see importieren. */
static int eigeneNummern;
static const char* stempel = "14.12.2026 11:30:00";

/* The rows a record with a UID went to, with its line: the same UID twice in one file. */
typedef struct {
    int64_t rowid;
    int64_t zeile;
} Gesehen;
static Gesehen* gesehen;
static size_t gesehenMaske, gesehenBelegt;

static int64_t* gesehenPlatz(int64_t rowid) {
    if (2 * (gesehenBelegt + 1) > gesehenMaske + 1) {
        Gesehen* alt = gesehen;
        size_t altGroesse = gesehen ? gesehenMaske + 1 : 0;
        gesehenMaske = altGroesse ? 2 * altGroesse - 1 : 1023;
        gesehen = calloc(gesehenMaske + 1, sizeof(Gesehen));
        for (size_t i = 0; i < altGroesse; ++i)
            if (alt[i].rowid)
                *gesehenPlatz(alt[i].rowid) = alt[i].zeile;
        free(alt);
    }
    /* The multiplier is odd, so multiplying permutes the slot numbers: 1024 consecutive rowids
       start at 1024 different slots of the first table. */
    size_t i = ((uint64_t)rowid * 0x9E3779B97F4A7C15ull) & gesehenMaske;
    while (gesehen[i].rowid && gesehen[i].rowid != rowid)
        i = (i + 1) & gesehenMaske;
    if (!gesehen[i].rowid) {
        gesehen[i].rowid = rowid;
        ++gesehenBelegt;
    }
    return &gesehen[i].zeile;
}

/* UUID version 7: milliseconds, then random bits counted up within a millisecond. */
static char uidText[80];
/* Returns a pointer to the shared uidText, which the next call overwrites. datensatz runs its
   INSERT before asking for another, so binding it as SQLITE_STATIC holds. */
static const char* neueUid(void) {
    static uint64_t zeit, oben, unten;
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    uint64_t jetzt = (uint64_t)t.tv_sec * 1000 + (uint64_t)t.tv_nsec / 1000000;
    /* New random bits are drawn when the clock has passed the last time used. Within the same
       millisecond, or if the clock steps back, the old value is counted up instead, so each UID
       sorts after the one before it. */
    if (jetzt > zeit) {
        uint64_t z;
        if (getrandom(&z, sizeof z, 0) != sizeof z)
            sterben("getrandom", NULL);
        zeit = jetzt;
        unten = z & ((1ull << 62) - 1);
        /* Seeds 11 of the 12 bits. The top bit starts at 0, which leaves room for carries before
           the time itself must move. */
        oben = (z >> 53) & 0x7FF;
    } else if (++unten >> 62) {
        unten = 0;
        if (++oben > 0xFFF) {
            oben = 0;
            ++zeit;
        }
    }
    /* zeit fills the first 48 bits as 32 and 16. The 0x7000 sets version 7 above the 12 bits of
       oben, and 0x8000 sets the variant above the top 14 of the 62 bits in unten; the remaining 48
       form the last group. */
    snprintf(uidText, sizeof uidText, "urn:uuid:%08llx-%04llx-%04llx-%04llx-%012llx",
             (unsigned long long)(zeit >> 16), (unsigned long long)(zeit & 0xFFFF),
             (unsigned long long)(0x7000 | oben), (unsigned long long)(0x8000 | (unten >> 48)),
             (unsigned long long)(unten & 0xFFFFFFFFFFFFull));
    return uidText;
}

/* Compares n result columns from ab onwards with the given texts, byte for byte. A NULL column has
   length 0 and so equals an empty text; memcmp is skipped then, as the column pointer may be NULL. */
static int gleicheTexte(sqlite3_stmt* st, int ab, const char* t[], const size_t tl[], int n) {
    for (int k = 0; k < n; ++k) {
        size_t l = (size_t)sqlite3_column_bytes(st, ab + k);
        if (l != tl[k] || (l && memcmp(sqlite3_column_text(st, ab + k), t[k], l) != 0))
            return 0;
    }
    return 1;
}

/* f: number, five texts, stamp; the card's UID and further lines (may be empty). */
static void datensatz(const char* f[7], const size_t l[7], const char* uid, size_t uidl,
                      const char* eig, size_t eigl, long long zeile) {
    const char* t[5] = {f[1], f[2], f[3], f[4], f[5]};
    const size_t tl[5] = {l[1], l[2], l[3], l[4], l[5]};
    uint64_t h = schluessel(t, tl);
    if (uidl) {
        sqlite3_bind_text(mitUid, 1, uid, (int)uidl, SQLITE_STATIC);
        if (sqlite3_step(mitUid) == SQLITE_ROW) {
            int64_t rowid = sqlite3_column_int64(mitUid, 0);
            const char* e[1] = {eig};
            size_t el[1] = {eigl};
            /* A record without further lines matches whatever the row has stored; one with lines
               must match them exactly. */
            int gleicheZeilen = !eigl || gleicheTexte(mitUid, 6, e, el, 1);
            int gleicheDaten = gleicheTexte(mitUid, 1, t, tl, 5);
            /* Both comparisons read columns of the current row, so they have to come before this
               reset. */
            sqlite3_reset(mitUid);
            int64_t* z = gesehenPlatz(rowid);
            /* A nonzero line means an earlier record of this file had the same UID, whether it
               matched an old row or was inserted. The first one wins and this one is dropped
               uncounted. */
            if (*z)
                return; /* the same UID earlier in the file */
            *z = zeile;
            if (gleicheDaten && gleicheZeilen) {
                ++doppelt;
                return;
            }
            sterben("aktualisieren: nicht Teil des Benchmarks", NULL);
        }
        sqlite3_reset(mitUid);
    }
    if (tabelle)
        for (size_t i = h & tabellenMaske; tabelle[i].rowid; i = (i + 1) & tabellenMaske) {
            if (tabelle[i].hash != h)
                continue;
            sqlite3_bind_int64(gleich, 1, tabelle[i].rowid);
            for (int k = 0; k < 5; ++k)
                sqlite3_bind_text(gleich, k + 2, t[k], (int)tl[k], SQLITE_STATIC);
            if (sqlite3_step(gleich) != SQLITE_ROW) {
                sqlite3_reset(gleich);
                continue;
            }
            /* Equal texts and further lines: an entry that was there and has none takes them,
             * one that has others is another contact. */
            const char* da = (const char*)sqlite3_column_text(gleich, 1);
            size_t dal = (size_t)sqlite3_column_bytes(gleich, 1);
            /* Rows added by this run lie above vorhandeneBis and do not take the lines. Such a
               record goes on through the chain and, if nothing else matches, becomes an entry of
               its own. */
            if (eigl && dal == 0 && tabelle[i].rowid <= vorhandeneBis) {
                sqlite3_bind_text(zeilenSetzen, 1, eig, (int)eigl, SQLITE_STATIC);
                sqlite3_bind_value(zeilenSetzen, 2, sqlite3_column_value(gleich, 0));
                if (sqlite3_step(zeilenSetzen) != SQLITE_DONE)
                    sterben("Eigenschaften", idb);
                sqlite3_reset(zeilenSetzen);
                sqlite3_reset(gleich);
                ++doppelt;
                return;
            }
            /* da points into the current row of gleich, so the comparison must precede the reset. */
            int gleicheZeilen = !eigl || (dal == eigl && memcmp(da, eig, eigl) == 0);
            sqlite3_reset(gleich);
            if (gleicheZeilen) {
                ++doppelt;
                return;
            }
        }
    char nummer[32];
    /* Kept numbers come from the ID column and leave naechste alone; otherwise the counter gives
       this number and moves on. */
    int64_t n = eigeneNummern ? strtoll(f[0], NULL, 10) : naechste++;
    int nl = snprintf(nummer, sizeof nummer, "%lld", (long long)n);
    /* The entry's identity first, so that the trigger finds it and adds none. */
    sqlite3_bind_int64(kontaktdaten, 1, n);
    if (uidl)
        sqlite3_bind_text(kontaktdaten, 2, uid, (int)uidl, SQLITE_STATIC);
    else
        sqlite3_bind_text(kontaktdaten, 2, neueUid(), -1, SQLITE_STATIC);
    sqlite3_bind_text(kontaktdaten, 3, eig, (int)eigl, SQLITE_STATIC);
    if (sqlite3_step(kontaktdaten) != SQLITE_DONE)
        sterben("Kontaktdaten", idb);
    sqlite3_reset(kontaktdaten);
    sqlite3_bind_text(einfuegen, 1, nummer, nl, SQLITE_STATIC);
    for (int k = 0; k < 5; ++k)
        sqlite3_bind_text(einfuegen, k + 2, t[k], (int)tl[k], SQLITE_STATIC);
    if (eigeneNummern)
        sqlite3_bind_text(einfuegen, 7, f[6], (int)l[6], SQLITE_STATIC);
    else
        sqlite3_bind_text(einfuegen, 7, stempel, -1, SQLITE_STATIC);
    if (sqlite3_step(einfuegen) != SQLITE_DONE)
        sterben("insert", idb);
    sqlite3_reset(einfuegen);
    /* Must be read after the insert into Namen, as the one into Kontaktdaten sets this value too.
       Inserts made by a trigger do not disturb it once the trigger has ended. */
    int64_t rowid = sqlite3_last_insert_rowid(idb);
    /* Makes the new row visible to the duplicate check, so the same texts later in the file are
       compared with it. */
    eintragen(h, rowid);
    /* Remembers the row for a UID that came from the file. A generated one needs no mark, as the
       file was written without it. */
    if (uidl)
        *gesehenPlatz(rowid) = zeile;
    ++hinzu;
}

/* Our own CSV: ';', RFC 4180 quotes, the apostrophe of the export taken away. */
static void csvLesen(const char* p, const char* ende) {
    if (ende - p >= 3 && memcmp(p, "\xEF\xBB\xBF", 3) == 0)
        p += 3;
    /* Skips the header line without reading the column names, so the order of the columns is
       fixed. A file without any line break has no records. */
    p = memchr(p, '\n', (size_t)(ende - p));
    if (!p)
        return;
    ++p;
    /* The eighth column is the UID. */
    Puffer felder[8] = {{0}};
    /* Counts records, with the header as 1, so the first record gets 2. A line break inside quotes
       does not count. */
    long long zeile = 1;
    while (p < ende) {
        int feld = 0;
        for (int i = 0; i < 8; ++i)
            felder[i].n = 0;
        for (;;) {
            /* Columns past the eighth go on into the last buffer, which keeps the index in range.
               Columns missing from a short record stay empty through the reset above. */
            Puffer* b = &felder[feld < 8 ? feld : 7];
            if (p < ende && *p == '"') {
                ++p;
                for (;;) {
                    const char* q = memchr(p, '"', (size_t)(ende - p));
                    if (!q)
                        sterben("Anführungszeichen", NULL);
                    anh(b, p, (size_t)(q - p));
                    p = q + 1;
                    /* Two quotes in a row stand for one and the field goes on; a single quote ends
                       it. From "a""b" the loop takes a, then the quote, then b. Separators and
                       line breaks in between are copied as plain text. */
                    if (p < ende && *p == '"') {
                        anhc(b, '"');
                        ++p;
                    } else {
                        break;
                    }
                }
            } else {
                const char* q = p;
                while (q < ende && *q != ';' && *q != '\n')
                    ++q;
                anh(b, p, (size_t)(q - p));
                p = q;
            }
            if (p < ende && *p == ';') {
                ++p;
                ++feld;
                continue;
            }
            /* An unquoted last field runs up to the LF, so it still holds the CR of the line end. */
            if (b->n && b->p[b->n - 1] == '\r')
                --b->n;
            ++p;
            break;
        }
        const char* f[8];
        size_t l[8];
        for (int i = 0; i < 8; ++i) {
            /* A buffer that never received a byte has a NULL pointer, so an empty field gets ""
               instead. */
            f[i] = felder[i].n ? felder[i].p : "";
            l[i] = felder[i].n;
            /* Takes back the one apostrophe csvFeld may have added. Moving the pointer is enough;
               the buffer stays as it is. */
            if (l[i] && f[i][0] == '\'') {
                ++f[i];
                --l[i];
            }
        }
        datensatz(f, l, f[7], l[7], "", 0, ++zeile);
    }
}

/* Reverses maskiert and appends to b. An unknown escape such as \x keeps its backslash, and so
   does a backslash at the very end, so no text is lost. */
static void entschluesseln(Puffer* b, const char* w, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (w[i] != '\\' || i + 1 == n) {
            anhc(b, w[i]);
            continue;
        }
        char c = w[++i];
        if (c == 'n' || c == 'N')
            anhc(b, '\n');
        else if (c == '\\' || c == ';' || c == ',' || c == ':')
            anhc(b, c);
        else {
            anhc(b, '\\');
            anhc(b, c);
        }
    }
}

/* Component k of a structured value, unescaped into b. */
static void komponente(Puffer* b, const char* w, size_t n, int k, const char* trenner) {
    int nr = 0;
    size_t anfang = 0;
    for (size_t i = 0; i <= n; ++i) {
        /* Steps over the escaped character, so that \; and \, do not split. The part is unescaped
           later, after its borders are known. */
        if (i < n && w[i] == '\\') {
            ++i;
            continue;
        }
        /* i == n acts as a last separator, so the final part is handled like the others. */
        if (i == n || w[i] == ';' || w[i] == ',') {
            if (nr == k)
                entschluesseln(b, w + anfang, i - anfang);
            if (i < n && w[i] == ',' && nr == k)
                anhs(b, trenner);
            if (i == n || w[i] == ';')
                ++nr;
            anfang = i + 1;
            if (nr > k)
                return;
        }
    }
}

static int name(const char* z, size_t n, const char* gesucht) {
    /* Drops a group prefix, so item1.EMAIL is compared as EMAIL. */
    const char* punkt = memchr(z, '.', n);
    if (punkt) {
        n -= (size_t)(punkt + 1 - z);
        z = punkt + 1;
    }
    size_t g = strlen(gesucht);
    /* The name must end here or be followed by ';' or ':'. Otherwise N would also match NOTE. */
    return n >= g && strncasecmp(z, gesucht, g) == 0 && (n == g || z[g] == ';' || z[g] == ':');
}

static void vcardLesen(const char* p, const char* ende) {
    Puffer zeile = {0}, nWert = {0}, adrWert = {0}, emailWert = {0}, fnWert = {0}, uid = {0};
    Puffer eig = {0};
    Puffer felder[7] = {{0}};
    int hatN = 0, hatAdr = 0, hatEmail = 0, hatFn = 0, mehr = 0;
    long long nr = 0, anfang = 0;
    while (p < ende) {
        ++nr;
        const char* lf = memchr(p, '\n', (size_t)(ende - p));
        if (!lf)
            lf = ende;
        const char* z = p;
        size_t n = (size_t)(lf - p);
        p = lf + 1;
        if (n && z[n - 1] == '\r')
            --n;
        /* The next line begins with a blank or tab, so this one is folded and must be joined in
           zeile. Unfolded lines are used straight from the mapped file without a copy. */
        if (p < ende && (*p == ' ' || *p == '\t')) {
            zeile.n = 0;
            anh(&zeile, z, n);
            while (p < ende && (*p == ' ' || *p == '\t')) {
                lf = memchr(p, '\n', (size_t)(ende - p));
                if (!lf)
                    lf = ende;
                size_t m = (size_t)(lf - p);
                if (m && p[m - 1] == '\r')
                    --m;
                /* The one leading blank belongs to the fold and is left out. m is at least 1 here,
                   because that blank is itself part of the line and is never the CR removed above. */
                anh(&zeile, p + 1, m - 1);
                p = lf + 1;
                ++nr;
            }
            z = zeile.p;
            n = zeile.n;
        }
        const char* doppelpunkt = memchr(z, ':', n);
        if (!doppelpunkt)
            continue;
        const char* w = doppelpunkt + 1;
        size_t wl = n - (size_t)(w - z);
        size_t kl = (size_t)(doppelpunkt - z);
        if (kl == 5 && strncasecmp(z, "BEGIN", 5) == 0) {
            /* Clears what the previous card left. The value buffers need no reset, as they are
               read only when their flag is set. */
            hatN = hatAdr = hatEmail = hatFn = mehr = 0;
            uid.n = eig.n = 0;
            anfang = nr;
            continue;
        }
        if (kl == 3 && strncasecmp(z, "END", 3) == 0) {
            for (int i = 0; i < 7; ++i)
                felder[i].n = 0;
            /* N gives last name and first name as components 0 and 1. FN stands in when there is
               no N, and goes undivided into the last name. */
            if (hatN) {
                komponente(&felder[2], nWert.p, nWert.n, 0, " ");
                komponente(&felder[1], nWert.p, nWert.n, 1, " ");
            } else if (hatFn) {
                entschluesseln(&felder[2], fnWert.p, fnWert.n);
            }
            if (hatAdr) {
                komponente(&felder[4], adrWert.p, adrWert.n, 2, ", ");
                Puffer ort = {0};
                /* Component 5 is the postcode and 3 the place, joined as "12345 Berlin", the form
                   vcardEintrag splits. The blank is added just when both exist. */
                komponente(&felder[3], adrWert.p, adrWert.n, 5, ", ");
                komponente(&ort, adrWert.p, adrWert.n, 3, ", ");
                if (felder[3].n && ort.n)
                    anhc(&felder[3], ' ');
                anh(&felder[3], ort.p, ort.n);
                free(ort.p);
            }
            if (hatEmail)
                entschluesseln(&felder[5], emailWert.p, emailWert.n);
            const char* f[7];
            size_t l[7];
            for (int i = 0; i < 7; ++i) {
                f[i] = felder[i].n ? felder[i].p : "";
                l[i] = felder[i].n;
            }
            /* The card's lines are kept when it says more than the columns give back. */
            datensatz(f, l, uid.p, uid.n, mehr ? eig.p : "", mehr ? eig.n : 0, anfang);
            continue;
        }
        /* The UID goes to its own column, so it is left out of eig. */
        if (kl == 3 && strncasecmp(z, "UID", 3) == 0) {
            uid.n = 0;
            entschluesseln(&uid, w, wl);
            continue;
        }
        /* Collects each property line of the card, unfolded, even those the columns cover. Whether
           they are stored is decided at END by mehr. */
        anh(&eig, z, n);
        anh(&eig, "\r\n", 2);
        /* These forms can be rebuilt from the columns. Anything else, such as TEL or an ADR with
           other parameters, sets mehr, and then all collected lines are kept. */
        if (!(name(z, kl, "VERSION") || name(z, kl, "N") || name(z, kl, "FN") ||
              name(z, kl, "REV") || (kl == 13 && strncasecmp(z, "ADR;TYPE=home", 13) == 0) ||
              (kl == 19 && strncasecmp(z, "EMAIL;TYPE=internet", 19) == 0)))
            mehr = 1;
        /* The first line of each kind fills the column; later ones do not replace it. */
        if (!hatN && name(z, kl, "N")) {
            nWert.n = 0;
            anh(&nWert, w, wl);
            hatN = 1;
        } else if (!hatFn && name(z, kl, "FN")) {
            fnWert.n = 0;
            anh(&fnWert, w, wl);
            hatFn = 1;
        } else if (!hatAdr && name(z, kl, "ADR")) {
            adrWert.n = 0;
            anh(&adrWert, w, wl);
            hatAdr = 1;
        } else if (!hatEmail && name(z, kl, "EMAIL")) {
            emailWert.n = 0;
            anh(&emailWert, w, wl);
            hatEmail = 1;
        }
    }
}

static int importieren(int vcf, const char* quelle, const char* datei) {
    int fd = open(quelle, O_RDONLY);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0)
        sterben("Quelle", NULL);
    const char* text = "";
    /* mmap refuses a length of 0, so an empty source keeps "" and yields no records. */
    if (info.st_size > 0) {
        text = mmap(NULL, (size_t)info.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (text == MAP_FAILED)
            sterben("mmap", NULL);
    }
    if (sqlite3_open_v2(datei, &idb, SQLITE_OPEN_READWRITE, NULL) != SQLITE_OK)
        sterben("open", idb);
    /* Takes the write lock before the existing rows are read, so the hash table and the next
       number stay true until COMMIT. */
    if (sqlite3_exec(idb, "BEGIN IMMEDIATE", NULL, NULL, NULL) != SQLITE_OK)
        sterben("begin", idb);
    sqlite3_stmt* alle;
    if (sqlite3_prepare_v2(idb, "SELECT rowid, Vorname, Nachname, Wohnort, Strasse, EMail FROM Namen",
                           -1, &alle, NULL) != SQLITE_OK)
        sterben("prepare", idb);
    while (sqlite3_step(alle) == SQLITE_ROW) {
        const char* f[5];
        size_t l[5];
        for (int i = 0; i < 5; ++i) {
            f[i] = (const char*)sqlite3_column_text(alle, i + 1);
            l[i] = (size_t)sqlite3_column_bytes(alle, i + 1);
            /* NULL is hashed as an empty text, matching the coalesce in the statement gleich.
               Otherwise such a row would not be found by its hash. */
            if (!f[i])
                f[i] = "";
        }
        eintragen(schluessel(f, l), sqlite3_column_int64(alle, 0));
        if (sqlite3_column_int64(alle, 0) > vorhandeneBis)
            vorhandeneBis = sqlite3_column_int64(alle, 0);
    }
    sqlite3_finalize(alle);
    sqlite3_stmt* max;
    /* Past every number the file ever gave. */
    if (sqlite3_prepare_v2(idb,
                       "SELECT max((SELECT Hoechste FROM Nummernstand), "
                       "(SELECT COALESCE(MAX(ID), 0) FROM Namen)) + 1",
                       -1, &max, NULL) != SQLITE_OK)
        sterben("Nummernstand", idb);
    sqlite3_step(max);
    naechste = sqlite3_column_int64(max, 0);
    /* A next number of 1 means the book has given none so far, so a CSV can keep its own numbers
       and stamps without a clash. Cards carry no number and always get new ones. */
    eigeneNummern = !vcf && naechste == 1;
    sqlite3_finalize(max);
    /* The rowid from the hash table picks one row, and the texts then confirm it. That makes a
       hash collision harmless at the cost of a single row lookup. */
    if (sqlite3_prepare_v2(idb,
                           "SELECT ID, Eigenschaften FROM Namen LEFT JOIN Kontaktdaten "
                           "ON Nummer = +ID WHERE Namen.rowid = ?1 "
                           "AND coalesce(CAST(Vorname AS TEXT), '') = ?2 "
                           "AND coalesce(CAST(Nachname AS TEXT), '') = ?3 "
                           "AND coalesce(CAST(Wohnort AS TEXT), '') = ?4 "
                           "AND coalesce(CAST(Strasse AS TEXT), '') = ?5 "
                           "AND coalesce(CAST(EMail AS TEXT), '') = ?6",
                           -1, &gleich, NULL) != SQLITE_OK ||
        sqlite3_prepare_v2(idb, "INSERT INTO Namen VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)", -1,
                           &einfuegen, NULL) != SQLITE_OK ||
        sqlite3_prepare_v2(idb,
                           "INSERT INTO Kontaktdaten (Nummer, UID, Eigenschaften) "
                           "VALUES (?1, ?2, ?3)",
                           -1, &kontaktdaten, NULL) != SQLITE_OK ||
        sqlite3_prepare_v2(idb,
                           "SELECT Namen.rowid, coalesce(CAST(Vorname AS TEXT), ''), "
                           "coalesce(CAST(Nachname AS TEXT), ''), "
                           "coalesce(CAST(Wohnort AS TEXT), ''), "
                           "coalesce(CAST(Strasse AS TEXT), ''), "
                           "coalesce(CAST(EMail AS TEXT), ''), Eigenschaften FROM Kontaktdaten "
                           "JOIN Namen ON Namen.ID = Kontaktdaten.Nummer WHERE UID = ?1",
                           -1, &mitUid, NULL) != SQLITE_OK ||
        sqlite3_prepare_v2(idb, "UPDATE Kontaktdaten SET Eigenschaften = ?1 WHERE Nummer = ?2",
                           -1, &zeilenSetzen, NULL) != SQLITE_OK)
        sterben("prepare", idb);
    if (vcf)
        vcardLesen(text, text + info.st_size);
    else
        csvLesen(text, text + info.st_size);
    /* All statements must be finalized before the connection can close; sqlite3_close refuses
       while one is left. */
    sqlite3_finalize(gleich);
    sqlite3_finalize(einfuegen);
    sqlite3_finalize(kontaktdaten);
    sqlite3_finalize(mitUid);
    sqlite3_finalize(zeilenSetzen);
    if (sqlite3_exec(idb, "COMMIT", NULL, NULL, NULL) != SQLITE_OK)
        sterben("commit", idb);
    sqlite3_close(idb);
    printf("%lld hinzugefügt, %lld doppelt\n", hinzu, doppelt);
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 5)
        sterben("Aufruf: boden export|import csv|vcf DATEI ADRESSBUCH", NULL);
    /* Anything other than "vcf" means CSV, and below anything other than "export" means import. */
    int vcf = strcmp(argv[2], "vcf") == 0;
    if (strcmp(argv[1], "export") == 0)
        return exportieren(vcf, argv[3], argv[4]);
    return importieren(vcf, argv[3], argv[4]);
}
