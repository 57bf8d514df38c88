#include "adressbuch.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "befehlsfehler.h"
#include "datenbankfehler.h"
#include "sqlite3connection.h"
#include "sqlquery.h"
#include "sqltransaction.h"
#include "systemmeldung.h"
#include "texthilfen.h"
#include "zieldatei.h"

namespace befehle::adressbuch {
namespace {

namespace fs = std::filesystem;

using text::inAnfuehrung;

bool gibtEs(const std::string& datei) {
    std::error_code fehler;
    return fs::exists(fs::symlink_status(datei, fehler));
}

}  // namespace

void oeffnen(SQLite3Connection& db, const std::string& datei, const std::string& vorsatz,
             std::chrono::milliseconds geduld) {
    db.setDatabaseName(sqliteName(datei));
    db.setCreateMissing(false);
    db.setBusyTimeout(geduld);
    try {
        db.connect();
    } catch (const DatenbankFehler& f) {
        throw BefehlsFehler(vorsatz + f.what());
    }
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
            SQLite3Connection db;
            oeffnen(db, ziel.arbeitsname(), vorsatz, SQLite3Connection::Wartezeit);
            try {
                db.execute(Schema);
            } catch (const DatenbankFehler& f) {
                throw BefehlsFehler(vorsatz + f.what());
            }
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
    SQLite3Connection db;
    oeffnen(db, datei, vorsatz, Geduld);
    try {
        // Whatever is still open when it goes out of scope is rolled back.
        SQLTransaction transaktion(db);
        transaktion.startWriting();
        bool leer = false;
        {
            SQLQuery tabellen(transaktion);
            tabellen.setSQL(Anweisung{Anweisungen::TabellenZahl, 1});
            tabellen.open();
            leer = !tabellen.eof() && tabellen.field(0) == "0";
        }
        if (!leer) {
            transaktion.rollback();
            return false;
        }
        db.execute(Schema);
        transaktion.commit();
        return true;
    } catch (const DatenbankFehler& f) {
        throw BefehlsFehler(vorsatz + f.what());
    }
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
    SQLite3Connection von;
    oeffnen(von, quelle, vonQuelle, geduld);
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

    try {
        // The copy holds the same personal data: never more open than the address book.
        Zieldatei datei(ziel, quellInfo.st_mode & 0666 & neueDateiRechte());
        {
            SQLite3Connection nach;
            oeffnen(nach, datei.arbeitsname(), nachZiel, geduld);
            try {
                von.backupTo(nach);
            } catch (const DatenbankFehler& f) {
                // A lock, or pages that are no database, are the address book's side.
                const bool lesefehler = f.gesperrt() || f.keineDatenbank();
                throw BefehlsFehler((lesefehler ? vonQuelle : nachZiel) + f.what());
            }
        }
        if (!datei.veroeffentlichen(ueberschreiben))
            throw BefehlsFehler(ueberschreiben ? keineDatei : zielVorhanden);
    } catch (const std::system_error& e) {
        throw BefehlsFehler(nachZiel + systemMeldung(e.code().value()));
    }
}

}  // namespace befehle::adressbuch
