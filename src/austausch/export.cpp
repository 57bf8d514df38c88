#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "anweisungen.h"
#include "austausch.h"
#include "csv.h"
#include "datenbankfehler.h"
#include "eigenetabellen.h"
#include "sqlquery.h"
#include "sqltransaction.h"
#include "texthilfen.h"
#include "vcard.h"
#include "vorbereitet.h"
#include "zieldatei.h"

namespace austausch {

namespace fs = std::filesystem;

ZielVorhanden::ZielVorhanden(const fs::path& ziel, bool keineDatei)
    : DateiFehler("Die Datei " + text::inAnfuehrung(ziel.string()) +
                  (keineDatei ? " ist keine gewöhnliche Datei." : " gibt es schon.")),
      ziel_(ziel),
      keineDatei_(keineDatei) {}

namespace {

// The text of an export on its way to the file: collected in pieces of about a mebibyte and
// written out, so that memory stays flat however large the address book is.
class Ausgabe {
  public:
    Ausgabe(const fs::path& ziel, bool ueberschreiben, mode_t rechte)
        : ziel_(ziel), ueberschreiben_(ueberschreiben) {
        // Checked first as well, so that nothing is written in vain.
        std::error_code ec;
        if (!ueberschreiben && fs::exists(fs::symlink_status(ziel, ec)))
            throw ZielVorhanden(ziel, false);
        if (!Zieldatei::ersetzbar(ziel))
            throw ZielVorhanden(ziel, ueberschreiben);
        try {
            datei_.emplace(ziel, rechte);
        } catch (const std::system_error& e) {
            dateiFehler(ziel_, "kann nicht geschrieben werden", e.code().value());
        }
        fd_ = ::open(datei_->arbeitsname().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd_ < 0)
            dateiFehler(ziel, "kann nicht geschrieben werden", errno);
        puffer_.reserve(Stueck + Stueck / 4);
    }
    ~Ausgabe() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Ausgabe(const Ausgabe&) = delete;
    Ausgabe& operator=(const Ausgabe&) = delete;

    // Where the next text goes; leeren() after each record.
    std::string& puffer() { return puffer_; }
    void leeren() {
        if (puffer_.size() >= Stueck)
            rausschreiben();
    }

    // Writes what is left, syncs and gives the file its name.
    void abschliessen() {
        rausschreiben();
        // A full disk may only show at fsync or close.
        int fehler = ::fsync(fd_) != 0 ? errno : 0;
        if (::close(fd_) != 0 && fehler == 0)
            fehler = errno;
        fd_ = -1;
        if (fehler != 0)
            dateiFehler(ziel_, "kann nicht geschrieben werden", fehler);
        try {
            if (!datei_->veroeffentlichen(ueberschreiben_))
                throw ZielVorhanden(ziel_, ueberschreiben_);
        } catch (const std::system_error& e) {
            dateiFehler(ziel_, "kann nicht geschrieben werden", e.code().value());
        }
    }

  private:
    static constexpr std::size_t Stueck = 1 << 20;

    void rausschreiben() {
        std::string_view rest = puffer_;
        while (!rest.empty()) {
            // write() may take only part of the text, and a signal may interrupt it before it
            // takes any; the loop goes on with what is left in both cases.
            const ssize_t n = ::write(fd_, rest.data(), rest.size());
            if (n >= 0)
                rest.remove_prefix(static_cast<std::size_t>(n));
            else if (errno != EINTR)
                dateiFehler(ziel_, "kann nicht geschrieben werden", errno);
        }
        puffer_.clear();
    }

