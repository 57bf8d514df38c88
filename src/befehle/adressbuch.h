#pragma once

#include <chrono>
#include <string>

#include "anweisungen.h"

// The address book files as the command line handles them. Every failure is a BefehlsFehler.
namespace adressbuch {

// How long a call waits for another program's write to end before it gives up.
inline constexpr std::chrono::milliseconds Geduld = std::chrono::seconds(10);

// The table a new address book gets.
inline constexpr const char* Schema = Anweisungen::TabelleAnlegen.sql;

// The name under which SQLite opens exactly the file `datei`: SQLite reads a name beginning
// with "file:" as a URI and ":memory:" as no file at all, "./" in front keeps them plain.
std::string sqliteName(const std::string& datei);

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

}  // namespace adressbuch
