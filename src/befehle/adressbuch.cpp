#include "adressbuch.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "befehlsfehler.h"
#include "systemmeldung.h"
#include "texthilfen.h"
#include "zieldatei.h"

namespace adressbuch {
namespace {

namespace fs = std::filesystem;

struct Schliessen {
    void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
using Verbindung = std::unique_ptr<sqlite3, Schliessen>;

using text::inAnfuehrung;

// Opens `datei`; never creates it unless `anlegen`. Throws with `vorsatz` and SQLite's message.
Verbindung oeffnen(const std::string& datei, int flags, const std::string& vorsatz) {
    sqlite3* roh = nullptr;
    const int rc = sqlite3_open_v2(sqliteName(datei).c_str(), &roh, flags, nullptr);
    Verbindung db(roh);
    if (rc != SQLITE_OK)
        throw BefehlsFehler(vorsatz + (roh ? sqlite3_errmsg(roh) : sqlite3_errstr(rc)));
    return db;
}

bool gibtEs(const std::string& datei) {
    std::error_code fehler;
    return fs::exists(fs::symlink_status(datei, fehler));
}

}  // namespace

std::string sqliteName(const std::string& datei) {
    if (datei.starts_with('/') || datei.starts_with("./"))
        return datei;
    return "./" + datei;
}

void anlegen(const std::string& datei) {
    const std::string vorsatz =
        "Das Adressbuch " + inAnfuehrung(datei) + " kann nicht angelegt werden: ";
    const std::string vorhanden =
        "Die Datei " + inAnfuehrung(datei) + " gibt es schon; --new legt nur neue Adressbücher an.";
    if (gibtEs(datei))
        throw BefehlsFehler(vorhanden);
    try {
        Zieldatei ziel(datei, neueDateiRechte());
        {
            Verbindung db = oeffnen(ziel.arbeitsname(), SQLITE_OPEN_READWRITE, vorsatz);
            if (sqlite3_exec(db.get(), Schema, nullptr, nullptr, nullptr) != SQLITE_OK)
                throw BefehlsFehler(vorsatz + sqlite3_errmsg(db.get()));
            // Closed before the rename, so the file under the new name is complete.
        }
        if (!ziel.veroeffentlichen(false))
            throw BefehlsFehler(vorhanden);
    } catch (const std::system_error& e) {
        throw BefehlsFehler(vorsatz + systemMeldung(e.code().value()));
    }
}

bool bereitstellen(const std::string& datei) {
    if (!gibtEs(datei)) {
        try {
            anlegen(datei);
            return true;
        } catch (const BefehlsFehler&) {
            // Another start created it meanwhile; it is taken as it is now.
            if (!gibtEs(datei))
                throw;
        }
    }
    struct stat info {};
    if (::stat(datei.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != 0)
        return false;
    // An empty file is what a failed start of an older version, or SQLite, leaves behind. The
    // table goes into the file itself, under SQLite's write lock, and only while it still holds
    // no table: whatever another program wrote into it meanwhile stays untouched (text fails
    // here as no database).
    const std::string vorsatz =
        "Das Adressbuch " + inAnfuehrung(datei) + " kann nicht angelegt werden: ";
    Verbindung db = oeffnen(datei, SQLITE_OPEN_READWRITE, vorsatz);
    sqlite3_busy_timeout(db.get(), static_cast<int>(Geduld.count()));
    const auto ausfuehren = [&](const char* sql) {
        if (sqlite3_exec(db.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw BefehlsFehler(vorsatz + sqlite3_errmsg(db.get()));
    };
    ausfuehren(Anweisungen::SchreibendBeginnen);
    sqlite3_stmt* tabellen = nullptr;
    if (sqlite3_prepare_v2(db.get(), Anweisungen::TabellenZahl, -1, &tabellen,
                           nullptr) != SQLITE_OK)
        throw BefehlsFehler(vorsatz + sqlite3_errmsg(db.get()));
    const bool leer =
        sqlite3_step(tabellen) == SQLITE_ROW && sqlite3_column_int64(tabellen, 0) == 0;
    sqlite3_finalize(tabellen);
    if (!leer) {
        ausfuehren(Anweisungen::Zuruecknehmen);
        return false;
    }
    ausfuehren(Schema);
    ausfuehren(Anweisungen::Festschreiben);
    return true;
}

void sichern(const std::string& quelle, const std::string& ziel, bool ueberschreiben,
             std::chrono::milliseconds geduld) {
    const std::string vonQuelle =
        "Das Adressbuch " + inAnfuehrung(quelle) + " kann nicht gesichert werden: ";
    const std::string nachZiel =
        "Die Sicherung " + inAnfuehrung(ziel) + " kann nicht geschrieben werden: ";
    const std::string zielVorhanden =
        "Die Sicherung " + inAnfuehrung(ziel) + " gibt es schon; --force überschreibt sie.";

    // Read-write, so that SQLite can roll back what a crashed writer left in a journal
    // before the copy reads the pages; but never created.
    Verbindung von = oeffnen(quelle, SQLITE_OPEN_READWRITE, vonQuelle);
    struct stat quellInfo {};
    if (::stat(quelle.c_str(), &quellInfo) != 0)
        throw BefehlsFehler(vonQuelle + systemMeldung(errno));

    struct stat zielInfo {};
    if (::stat(ziel.c_str(), &zielInfo) == 0) {
        // Renaming the copy over the open file would cut the window off from its own data.
        if (zielInfo.st_dev == quellInfo.st_dev && zielInfo.st_ino == quellInfo.st_ino)
            throw BefehlsFehler("Die Sicherung " + inAnfuehrung(ziel) +
                                " ist das Adressbuch selbst; sie braucht eine andere Datei.");
        if (!ueberschreiben)
            throw BefehlsFehler(zielVorhanden);
    }
    const std::string keineDatei =
        "Die Sicherung " + inAnfuehrung(ziel) +
        " ist keine gewöhnliche Datei; --force ersetzt nur gewöhnliche Dateien.";
    if (!Zieldatei::ersetzbar(ziel))
        throw BefehlsFehler(ueberschreiben ? keineDatei : zielVorhanden);

    const auto wartezeit = static_cast<int>(geduld.count());
    sqlite3_busy_timeout(von.get(), wartezeit);
    try {
        // The copy holds the same personal data: never more open than the address book.
        Zieldatei datei(ziel, quellInfo.st_mode & 0666 & neueDateiRechte());
        {
            Verbindung nach = oeffnen(datei.arbeitsname(), SQLITE_OPEN_READWRITE, nachZiel);
            sqlite3_busy_timeout(nach.get(), wartezeit);
            sqlite3_backup* kopie = sqlite3_backup_init(nach.get(), "main", von.get(), "main");
            if (!kopie)
                throw BefehlsFehler(nachZiel + sqlite3_errmsg(nach.get()));
            // All pages in one step: one read transaction, so a writer committing meanwhile
            // cannot mix old and new pages. The busy timeout covers a writer's commit.
            const int schritt = sqlite3_backup_step(kopie, -1);
            const int ende = sqlite3_backup_finish(kopie);
            if (schritt != SQLITE_DONE) {
                // finish leaves the message on the copy's connection; a lock, or pages that
                // are no database, are the address book's side.
                const int art = schritt & 0xff;
                const bool lesefehler = art == SQLITE_BUSY || art == SQLITE_LOCKED ||
                                        art == SQLITE_NOTADB || art == SQLITE_CORRUPT;
                throw BefehlsFehler((lesefehler ? vonQuelle : nachZiel) +
                                    sqlite3_errmsg(nach.get()));
            }
            if (ende != SQLITE_OK)
                throw BefehlsFehler(nachZiel + sqlite3_errmsg(nach.get()));
        }
        if (!datei.veroeffentlichen(ueberschreiben))
            throw BefehlsFehler(ueberschreiben ? keineDatei : zielVorhanden);
    } catch (const std::system_error& e) {
        throw BefehlsFehler(nachZiel + systemMeldung(e.code().value()));
    }
}

}  // namespace adressbuch
