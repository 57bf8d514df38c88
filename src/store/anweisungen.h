#pragma once

#include <string_view>
#include <utility>

#include "spalten.h"

// Every statement the program runs, in one place. Values from the window are always bound to
// named parameters (:nachname, :muster, ...), never pasted into the text.
struct Anweisung {
    const char* sql;
    int mindestSpalten;  // a result with fewer columns is an error, not a row of empty texts
};

namespace Anweisungen {

// Rows of Namen are read by position, in the order of Spalte.
inline constexpr int Spalten = static_cast<int>(SpaltenZahl);
// The pattern of the searches, under SQLite's LIKE.
inline constexpr const char* Muster = ":muster";

inline constexpr Anweisung Probe{"select * from Namen", Spalten};
// Also the list by name: SQLite compares bytes, the program puts the rows in German order
// itself (Namensfolge), with the number deciding between equal names.
inline constexpr Anweisung ListeNachNummer{"SELECT * FROM Namen ORDER BY ID", Spalten};

// The table's columns are not named: the values go in table order.
inline constexpr Anweisung Einfuegen{
    "INSERT INTO Namen VALUES (:id, :vorname, :nachname, :wohnort, :strasse, :email, :datum)", 0};
// Changing and deleting reach exactly the rows whose number, read as text, is the number shown
// in the list: "07" or "7.0" never reach the row 7. The IN finds a number stored as integer or
// real in a column without type, which the text alone never equals, and stays a rowid lookup
// for an INTEGER PRIMARY KEY, whose affinity would turn "07" into 7; comparing the text then
// keeps each number to its own row.
#define ADRESSEN_NUMMER_GLEICH "ID IN (:id, CAST(:id AS NUMERIC)) AND CAST(ID AS TEXT) = :id"
// ... and only while the row still reads as it did when it was shown (NULL as ""): an entry
// changed or replaced meanwhile by another program is never overwritten or deleted unseen. The
// check is part of the one statement, so nothing can slip in between.
#define ADRESSEN_WIE_GEZEIGT                                        \
    " AND coalesce(CAST(Vorname AS TEXT), '') = :gezeigt_vorname"   \
    " AND coalesce(CAST(Nachname AS TEXT), '') = :gezeigt_nachname" \
    " AND coalesce(CAST(Wohnort AS TEXT), '') = :gezeigt_wohnort"   \
    " AND coalesce(CAST(Strasse AS TEXT), '') = :gezeigt_strasse"   \
    " AND coalesce(CAST(EMail AS TEXT), '') = :gezeigt_email"       \
    " AND coalesce(CAST(Datum AS TEXT), '') = :gezeigt_datum"
inline constexpr Anweisung Aendern{
    "UPDATE Namen SET Nachname = :nachname, Vorname = :vorname, Wohnort = :wohnort, "
    "Strasse = :strasse, EMail = :email, Datum = :datum "
    "WHERE " ADRESSEN_NUMMER_GLEICH ADRESSEN_WIE_GEZEIGT,
    0};
inline constexpr Anweisung Loeschen{
    "DELETE FROM Namen WHERE " ADRESSEN_NUMMER_GLEICH ADRESSEN_WIE_GEZEIGT, 0};
// Whether a row with that number is there at all, whatever it holds.
inline constexpr Anweisung NummerVorhanden{
    "SELECT count(*) FROM Namen WHERE " ADRESSEN_NUMMER_GLEICH, 1};
#undef ADRESSEN_WIE_GEZEIGT
#undef ADRESSEN_NUMMER_GLEICH

// The parameter that carries a column's value as it was shown, for the check above.
constexpr const char* gezeigtParameter(Spalte s) {
    constexpr std::pair<Spalte, const char*> Namen[] = {
        {Spalte::Vorname, ":gezeigt_vorname"}, {Spalte::Nachname, ":gezeigt_nachname"},
        {Spalte::Wohnort, ":gezeigt_wohnort"}, {Spalte::Strasse, ":gezeigt_strasse"},
        {Spalte::EMail, ":gezeigt_email"},     {Spalte::Datum, ":gezeigt_datum"},
    };
    for (const auto& [spalte, name] : Namen)
        if (spalte == s)
            return name;
    return parameter(Spalte::ID);  // the number is compared through :id
}

// The next free number: one more than the highest whole-number ID (text or integer), 1 for none.
// IDs of more than 18 digits are left out so that adding one cannot overflow.
#define ADRESSEN_GANZE_ZAHL(x) \
    "(" x " GLOB '[0-9]*' AND NOT " x " GLOB '*[^0-9]*' AND length(" x ") <= 18)"
inline constexpr Anweisung NaechsteNummer{
    "SELECT COALESCE(MAX(CAST(ID AS INTEGER)), 0) + 1 FROM Namen WHERE " ADRESSEN_GANZE_ZAHL("ID"),
    1};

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
#define ADRESSEN_NUMMER_MERKEN \
    "WHEN " ADRESSEN_GANZE_ZAHL("NEW.ID") " BEGIN UPDATE Nummernstand SET "      \
    "Hoechste = CAST(NEW.ID AS INTEGER) WHERE Hoechste < CAST(NEW.ID AS INTEGER); END"
inline constexpr Anweisung NummernstandEinrichten[] = {
    {"CREATE TABLE IF NOT EXISTS Nummernstand (Hoechste INTEGER NOT NULL)", 0},
    {"INSERT INTO Nummernstand SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM Nummernstand)", 0},
    {"UPDATE Nummernstand SET Hoechste = max(Hoechste, (SELECT COALESCE(MAX(CAST(ID AS INTEGER)), "
     "0) FROM Namen WHERE " ADRESSEN_GANZE_ZAHL("ID") "))",
     0},
    {"CREATE TRIGGER IF NOT EXISTS Nummernstand_neu AFTER INSERT ON Namen " ADRESSEN_NUMMER_MERKEN,
     0},
    {"CREATE TRIGGER IF NOT EXISTS Nummernstand_geaendert AFTER UPDATE OF ID ON "
     "Namen " ADRESSEN_NUMMER_MERKEN,
     0},
};
#undef ADRESSEN_NUMMER_MERKEN
#define ADRESSEN_GEMERKT "(SELECT COALESCE(MAX(Hoechste), 0) FROM Nummernstand)"
// The number "Neuer Eintrag" proposes: past every number given, and past every row's number.
inline constexpr Anweisung NaechsteNummerGemerkt{
    "SELECT max(" ADRESSEN_GEMERKT
    ", (SELECT COALESCE(MAX(CAST(ID AS INTEGER)), 0) FROM Namen "
    "WHERE " ADRESSEN_GANZE_ZAHL("ID") ")) + 1",
    1};
// The window's insert: under the proposed number while no entry was ever given it, otherwise
// under the next free one (another program was quicker). It gives back the number used.
#define ADRESSEN_FREI ADRESSEN_GANZE_ZAHL(":id") " AND CAST(:id AS INTEGER) > " ADRESSEN_GEMERKT
inline constexpr Anweisung NeuerEintrag{
    "INSERT INTO Namen SELECT CASE WHEN " ADRESSEN_FREI " THEN :id ELSE CAST(" ADRESSEN_GEMERKT
    " + 1 AS TEXT) END, :vorname, :nachname, :wohnort, :strasse, :email, :datum RETURNING ID",
    0};
#undef ADRESSEN_FREI
#undef ADRESSEN_GEMERKT
#undef ADRESSEN_GANZE_ZAHL

// Import and export. Whole numbers come first in numeric order, so that 10 follows 9 also where
// the column holds them as text; anything else follows in the column's own order.
inline constexpr Anweisung AusgabeNachNummer{
    "SELECT * FROM Namen ORDER BY ID GLOB '[0-9]*' AND NOT ID GLOB '*[^0-9]*' "
    "AND length(ID) <= 18 DESC, CAST(ID AS INTEGER), ID",
    Spalten};
// Every row with its rowid first, so that the import can come back to one row by rowid.
inline constexpr Anweisung ZeilenMitRowid{"SELECT rowid, * FROM Namen", Spalten + 1};
inline constexpr const char* Rowid = ":rowid";
// The number of the row with that rowid when its five text columns read as the given texts
// (NULL as ""): a lookup by rowid, not a scan of the table.
inline constexpr Anweisung GleicherEintrag{
    "SELECT ID FROM Namen WHERE rowid = :rowid "
    "AND coalesce(CAST(Vorname AS TEXT), '') = :vorname "
    "AND coalesce(CAST(Nachname AS TEXT), '') = :nachname "
    "AND coalesce(CAST(Wohnort AS TEXT), '') = :wohnort "
    "AND coalesce(CAST(Strasse AS TEXT), '') = :strasse "
    "AND coalesce(CAST(EMail AS TEXT), '') = :email",
    1};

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

// The insert names no columns, so its values must stand in table order.
constexpr bool inTabellenfolge(std::string_view sql) {
    std::size_t stelle = 0;
    for (Spalte s : AlleSpalten) {
        stelle = sql.find(parameter(s), stelle);
        if (stelle == std::string_view::npos)
            return false;
    }
    return true;
}
static_assert(inTabellenfolge(Einfuegen.sql));
static_assert(inTabellenfolge(NeuerEintrag.sql));

}  // namespace Anweisungen
