#pragma once

// Every statement the program runs, in one place. Values from the window are always bound
// parameters (?1, ?2, ...), never pasted into the text.
struct Anweisung {
    const char* sql;
    int parameter;       // number of bound text values
    int mindestSpalten;  // a result with fewer columns is an error, not a row of empty texts
};

namespace Anweisungen {

// Rows of Namen are read by position: ID, Vorname, Nachname, Wohnort, Strasse, EMail, Datum.
inline constexpr int Spalten = 7;

inline constexpr Anweisung Probe{"select * from Namen", 0, Spalten};
inline constexpr Anweisung ListeNachNummer{"SELECT * FROM Namen ORDER BY ID", 0, Spalten};
inline constexpr Anweisung ListeAufsteigend{"SELECT * FROM Namen ORDER BY Nachname asc", 0,
                                            Spalten};
inline constexpr Anweisung ListeAbsteigend{"SELECT * FROM Namen ORDER BY Nachname desc", 0,
                                           Spalten};

// Number, first name, surname, place, street, e-mail, time stamp.
inline constexpr Anweisung Einfuegen{"INSERT INTO Namen VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)", 7, 0};
// Changing and deleting reach exactly the rows whose number, read as text, is the number shown
// in the list: "07" or "7.0" never reach the row 7. The IN finds a number stored as integer or
// real in a column without type, which the text alone never equals, and stays a rowid lookup
// for an INTEGER PRIMARY KEY, whose affinity would turn "07" into 7; comparing the text then
// keeps each number to its own row.
// Surname, first name, place, street, e-mail, time stamp, number.
inline constexpr Anweisung Aendern{
    "UPDATE Namen SET Nachname = ?1, Vorname = ?2, Wohnort = ?3, Strasse = ?4, EMail = ?5, "
    "Datum = ?6 WHERE ID IN (?7, CAST(?7 AS NUMERIC)) AND CAST(ID AS TEXT) = ?7",
    7, 0};
inline constexpr Anweisung Loeschen{
    "DELETE FROM Namen WHERE ID IN (?1, CAST(?1 AS NUMERIC)) AND CAST(ID AS TEXT) = ?1", 1, 0};

// The next free number: one more than the highest whole-number ID (text or integer), 1 for none.
// IDs of more than 18 digits are left out so that adding one cannot overflow.
inline constexpr Anweisung NaechsteNummer{
    "SELECT COALESCE(MAX(CAST(ID AS INTEGER)), 0) + 1 FROM Namen "
    "WHERE ID GLOB '[0-9]*' AND NOT ID GLOB '*[^0-9]*' AND length(ID) <= 18",
    0, 1};

// Import and export. Whole numbers come first in numeric order, so that 10 follows 9 also where
// the column holds them as text; anything else follows in the column's own order.
inline constexpr Anweisung AusgabeNachNummer{
    "SELECT * FROM Namen ORDER BY ID GLOB '[0-9]*' AND NOT ID GLOB '*[^0-9]*' "
    "AND length(ID) <= 18 DESC, CAST(ID AS INTEGER), ID",
    0, Spalten};
// The number of a row whose five text columns read as the given texts (NULL as ""): first
// name, surname, place, street, e-mail.
inline constexpr Anweisung GleicherEintrag{
    "SELECT ID FROM Namen WHERE coalesce(CAST(Vorname AS TEXT), '') = ?1 "
    "AND coalesce(CAST(Nachname AS TEXT), '') = ?2 AND coalesce(CAST(Wohnort AS TEXT), '') = ?3 "
    "AND coalesce(CAST(Strasse AS TEXT), '') = ?4 AND coalesce(CAST(EMail AS TEXT), '') = ?5 "
    "LIMIT 1",
    5, 1};

// Searches: the pattern is ?1 under SQLite's LIKE. Positions count characters.
inline constexpr Anweisung SucheName{"SELECT * FROM Namen WHERE Nachname LIKE ?1", 1, Spalten};
inline constexpr Anweisung SucheOrt{"SELECT * FROM Namen WHERE substr(Wohnort, 7) LIKE ?1", 1,
                                    Spalten};
inline constexpr Anweisung SucheDatum{"SELECT * FROM Namen WHERE substr(Datum, 1, 10) LIKE ?1", 1,
                                      Spalten};
inline constexpr Anweisung SuchePLZ{"SELECT * FROM Namen WHERE substr(Wohnort, 1, 5) LIKE ?1", 1,
                                    Spalten};
inline constexpr Anweisung SucheAlle{
    "SELECT * FROM Namen WHERE Nachname LIKE ?1 OR ID LIKE ?1 OR Vorname LIKE ?1 "
    "OR Wohnort LIKE ?1 OR Datum LIKE ?1",
    1, Spalten};

}  // namespace Anweisungen
