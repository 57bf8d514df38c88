#pragma once

#include <chrono>
#include <string>

#include "anweisungen.h"

class SQLite3Connection;

// The address book files as the command line handles them. Every failure is a BefehlsFehler.
namespace befehle::adressbuch {

// How long a call waits for another program's write to end before it gives up.
inline constexpr std::chrono::milliseconds Geduld = std::chrono::seconds(10);

// The table a new address book gets.
inline constexpr const char* Schema = Anweisungen::TabelleAnlegen.sql;

// Connects `db` to the address book `datei`, waiting up to `geduld` for another program's lock.
// A missing file is a mistyped name, not one to create: that, like any failure, throws
// BefehlsFehler with `vorsatz` and SQLite's message.
void oeffnen(SQLite3Connection& db, const std::string& datei, const std::string& vorsatz,
             std::chrono::milliseconds geduld);

// Creates `datei` as an empty address book. Refuses when the file exists; a failure leaves
// no file behind.
void anlegen(const std::string& datei);

// The address book the menu opens: creates `datei` when missing, and makes an empty (0-byte)
// file into an address book; a file that holds anything is left as it is. Returns whether it
// created the table.
bool bereitstellen(const std::string& datei);

// Copies the address book `quelle` to `ziel` through SQLite's online backup, in one read
// transaction, so the copy is consistent even while another connection writes. Waits up to
// `geduld` for a writer that holds the file locked. Refuses to replace an existing `ziel`
// unless `ueberschreiben`, and never replaces the address book itself.
void sichern(const std::string& quelle, const std::string& ziel, bool ueberschreiben,
             std::chrono::milliseconds geduld = Geduld);

}  // namespace befehle::adressbuch
