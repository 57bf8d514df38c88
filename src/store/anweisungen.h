#pragma once

#include <string_view>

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
inline constexpr Anweisung ListeNachNummer{"SELECT * FROM Namen ORDER BY ID", Spalten};
inline constexpr Anweisung ListeAufsteigend{"SELECT * FROM Namen ORDER BY Nachname asc", Spalten};
inline constexpr Anweisung ListeAbsteigend{"SELECT * FROM Namen ORDER BY Nachname desc", Spalten};

// The table's columns are not named: the values go in table order.
inline constexpr Anweisung Einfuegen{
    "INSERT INTO Namen VALUES (:id, :vorname, :nachname, :wohnort, :strasse, :email, :datum)", 0};
// Changing and deleting reach exactly the rows whose number, read as text, is the number shown
// in the list: "07" or "7.0" never reach the row 7. The IN finds a number stored as integer or
// real in a column without type, which the text alone never equals, and stays a rowid lookup
// for an INTEGER PRIMARY KEY, whose affinity would turn "07" into 7; comparing the text then
// keeps each number to its own row.
inline constexpr Anweisung Aendern{
    "UPDATE Namen SET Nachname = :nachname, Vorname = :vorname, Wohnort = :wohnort, "
    "Strasse = :strasse, EMail = :email, Datum = :datum "
    "WHERE ID IN (:id, CAST(:id AS NUMERIC)) AND CAST(ID AS TEXT) = :id",
    0};
inline constexpr Anweisung Loeschen{
    "DELETE FROM Namen WHERE ID IN (:id, CAST(:id AS NUMERIC)) AND CAST(ID AS TEXT) = :id", 0};

// The next free number: one more than the highest whole-number ID (text or integer), 1 for none.
// IDs of more than 18 digits are left out so that adding one cannot overflow.
inline constexpr Anweisung NaechsteNummer{
    "SELECT COALESCE(MAX(CAST(ID AS INTEGER)), 0) + 1 FROM Namen "
    "WHERE ID GLOB '[0-9]*' AND NOT ID GLOB '*[^0-9]*' AND length(ID) <= 18",
    1};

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

}  // namespace Anweisungen
