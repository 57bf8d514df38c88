/*
 * Carries out an import into or an export from an address book and words the outcome in German.
 * Both calls take the format from the file's ending before anything else, open the address book
 * through adressbuch::oeffnen and leave the records to austausch. What comes back becomes the
 * lines of a Bericht; reader, file and database errors are caught by type and rethrown as
 * BefehlsFehler, while other exceptions pass through to the caller.
 */
#include "aufruf.h"

#include <sys/stat.h>

#include <algorithm>

#include "adressbuch.h"
#include "austausch.h"
#include "befehlsfehler.h"
#include "csv.h"
#include "datenbankfehler.h"
#include "sqlite3connection.h"
#include "systemmeldung.h"
#include "texthilfen.h"
#include "vcard.h"
#include "zieldatei.h"

namespace befehle {

namespace {

using austausch::DateiFehler;
using austausch::Format;
using austausch::LeseFehler;
using text::inAnfuehrung;

// Only exactly 1 takes the singular, so an import that added nothing reads "0 Einträge".
std::string anzahl(std::size_t n, const char* einzahl, const char* mehrzahl) {
    return std::to_string(n) + " " + (n == 1 ? einzahl : mehrzahl);
}

// The command line has already refused other endings as a wrong call; the throw here covers
// callers that come without that check.
Format format(const std::string& datei) {
    const auto f = austausch::formatAusEndung(datei);
    if (!f)
        throw BefehlsFehler(inAnfuehrung(datei) + " ist weder .vcf noch .csv.");
    return *f;
}

// How the command line allows what the export refused.
std::string zielVorhanden(const austausch::ZielVorhanden& e) {
    // --force helps only against a regular file, so for anything else the line says that instead
    // of suggesting the option.
    return "Die Datei " + inAnfuehrung(e.ziel().string()) +
           (e.keineDatei()
                ? " ist keine gewöhnliche Datei; --force ersetzt nur gewöhnliche Dateien."
                : " gibt es schon; --force überschreibt sie.");
}

}  // namespace

Bericht importAufruf(const std::string& quelle, const std::string& datei,
                     const std::string& zeitstempel, std::chrono::milliseconds geduld,
                     bool alleZeigen) {
    const Format f = format(quelle);
    // Ends the messages for a failed read and a failed import. An error from adressbuch::oeffnen
    // goes out without it.
    const std::string nichts = "; nichts wurde importiert.";
    auto leseFehler = [&](const LeseFehler& e) {
        const std::string zeile = e.zeile() > 0 ? ", Zeile " + std::to_string(e.zeile()) : "";
        return BefehlsFehler(inAnfuehrung(quelle) + zeile + ": " + e.what() + nichts);
    };
    austausch::Quelltext text;
    try {
        text = austausch::quelleLesen(quelle);
    } catch (const LeseFehler& e) {
        throw leseFehler(e);
    } catch (const DateiFehler& e) {
        throw BefehlsFehler(std::string(e.what()) + nichts);
    }

    const std::string vorsatz =
        "Das Adressbuch " + inAnfuehrung(datei) + " kann nicht ergänzt werden: ";
    SQLite3Connection db;
    // Opened only once the source is in memory, so an unreadable source is reported without first
    // waiting up to `geduld` for a lock.
    adressbuch::oeffnen(db, datei, vorsatz, geduld);
    austausch::ImportErgebnis ergebnis;
    try {
        // The records go into the address book as they are read; a damaged place further on
        // takes them all back.
        ergebnis = austausch::importieren(
            db, [&](austausch::Leser& leser) { austausch::lesen(text, f, leser); }, zeitstempel,
            alleZeigen ? static_cast<std::size_t>(-1) : GezeigteJeGrund);
    } catch (const LeseFehler& e) {
        throw leseFehler(e);
    } catch (const DatenbankFehler& e) {
        throw BefehlsFehler(vorsatz + e.what() + nichts);
    }

    Bericht bericht;
    std::size_t uebersprungen = 0;
    // Summed from the counters, since ergebnis.uebersprungen is limited to GezeigteJeGrund entries
    // per reason unless `alleZeigen`: 25 duplicates leave 10 entries there but count as 25 here.
    for (const std::size_t n : ergebnis.jeAuslassung)
        uebersprungen += n;
    std::string zusammenfassung =
        inAnfuehrung(quelle) + ": " +
        anzahl(static_cast<std::size_t>(ergebnis.hinzugefuegt), "Eintrag", "Einträge") + " in " +
        inAnfuehrung(datei) + " hinzugefügt";
    if (ergebnis.aktualisiert > 0)
        zusammenfassung += ", " + std::to_string(ergebnis.aktualisiert) + " aktualisiert";
    if (uebersprungen > 0)
        zusammenfassung += ", " + std::to_string(uebersprungen) + " übersprungen";
    bericht.zeilen.push_back(zusammenfassung + ".");
    if (!ergebnis.hinweis.empty())
        bericht.zeilen.push_back(inAnfuehrung(quelle) + ": " + ergebnis.hinweis);
    if (ergebnis.neuNummeriert)
        bericht.zeilen.push_back(
            "Die Nummern der Datei sind schon vergeben; die Einträge haben "
            "neue Nummern ab " +
            ergebnis.ersteNummer + " bekommen.");
    for (const austausch::Uebersprungen& u : ergebnis.uebersprungen)
        bericht.zeilen.push_back(inAnfuehrung(quelle) + ", Zeile " + std::to_string(u.zeile) +
                                 ": übersprungen, " + u.grund + ".");
    // A second import of a large file would otherwise print a line for every entry in it.
    const char* const artName[] = {"gleicher Eintrag schon vorhanden",
                                   "gleicher Eintrag weiter oben in der Datei", "ohne Inhalt",
                                   "nicht lesbar"};
    // `art` indexes both arrays, so artName must follow the order of austausch::Auslassung and
    // have a text for each of its counters. With 25 skipped for one reason, 10 are named above and
    // this line says 15 more; with exactly 10 there is no line.
    for (std::size_t art = 0; art < ergebnis.jeAuslassung.size(); ++art)
        if (!alleZeigen && ergebnis.jeAuslassung[art] > GezeigteJeGrund)
            bericht.zeilen.push_back(inAnfuehrung(quelle) + ": " +
                                     std::to_string(ergebnis.jeAuslassung[art] - GezeigteJeGrund) +
                                     " weitere übersprungen, " + artName[art] +
                                     " (alle nennt --alle).");
    // Unreadable records are counted in the summary too, but also fill `unvollstaendig`, which
    // makes the command line print to standard error and return Fehler although the other entries
    // were imported.
    const std::size_t unlesbar = ergebnis.jeAuslassung[static_cast<std::size_t>(austausch::Auslassung::Unlesbar)];
    if (unlesbar == 1)
        bericht.unvollstaendig =
            inAnfuehrung(quelle) + ": 1 Datensatz ist nicht lesbar und fehlt im Adressbuch.";
    else if (unlesbar > 1)
        bericht.unvollstaendig = inAnfuehrung(quelle) + ": " + std::to_string(unlesbar) +
                                 " Datensätze sind nicht lesbar und fehlen im Adressbuch.";
    return bericht;
}

Bericht exportAufruf(const std::string& ziel, const std::string& datei, bool ueberschreiben,
                     std::chrono::milliseconds geduld) {
    const Format f = format(ziel);
    const std::string vorsatz =
        "Das Adressbuch " + inAnfuehrung(datei) + " kann nicht gelesen werden: ";
    SQLite3Connection db;
    adressbuch::oeffnen(db, datei, vorsatz, geduld);
    // Under any name, link or path: writing over the address book would replace its data with
    // the export.
    struct stat buch {
    }, zielInfo{};
    // stat follows symbolic links, and device plus inode identify a file whatever its path. The
    // check applies even with `ueberschreiben`; a target that cannot be found passes. The mode
    // read here also limits `rechte`: a book with 0600 gives 0600 even when neueDateiRechte()
    // returns 0644.
    if (::stat(datei.c_str(), &buch) != 0)
        throw BefehlsFehler(vorsatz + systemMeldung(errno));
    if (::stat(ziel.c_str(), &zielInfo) == 0 && zielInfo.st_dev == buch.st_dev &&
        zielInfo.st_ino == buch.st_ino)
        throw BefehlsFehler("Das Ziel " + inAnfuehrung(ziel) +
                            " ist das Adressbuch selbst; es braucht eine andere Datei.");
    // The export holds the same personal data: never more open than the address book.
    const mode_t rechte = neueDateiRechte() & buch.st_mode & 0666;
    austausch::Export geschrieben;
    try {
        geschrieben = austausch::exportieren(db, ziel, f, ueberschreiben, rechte);
    } catch (const DatenbankFehler& e) {
        // Only database errors get `vorsatz`, which names the address book as the cause; the
        // handlers below deal with the target.
        throw BefehlsFehler(vorsatz + e.what());
    } catch (const austausch::ZielVorhanden& e) {
        throw BefehlsFehler(zielVorhanden(e));
    } catch (const DateiFehler& e) {
        throw BefehlsFehler(e.what());
    }
    Bericht bericht;
    bericht.zeilen.push_back(inAnfuehrung(datei) + ": " +
                             anzahl(geschrieben.anzahl, "Eintrag", "Einträge") + " nach " +
                             inAnfuehrung(ziel) + " geschrieben.");
    // The export still counts as done, so this is an ordinary line. The command line prints only
    // `zeilen` of an export; text in `unvollstaendig` would not be shown.
    if (geschrieben.ohneUid)
        bericht.zeilen.push_back(inAnfuehrung(datei) +
                                 " ist schreibgeschützt: Einträge, die noch keine UID haben, "
                                 "stehen ohne UID in der Ausgabe.");
    return bericht;
}

}  // namespace befehle
