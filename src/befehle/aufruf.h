#pragma once

#include <chrono>
#include <string>
#include <vector>

// The import and export calls as the command line reports them. A call that cannot be done
// throws BefehlsFehler: one German line naming the file, the line where there is one, and
// SQLite's or the reader's own message.
namespace befehle {

struct Bericht {
    std::vector<std::string> zeilen;  // for standard output
    // Records that could not be read were left out; the rest is in the address book.
    std::string unvollstaendig;
};

// Adds the entries of `quelle` (.vcf or .csv) to the address book `datei`, waiting up to `geduld`
// for a lock another connection holds. Of the records skipped for one reason the report names
// the first few and counts the rest, unless `alleZeigen`.
Bericht importAufruf(const std::string& quelle, const std::string& datei,
                     const std::string& zeitstempel, std::chrono::milliseconds geduld,
                     bool alleZeigen = false);

// How many skipped records of one kind the report names before it only counts them.
inline constexpr std::size_t GezeigteJeGrund = 10;

// Writes every entry of `datei` to `ziel` (.vcf or .csv); an existing `ziel` only with
// `ueberschreiben`.
Bericht exportAufruf(const std::string& ziel, const std::string& datei, bool ueberschreiben,
                     std::chrono::milliseconds geduld);

}  // namespace befehle