    fs::path ziel_;
    bool ueberschreiben_;
    std::optional<Zieldatei> datei_;
    int fd_ = -1;
    std::string puffer_;
};

bool kontaktdatenVorhanden(SQLite3Connection& db) {
    Vorbereitet frage(db, Anweisungen::KontaktdatenVorhanden.sql);
    return frage.schritt() && frage.zahl(0) == 1;
}

// True only if the first statement yields 1 and the second one compiles; exportieren then reads
// whole numbers and the remaining rows separately, otherwise everything with one statement.
bool idIstRowid(SQLite3Connection& db) {
    Vorbereitet schluessel(db, Anweisungen::IdSchluessel);
    if (!schluessel.schritt() || schluessel.zahl(0) != 1)
        return false;
    return db.statementCompiles(Anweisungen::MitRowid);
}

}  // namespace

Export exportieren(SQLite3Connection& db, const fs::path& ziel, Format format,
                   bool ueberschreiben, mode_t rechte) {
    Ausgabe ausgabe(ziel, ueberschreiben, rechte);
    if (format == Format::Csv)
        csvKopfSchreiben(ausgabe.puffer());
    // A UID once written out must stay the entry's: the tables that hold it first. A file
    // that cannot be written is still exported, with the UIDs it has.
    Export ergebnis;
    try {
        eigeneTabellenSichern(db);
    } catch (const DatenbankFehler& e) {
        if (!e.nurLesbar())
            throw;
        ergebnis.ohneUid = true;
    }
    // One read transaction for all statements: the file as it was at one moment.
    SQLTransaction transaktion(db);
    transaktion.startIfNeeded();
    SQLQuery query(transaktion);
    std::size_t& anzahl = ergebnis.anzahl;
    EintragSicht e;
    const bool rowid = idIstRowid(db);
    const bool mit = kontaktdatenVorhanden(db);
    const Anweisung& nachNummer =
        mit ? Anweisungen::KontakteNachNummer : Anweisungen::AusgabeNachNummer;
    const Anweisung& ganzeZahlen =
        mit ? Anweisungen::KontakteGanzeZahlen : Anweisungen::AusgabeGanzeZahlen;
    const Anweisung& uebrige = mit ? Anweisungen::KontakteUebrige : Anweisungen::AusgabeUebrige;
    for (const Anweisung* anweisung : {rowid ? &ganzeZahlen : &nachNummer, &uebrige}) {
        if (anweisung == &uebrige && !rowid)
            break;
        query.setSQL(*anweisung);
        for (query.open(); !query.eof(); query.next()) {
            query.fields(e);
            if (mit) {
                e.uid = query.field(Anweisungen::Spalten);
                e.eigenschaften = query.field(Anweisungen::Spalten + 1);
                ergebnis.ohneUid = ergebnis.ohneUid || e.uid.empty();
            }
            if (format == Format::Csv)
                csvEintragSchreiben(ausgabe.puffer(), e);
            else
                vcardEintragSchreiben(ausgabe.puffer(), e);
            ausgabe.leeren();
            ++anzahl;
        }
    }
    transaktion.commit();
    ausgabe.abschliessen();
    ergebnis.ohneUid = ergebnis.ohneUid && anzahl > 0;
    return ergebnis;
}

std::vector<Eintrag> alleEintraege(SQLite3Connection& db) {
    SQLTransaction transaktion(db);
    SQLQuery query(transaktion);
    std::vector<Eintrag> eintraege;
    query.setSQL(Anweisungen::AusgabeNachNummer);
    for (query.open(); !query.eof(); query.next()) {
        Eintrag e;
        for (Spalte s : AlleSpalten)
            e[s] = query.field(static_cast<int>(s));
        eintraege.push_back(std::move(e));
    }
    transaktion.commit();
    return eintraege;
}

void dateiSchreiben(const fs::path& ziel, std::string_view inhalt, bool ueberschreiben) {
    // The text goes into the buffer as a whole, without leeren(); an empty one gives an empty
    // file.
    Ausgabe ausgabe(ziel, ueberschreiben, neueDateiRechte());
    ausgabe.puffer() = inhalt;
    ausgabe.abschliessen();
}

}  // namespace austausch
