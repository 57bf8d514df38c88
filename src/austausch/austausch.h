#pragma once

#include <sys/types.h>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "eintrag.h"

class SQLite3Connection;

namespace austausch {

enum class Format { VCard, Csv };

// By the file name's ending (.vcf, .vcard, .csv; any case).
std::optional<Format> formatAusEndung(const std::filesystem::path& datei);

// A file could not be read or written; the text names the file and the system's message.
class DateiFehler : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Throws DateiFehler: the file, what could not be done, and the system's message for `fehler`.
[[noreturn]] void dateiFehler(const std::filesystem::path& datei, const std::string& was,
                              int fehler);

// The target exists and was not to be overwritten, or it was to be but is no regular file.
// The caller knows how the user allows overwriting and says so; what() does not.
class ZielVorhanden : public DateiFehler {
  public:
    ZielVorhanden(const std::filesystem::path& ziel, bool keineDatei);
    const std::filesystem::path& ziel() const noexcept { return ziel_; }
    bool keineDatei() const noexcept { return keineDatei_; }

  private:
    std::filesystem::path ziel_;
    bool keineDatei_;
};

// A file's text, in memory of its own from the kernel, in huge pages where the system allows
// them: faulting in a buffer of fresh 4 KiB pages cost ten times as much as reading the file
// into it. The buffer is not cleared before the file is read into it: for a large import that
// clearing was a twentieth of the time.
class Quelltext {
  public:
    Quelltext() = default;
    // Room for `platz` bytes, none of them text yet; throws std::bad_alloc.
    explicit Quelltext(std::size_t platz);
    Quelltext(Quelltext&& anderer) noexcept { *this = std::move(anderer); }
    Quelltext& operator=(Quelltext&& anderer) noexcept;
    ~Quelltext();

    char* daten() { return daten_; }
    std::size_t platz() const { return platz_; }
    // The first n bytes are the text.
    void laengeSetzen(std::size_t n) { laenge_ = n; }
    std::string_view text() const { return {daten_, laenge_}; }
    operator std::string_view() const { return text(); }

  private:
    char* daten_ = nullptr;
    std::size_t platz_ = 0;
    std::size_t laenge_ = 0;
};

// The text of the file (UTF-16 turned into UTF-8); throws DateiFehler, or LeseFehler for an
// empty file.
Quelltext quelleLesen(const std::filesystem::path& quelle);
// Hands the records of the text to `leser`; throws LeseFehler.
void lesen(std::string_view text, Format format, Leser& leser);
// Reads and parses the file; throws DateiFehler or LeseFehler.
Gelesen einlesen(const std::filesystem::path& quelle, Format format);

// Why records were left out, as the report counts them.
enum class Auslassung { Vorhanden, InDatei, Leer, Unlesbar };

struct ImportErgebnis {
    int hinzugefuegt = 0;
    int aktualisiert = 0;  // entries whose UID a record had, brought up to date
    // The records left out, in file order: unreadable ones and those already there; of each
    // Auslassung only as many as asked for.
    std::vector<Uebersprungen> uebersprungen;
    std::array<std::size_t, 4> jeAuslassung{};  // how many of each there were
    int doppelt = 0;                     // how many of them were left out as already there
    // Our own file whose numbers were taken: they are given new ones from ersteNummer on.
    bool neuNummeriert = false;
    std::string ersteNummer;
    std::string hinweis;  // the reader's
};

// Adds the records to Namen in one transaction: either all that are not skipped, or, when any
// statement fails, nothing. New entries get the next free numbers and the given stamp; our own
// file keeps its numbers while none is in use, and its stamps. Throws DatenbankFehler.
ImportErgebnis importieren(SQLite3Connection& db, const Gelesen& gelesen,
                           const std::string& zeitstempel);
// The same for the records `quelle` hands to its Leser as it reads them, which may be called a
// second time (when our own file's numbers turn out to be taken). Of each Auslassung of skipped
// record the result keeps the first `behalten`. Throws DatenbankFehler or the reader's
// LeseFehler, in either case with nothing changed.
ImportErgebnis importieren(SQLite3Connection& db, const std::function<void(Leser&)>& quelle,
                           const std::string& zeitstempel,
                           std::size_t behalten = static_cast<std::size_t>(-1));

// Every entry, ordered by number.
std::vector<Eintrag> alleEintraege(SQLite3Connection& db);

struct Export {
    std::size_t anzahl = 0;
    // A file that cannot be written: some entries had no UID yet and went out without one.
    bool ohneUid = false;
};

// Writes every entry, ordered by number, with its UID (and in a vCard the lines kept from the
// card it came from), to `ziel` as dateiSchreiben does, new files with the permission bits
// `rechte`; the text is written out in pieces as the rows are read, never held whole. Sets the
// program's own tables up first where it can, so that the UIDs written stay the entries'.
// Throws DatenbankFehler, DateiFehler or ZielVorhanden.
Export exportieren(SQLite3Connection& db, const std::filesystem::path& ziel, Format format,
                   bool ueberschreiben, mode_t rechte);

// Writes the whole text to a temporary file beside the target and renames it, so the target is
// either the old file or the complete new one. Without ueberschreiben an existing target throws
// ZielVorhanden; with it, anything at the target but a regular file does too.
void dateiSchreiben(const std::filesystem::path& ziel, std::string_view inhalt,
                    bool ueberschreiben);

}  // namespace austausch
