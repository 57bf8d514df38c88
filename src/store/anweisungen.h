#pragma once

#include <string>
#include <string_view>

#include "spalten.h"

// Every statement the window, the import, the export, the command line's address-book calls and
// the sync's contacts run on Namen, in one place (the sync keeps the statements on its own tables
// beside it). Values go to named parameters (:nachname, :muster, ...), never into the text, and
// a statement with more than one gets them by name: those made from the column list take each
// column's parameter from spalten.h.
struct Anweisung {
    const char* sql;
    int mindestSpalten;  // a result with fewer columns is an error, not a row of empty texts
};

namespace Anweisungen {

// Transaction control, run through SQLite3Connection::execute. Writing at once takes the write
// lock before the first read, so that no other writer slips in between.
inline constexpr const char* Beginnen = "BEGIN";
inline constexpr const char* SchreibendBeginnen = "BEGIN IMMEDIATE";
inline constexpr const char* Festschreiben = "COMMIT";
inline constexpr const char* Zuruecknehmen = "ROLLBACK";
// The import's mark before it tries to keep our own file's numbers.
inline constexpr const char* EigeneNummernMerken = "SAVEPOINT eigene_nummern";
inline constexpr const char* EigeneNummernBehalten = "RELEASE eigene_nummern";
inline constexpr const char* EigeneNummernVerwerfen = "ROLLBACK TO eigene_nummern";
// Around one card taken in inside a caller's transaction: all of it or nothing.
inline constexpr const char* KarteMerken = "SAVEPOINT karte";
inline constexpr const char* KarteBehalten = "RELEASE karte";
inline constexpr const char* KarteVerwerfen = "ROLLBACK TO karte";
// Whether a file holds any table at all.
inline constexpr const char* TabellenZahl = "SELECT count(*) FROM sqlite_master";
// Whether ID is the rowid: one key column, ID, of type INTEGER, in a table that has a rowid.
inline constexpr const char* IdSchluessel =
    "SELECT count(*) = 1 AND sum(name = 'ID' AND upper(type) = 'INTEGER') "
    "FROM pragma_table_info('Namen') WHERE pk > 0";
inline constexpr const char* MitRowid = "SELECT rowid FROM Namen";

// Rows of Namen are read by position, in the order of Spalte.
inline constexpr int Spalten = static_cast<int>(SpaltenZahl);
// The pattern of the searches, under SQLite's LIKE.
inline constexpr const char* Muster = ":muster";
// The row an import or a sync comes back to.
inline constexpr const char* Rowid = ":rowid";

inline constexpr Anweisung Probe{"select * from Namen", Spalten};
// Also the list by name: SQLite compares bytes, the program puts the rows in German order
// itself (Namensfolge), with the number deciding between equal names.
inline constexpr Anweisung ListeNachNummer{"SELECT * FROM Namen ORDER BY ID", Spalten};

// The table as a new address book gets it. Without types only for files other programs made.
constexpr std::string tabelleAnlegen(bool mitTypen) {
    return "CREATE TABLE Namen (" +
           spaltenListe(", ",
                        [mitTypen](const Spaltenbeschreibung& b) {
                            std::string s = b.name;
                            if (mitTypen) {
                                s += ' ';
                                s += b.typ;
                            }
                            return s;
                        }) +
           ")";
}
constexpr std::string tabelleMitTypen() {
    return tabelleAnlegen(true);
}
inline constexpr Anweisung TabelleAnlegen{FesterText<&tabelleMitTypen>::text, 0};

namespace erzeugt {

constexpr std::string zahlText(std::size_t n) {
    std::string s;
    do {
        s.insert(s.begin(), static_cast<char>('0' + n % 10));
        n /= 10;
    } while (n);
    return s;
}

// Whether x, an expression, is a whole number as the program counts numbers.
constexpr std::string ganzeZahl(std::string_view x) {
    const std::string t(x);
    return "(" + t + " GLOB '[0-9]*' AND NOT " + t + " GLOB '*[^0-9]*' AND length(" + t +
           ") <= " + zahlText(NummerHoechstensStellen) + ")";
}

// Changing and deleting reach exactly the rows whose number, read as text, is the number shown
// in the list: "07" or "7.0" never reach the row 7. The IN finds a number stored as integer or
// real in a column without type, which the text alone never equals, and stays a rowid lookup
// for an INTEGER PRIMARY KEY, whose affinity would turn "07" into 7; comparing the text then
// keeps each number to its own row.
constexpr std::string nummerGleich() {
    const std::string id = spaltenName(Spalte::ID), wert = parameter(Spalte::ID);
    return id + " IN (" + wert + ", CAST(" + wert + " AS NUMERIC)) AND CAST(" + id +
           " AS TEXT) = " + wert;
}

// The columns that must still read as `parameter` gives (NULL as "").
template <class Parameter, class Nehmen>
constexpr std::string liestWie(Parameter parameter, Nehmen nehmen) {
    return spaltenListe(
        " AND ",
        [parameter](const Spaltenbeschreibung& b) {
            return "coalesce(CAST(" + std::string(b.name) + " AS TEXT), '') = " +
                   std::string(parameter(b));
        },
        nehmen);
}

// ... and only while the row still reads as it did when it was shown: an entry changed or
// replaced meanwhile by another program is never overwritten or deleted unseen. The check is
// part of the one statement, so nothing can slip in between.
constexpr std::string wieGezeigt() {
    return nummerGleich() + " AND " +
           liestWie([](const Spaltenbeschreibung& b) { return b.gezeigt; },
                    [](Spalte s) { return s != Spalte::ID; });
}

constexpr std::string alleParameter() {
    return spaltenListe(", ", [](const Spaltenbeschreibung& b) { return std::string(b.parameter); });
}

// The table's columns are not named: the values go in table order.
constexpr std::string einfuegen() {
    return "INSERT INTO Namen VALUES (" + alleParameter() + ")";
}
// Every column but the number set to its parameter.
constexpr std::string neueWerte() {
    return "UPDATE Namen SET " +
           spaltenListe(
               ", ",
               [](const Spaltenbeschreibung& b) {
                   return std::string(b.name) + " = " + std::string(b.parameter);
               },
               [](Spalte s) { return s != Spalte::ID; });
}
constexpr std::string aendern() {
    return neueWerte() + " WHERE " + wieGezeigt();
}
constexpr std::string loeschen() {
    return "DELETE FROM Namen WHERE " + wieGezeigt();
}
constexpr std::string nummerVorhanden() {
    return "SELECT count(*) FROM Namen WHERE " + nummerGleich();
}

constexpr std::string naechsteNummer() {
    return "SELECT COALESCE(MAX(CAST(ID AS INTEGER)), 0) + 1 FROM Namen WHERE " + ganzeZahl("ID");
}

constexpr std::string nummerMerken() {
    return "WHEN " + ganzeZahl("NEW.ID") +
           " BEGIN UPDATE Nummernstand SET Hoechste = CAST(NEW.ID AS INTEGER) "
           "WHERE Hoechste < CAST(NEW.ID AS INTEGER); END";
}
constexpr std::string nummernstandNachrechnen() {
    return "UPDATE Nummernstand SET Hoechste = max(Hoechste, (SELECT COALESCE(MAX(CAST(ID AS "
           "INTEGER)), 0) FROM Namen WHERE " +
           ganzeZahl("ID") + "))";
}
constexpr std::string nummernstandNeu() {
    return "CREATE TRIGGER IF NOT EXISTS Nummernstand_neu AFTER INSERT ON Namen " + nummerMerken();
}
constexpr std::string nummernstandGeaendert() {
    return "CREATE TRIGGER IF NOT EXISTS Nummernstand_geaendert AFTER UPDATE OF ID ON Namen " +
           nummerMerken();
}

inline constexpr std::string_view Gemerkt = "(SELECT COALESCE(MAX(Hoechste), 0) FROM Nummernstand)";
constexpr std::string naechsteNummerGemerkt() {
    return "SELECT max(" + std::string(Gemerkt) +
           ", (SELECT COALESCE(MAX(CAST(ID AS INTEGER)), 0) FROM Namen WHERE " + ganzeZahl("ID") +
           ")) + 1";
}
constexpr std::string neuerEintrag() {
    const std::string id = parameter(Spalte::ID);
    return "INSERT INTO Namen SELECT CASE WHEN " + ganzeZahl(id) + " AND CAST(" + id +
           " AS INTEGER) > " + std::string(Gemerkt) + " THEN " + id + " ELSE CAST(" +
           std::string(Gemerkt) + " + 1 AS TEXT) END, " +
           spaltenListe(
               ", ", [](const Spaltenbeschreibung& b) { return std::string(b.parameter); },
               [](Spalte s) { return s != Spalte::ID; }) +
           " RETURNING ID";
}

// The rows of Namen, or the same with each entry's UID and kept lines after the columns (the
// unary + keeps the lookup on the key's index whatever type ID is declared with).
constexpr std::string namen(bool mitKontaktdaten) {
    return mitKontaktdaten ? "SELECT Namen.*, coalesce(UID, ''), coalesce(Eigenschaften, '') "
                             "FROM Namen LEFT JOIN Kontaktdaten ON Kontaktdaten.Nummer = +Namen.ID"
                           : "SELECT * FROM Namen";
}
constexpr std::string nachNummer(bool mitKontaktdaten) {
    return namen(mitKontaktdaten) + " ORDER BY " + ganzeZahl("ID") +
           " DESC, CAST(ID AS INTEGER), ID";
}
constexpr std::string ausgabeNachNummer() {
    return nachNummer(false);
}
constexpr std::string kontakteNachNummer() {
    return nachNummer(true);
}
// The largest number the program counts as whole.
constexpr std::string groessteNummer() {
    return std::string(NummerHoechstensStellen, '9');
}
constexpr std::string ganzeZahlen(bool mitKontaktdaten) {
    return namen(mitKontaktdaten) + " WHERE ID BETWEEN 0 AND " + groessteNummer() + " ORDER BY ID";
}
constexpr std::string uebrige(bool mitKontaktdaten) {
    return namen(mitKontaktdaten) + " WHERE ID < 0 OR ID > " + groessteNummer() + " ORDER BY ID";
}
constexpr std::string ausgabeGanzeZahlen() {
    return ganzeZahlen(false);
}
constexpr std::string ausgabeUebrige() {
    return uebrige(false);
}
constexpr std::string kontakteGanzeZahlen() {
    return ganzeZahlen(true);
}
constexpr std::string kontakteUebrige() {
    return uebrige(true);
}

constexpr std::string gleicherEintragMit(std::string spalten) {
    return "SELECT " + spalten + " FROM Namen WHERE rowid = " + Rowid + " AND " +
           liestWie([](const Spaltenbeschreibung& b) { return b.parameter; }, istInhalt);
}
constexpr std::string gleicherEintrag() {
    return gleicherEintragMit("ID");
}
constexpr std::string gleicherEintragMitEigenschaften() {
    return gleicherEintragMit(
        "ID, (SELECT Eigenschaften FROM Kontaktdaten WHERE Nummer = +Namen.ID)");
}

constexpr std::string eintragMitUid() {
    return "SELECT Namen.rowid, ID, " +
           spaltenListe(
               ", ",
               [](const Spaltenbeschreibung& b) {
                   return "coalesce(CAST(" + std::string(b.name) + " AS TEXT), '')";
               },
               istInhalt) +
           ", Eigenschaften FROM Kontaktdaten JOIN Namen ON Namen.ID = Kontaktdaten.Nummer "
           "WHERE UID = :uid LIMIT 1";
}
constexpr std::string eintragAktualisieren() {
    return neueWerte() + " WHERE rowid = " + Rowid;
}

}  // namespace erzeugt

inline constexpr Anweisung Einfuegen{FesterText<&erzeugt::einfuegen>::text, 0};
inline constexpr Anweisung Aendern{FesterText<&erzeugt::aendern>::text, 0};
inline constexpr Anweisung Loeschen{FesterText<&erzeugt::loeschen>::text, 0};
// Whether a row with that number is there at all, whatever it holds.
inline constexpr Anweisung NummerVorhanden{FesterText<&erzeugt::nummerVorhanden>::text, 1};

// The parameter that carries a column's value as it was shown, for the check above; the number
// is compared through :id.
constexpr const char* gezeigtParameter(Spalte s) {
    return beschreibung(s).gezeigt;
}

// The next free number: one more than the highest whole-number ID (text or integer), 1 for none.
inline constexpr Anweisung NaechsteNummer{FesterText<&erzeugt::naechsteNummer>::text, 1};

// The file remembers the highest number it ever gave, so that a number is never given twice: not
// after the highest entry is deleted, not to two programs proposing the same number at once. The
// memory is a table of one row kept up to date by triggers, which every SQLite client runs on
// its own inserts too; nothing in it needs more than plain SQL, so other programs keep full use
// of the file. Setting it up computes the memory from the rows once.
inline constexpr Anweisung NummernstandVollstaendig{
    "SELECT (SELECT count(*) FROM sqlite_master WHERE (type = 'table' AND name = 'Nummernstand') "
    "OR (type = 'trigger' AND tbl_name = 'Namen' "
    "AND name IN ('Nummernstand_neu', 'Nummernstand_geaendert'))) = 3",
    1};
inline constexpr Anweisung NummernstandBelegt{"SELECT EXISTS (SELECT 1 FROM Nummernstand)", 1};
inline constexpr Anweisung NummernstandEinrichten[] = {
    {"CREATE TABLE IF NOT EXISTS Nummernstand (Hoechste INTEGER NOT NULL)", 0},
    {"INSERT INTO Nummernstand SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM Nummernstand)", 0},
    {FesterText<&erzeugt::nummernstandNachrechnen>::text, 0},
    {FesterText<&erzeugt::nummernstandNeu>::text, 0},
    {FesterText<&erzeugt::nummernstandGeaendert>::text, 0},
};
// The memory raised to a number a window has seen, when it sets the memory up: an entry another
// program deleted before was still a number given.
inline constexpr Anweisung NummernstandMindestens{
    "UPDATE Nummernstand SET Hoechste = max(Hoechste, CAST(:gesehen AS INTEGER))", 0};
// The number "Neuer Eintrag" proposes: past every number given, and past every row's number.
inline constexpr Anweisung NaechsteNummerGemerkt{FesterText<&erzeugt::naechsteNummerGemerkt>::text,
                                                 1};
// The same once the rows have been read for it: the numbers given since raised the memory.
inline constexpr Anweisung NachDemGemerkten{"SELECT COALESCE(MAX(Hoechste), 0) + 1 FROM Nummernstand",
                                            1};
// The window's insert: under the proposed number while no entry was ever given it, otherwise
// under the next free one (another program was quicker). It gives back the number used.
inline constexpr Anweisung NeuerEintrag{FesterText<&erzeugt::neuerEintrag>::text, 0};

// Every entry's lasting identity: a UID in RFC 6350's urn:uuid form, kept beside Namen in a table
// of the program's own and handed out by triggers, so that rows any SQLite client inserts get
// one too. The key is the entry's number as Namen holds it (same value, same type): a rowid
// would be renumbered by VACUUM where ID is no INTEGER PRIMARY KEY. Rows whose number another
// client changes follow it, rows it deletes take theirs along, and a number several rows share
// keeps one identity until the last of them goes. Plain SQL only, so every client can write.
// Eigenschaften holds what a card brought that Namen has no column for, as its content lines.
// Every comparison with Nummer has a unary + on the other side: without it the number's
// affinity would be applied to Nummer, which keeps the index from being used, and each insert
// would scan the table.
#define ADRESSEN_NEUE_UID                                                                       \
    "('urn:uuid:' || lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-4' || " \
    "substr(lower(hex(randomblob(2))), 2) || '-' || substr('89ab', 1 + (random() & 3), 1) || "  \
    "substr(lower(hex(randomblob(2))), 2) || '-' || lower(hex(randomblob(6))))"
#define ADRESSEN_OHNE_DATEN(x) "NOT EXISTS (SELECT 1 FROM Kontaktdaten WHERE Nummer = +" x ")"
#define ADRESSEN_KEINE_ZEILE(x) "NOT EXISTS (SELECT 1 FROM Namen WHERE ID = " x ")"
inline constexpr Anweisung KontaktdatenVollstaendig{
    "SELECT (SELECT count(*) FROM sqlite_master WHERE (type = 'table' AND name = 'Kontaktdaten') "
    "OR (type = 'trigger' AND tbl_name = 'Namen' "
    "AND name IN ('Kontaktdaten_neu', 'Kontaktdaten_umnummeriert', 'Kontaktdaten_geloescht'))) "
    "= 4",
    1};
inline constexpr Anweisung KontaktdatenEinrichten[] = {
    {"CREATE TABLE IF NOT EXISTS Kontaktdaten (Nummer NOT NULL PRIMARY KEY, "
     "UID TEXT NOT NULL UNIQUE, Eigenschaften TEXT NOT NULL DEFAULT '')",
     0},
    // Rows written while the triggers were missing.
    {"INSERT INTO Kontaktdaten (Nummer, UID) SELECT ID, " ADRESSEN_NEUE_UID
     " FROM (SELECT DISTINCT ID FROM Namen WHERE ID IS NOT NULL AND " ADRESSEN_OHNE_DATEN(
         "Namen.ID") ")",
     0},
    {"DELETE FROM Kontaktdaten WHERE " ADRESSEN_KEINE_ZEILE("Kontaktdaten.Nummer"), 0},
    {"CREATE TRIGGER IF NOT EXISTS Kontaktdaten_neu AFTER INSERT ON Namen "
     "WHEN NEW.ID IS NOT NULL AND " ADRESSEN_OHNE_DATEN(
         "NEW.ID") " BEGIN INSERT INTO Kontaktdaten (Nummer, UID) VALUES "
                   "(NEW.ID, " ADRESSEN_NEUE_UID "); END",
     0},
    {"CREATE TRIGGER IF NOT EXISTS Kontaktdaten_umnummeriert AFTER UPDATE OF ID ON Namen "
     "WHEN OLD.ID IS NOT NEW.ID BEGIN "
     "UPDATE Kontaktdaten SET Nummer = NEW.ID WHERE NEW.ID IS NOT NULL AND Nummer = +OLD.ID "
     "AND " ADRESSEN_KEINE_ZEILE("OLD.ID") " AND " ADRESSEN_OHNE_DATEN(
         "NEW.ID") "; "
                   "INSERT INTO Kontaktdaten (Nummer, UID) SELECT NEW.ID, " ADRESSEN_NEUE_UID
                   " WHERE NEW.ID IS NOT NULL AND " ADRESSEN_OHNE_DATEN(
                       "NEW.ID") "; "
                                 "DELETE FROM Kontaktdaten WHERE Nummer = +OLD.ID "
                                 "AND " ADRESSEN_KEINE_ZEILE("OLD.ID") "; END",
     0},
    {"CREATE TRIGGER IF NOT EXISTS Kontaktdaten_geloescht AFTER DELETE ON Namen BEGIN "
     "DELETE FROM Kontaktdaten WHERE Nummer = +OLD.ID AND " ADRESSEN_KEINE_ZEILE("OLD.ID") "; END",
     0},
};
#undef ADRESSEN_KEINE_ZEILE
#undef ADRESSEN_OHNE_DATEN
#undef ADRESSEN_NEUE_UID
inline constexpr Anweisung KontaktdatenVorhanden{
    "SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'Kontaktdaten')",
    1};
#define ADRESSEN_NUMMER_VON_ROWID(x) "+(SELECT ID FROM Namen WHERE rowid = " x ")"
// A new entry's identity and kept lines, written by the program before the entry itself, so
// that the trigger finds them and does nothing. A row left by a number no entry has any more is
// taken over; one whose entry is still there is not touched (the insert of the entry then fails).
inline constexpr Anweisung KontaktdatenEintragen{
    "INSERT INTO Kontaktdaten (Nummer, UID, Eigenschaften) VALUES (:nummer, :uid, :eigenschaften) "
    "ON CONFLICT (Nummer) DO UPDATE SET UID = excluded.UID, Eigenschaften = excluded.Eigenschaften "
    "WHERE NOT EXISTS (SELECT 1 FROM Namen WHERE ID = excluded.Nummer)",
    0};
// The declared type of ID, which decides how Namen stores a number given as text.
inline constexpr Anweisung NummerTyp{"SELECT type FROM pragma_table_info('Namen') WHERE cid = 0", 1};
// The entry that has the UID: its rowid, number, content columns (NULL as "") and kept lines.
inline constexpr Anweisung EintragMitUid{FesterText<&erzeugt::eintragMitUid>::text,
                                         static_cast<int>(2 + InhaltsSpalten + 1)};
// An entry brought up to date: every column but the number, the stamp last.
inline constexpr Anweisung EintragAktualisieren{
    FesterText<&erzeugt::eintragAktualisieren>::text, 0};
inline constexpr Anweisung EigenschaftenSetzen{
    "UPDATE Kontaktdaten SET Eigenschaften = :eigenschaften WHERE Nummer "
    "= " ADRESSEN_NUMMER_VON_ROWID(":rowid"),
    0};
#undef ADRESSEN_NUMMER_VON_ROWID
// Gives the entry with that number another UID, and the kept lines where it has none.
inline constexpr Anweisung UidUebernehmen{
    "UPDATE Kontaktdaten SET UID = :uid, Eigenschaften = CASE Eigenschaften WHEN '' THEN "
    ":eigenschaften ELSE Eigenschaften END WHERE Nummer IN (SELECT ID FROM Namen WHERE ID IN "
    "(:id, CAST(:id AS NUMERIC)) AND CAST(ID AS TEXT) = :id)",
    0};
// The entries that have that UID, with whatever number they share.
inline constexpr Anweisung LoeschenMitUid{
    "DELETE FROM Namen WHERE ID = (SELECT Nummer FROM Kontaktdaten WHERE UID = :uid)", 0};
// Entries with UID and kept lines, in the export's order; the same for one number (as the
// window's change reaches it) and for one UID.
#define ADRESSEN_MIT_KONTAKTDATEN                                                \
    "SELECT Namen.*, coalesce(UID, ''), coalesce(Eigenschaften, '') FROM Namen " \
    "LEFT JOIN Kontaktdaten ON Kontaktdaten.Nummer = +Namen.ID"
inline constexpr Anweisung KontaktMitNummer{
    ADRESSEN_MIT_KONTAKTDATEN
    " WHERE ID IN (:id, CAST(:id AS NUMERIC)) AND CAST(ID AS TEXT) = :id LIMIT 1",
    Spalten + 2};
// From the UID's index to the entry's number: the join the other way round would read every
// row for each UID.
inline constexpr Anweisung KontaktMitUid{
    "SELECT Namen.*, UID, Eigenschaften FROM Kontaktdaten "
    "JOIN Namen ON Namen.ID = Kontaktdaten.Nummer WHERE Kontaktdaten.UID = :uid LIMIT 1",
    Spalten + 2};
#undef ADRESSEN_MIT_KONTAKTDATEN

// Import and export. Whole numbers come first in numeric order, so that 10 follows 9 also where
// the column holds them as text; anything else follows in the column's own order.
inline constexpr Anweisung AusgabeNachNummer{FesterText<&erzeugt::ausgabeNachNummer>::text,
                                             Spalten};
// The same order where ID is the rowid: two walks along the table, which SQLite does without
// sorting.
inline constexpr Anweisung AusgabeGanzeZahlen{FesterText<&erzeugt::ausgabeGanzeZahlen>::text,
                                              Spalten};
inline constexpr Anweisung AusgabeUebrige{FesterText<&erzeugt::ausgabeUebrige>::text, Spalten};
// The same three with each entry's UID and kept lines.
inline constexpr Anweisung KontakteNachNummer{FesterText<&erzeugt::kontakteNachNummer>::text,
                                              Spalten + 2};
inline constexpr Anweisung KontakteGanzeZahlen{FesterText<&erzeugt::kontakteGanzeZahlen>::text,
                                               Spalten + 2};
inline constexpr Anweisung KontakteUebrige{FesterText<&erzeugt::kontakteUebrige>::text,
                                           Spalten + 2};
// Every row with its rowid first, so that the import can come back to one row by rowid.
inline constexpr Anweisung ZeilenMitRowid{"SELECT rowid, * FROM Namen", Spalten + 1};
inline constexpr Anweisung AnzahlZeilen{"SELECT count(*) FROM Namen", 1};
// The number of the row with that rowid when its content columns read as the given texts
// (NULL as ""): a lookup by rowid, not a scan of the table.
inline constexpr Anweisung GleicherEintrag{FesterText<&erzeugt::gleicherEintrag>::text, 1};
// The same with the entry's kept lines ("" when it has none), in one step where a record brings
// lines of its own.
inline constexpr Anweisung GleicherEintragMitEigenschaften{
    FesterText<&erzeugt::gleicherEintragMitEigenschaften>::text, 2};

// Searches. Positions count characters.
inline constexpr Anweisung SucheName{"SELECT * FROM Namen WHERE Nachname LIKE :muster", Spalten};
inline constexpr Anweisung SucheOrt{"SELECT * FROM Namen WHERE substr(Wohnort, 7) LIKE :muster",
                                    Spalten};
inline constexpr Anweisung SucheDatum{"SELECT * FROM Namen WHERE substr(Datum, 1, 10) LIKE :muster",
                                      Spalten};
inline constexpr Anweisung SuchePLZ{"SELECT * FROM Namen WHERE substr(Wohnort, 1, 5) LIKE :muster",
                                    Spalten};
inline constexpr Anweisung SucheAlle{
    "SELECT * FROM Namen WHERE Nachname LIKE :muster OR ID LIKE :muster OR Vorname LIKE :muster "
    "OR Wohnort LIKE :muster OR Datum LIKE :muster",
    Spalten};

}  // namespace Anweisungen
