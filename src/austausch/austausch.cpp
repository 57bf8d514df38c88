#include "austausch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include <sqlite3.h>

#include "anweisungen.h"
#include "csv.h"
#include "nummernstand.h"
#include "sqlite3connection.h"
#include "sqlquery.h"
#include "sqltransaction.h"
#include "systemmeldung.h"
#include "vcard.h"
#include "zeichensatz.h"
#include "zieldatei.h"

namespace austausch {

namespace fs = std::filesystem;

namespace {

std::string klein(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

[[noreturn]] void dateiFehler(const fs::path& datei, const std::string& was, int fehler) {
    throw DateiFehler("„" + datei.string() + "“ " + was + ": " + systemMeldung(fehler));
}

}  // namespace

std::optional<Format> formatAusEndung(const fs::path& datei) {
    const std::string endung = klein(datei.extension().string());
    if (endung == ".vcf" || endung == ".vcard")
        return Format::VCard;
    if (endung == ".csv")
        return Format::Csv;
    return std::nullopt;
}

namespace {

std::string dateiLesen(const fs::path& quelle) {
    const char* const nichtLesbar = "kann nicht gelesen werden";
    // Without O_NONBLOCK a FIFO would block the open until a writer comes.
    const int fd = ::open(quelle.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        dateiFehler(quelle, nichtLesbar, errno);
    struct Schliessen {
        int fd;
        ~Schliessen() { ::close(fd); }
    } schliessen{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        dateiFehler(quelle, nichtLesbar, errno);
    // A device, FIFO or socket has no end to read to.
    if (S_ISDIR(info.st_mode))
        dateiFehler(quelle, nichtLesbar, EISDIR);
    if (!S_ISREG(info.st_mode))
        throw DateiFehler("„" + quelle.string() + "“ " + nichtLesbar + ": keine gewöhnliche Datei");
    std::string text;
    // Files in /proc report size 0 and still have content; they are read to their end too.
    text.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t gelesen = 0;
    for (;;) {
        if (gelesen == text.size())
            text.resize(text.size() * 2);
        const ssize_t n = ::read(fd, text.data() + gelesen, text.size() - gelesen);
        if (n > 0)
            gelesen += static_cast<std::size_t>(n);
        else if (n == 0)
            break;
        else if (errno != EINTR)
            dateiFehler(quelle, nichtLesbar, errno);
    }
    text.resize(gelesen);
    return text;
}

}  // namespace

std::string quelleLesen(const fs::path& quelle) {
    std::string text = dateiLesen(quelle);
    // An empty file is more likely a failed download than an empty address book.
    if (text.empty() || text == "\xEF\xBB\xBF")
        throw LeseFehler(0, "Die Datei ist leer");
    // Some Windows programs write UTF-16 with a byte-order mark.
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
        auto utf8 = nachUtf8(text, "UTF-16");
        if (!utf8)
            throw LeseFehler(0, "Text ist kein gültiges UTF-16");
        text = std::move(*utf8);
    }
    return text;
}

void lesen(std::string_view text, Format format, Leser& leser) {
    if (format == Format::VCard)
        vcardLesen(text, leser);
    else
        csvLesen(text, leser);
}

Gelesen einlesen(const fs::path& quelle, Format format) {
    const std::string text = quelleLesen(quelle);
    Sammler sammler;
    lesen(text, format, sammler);
    return std::move(sammler.gelesen);
}

namespace {

// The key under which equal entries meet: FNV-1a over the five texts, each after its length, so
// no text can run into the next. A hit is only a candidate; the texts are compared after it.
std::uint64_t schluessel(const std::array<std::string_view, 5>& texte) {
    std::uint64_t h = 14695981039346656037ull;
    auto mischen = [&h](unsigned char c) {
        h ^= c;
        h *= 1099511628211ull;
    };
    for (const std::string_view t : texte) {
        for (std::size_t i = 0, n = t.size(); i < sizeof n; ++i)
            mischen(static_cast<unsigned char>(n >> (8 * i)));
        for (const char c : t)
            mischen(static_cast<unsigned char>(c));
    }
    return h;
}

std::array<std::string_view, 5> texte(const Eintrag& e) {
    return {e.vorname, e.nachname, e.wohnort, e.strasse, e.email};
}

// Key and a number (rowid or record index) per row, open addressing: 16 bytes a row, where a
// node-based map of strings took ten times that for a large address book.
class Schluesseltabelle {
  public:
    // zeile: the file's line the row came from, 0 for a row that was there before.
    void eintragen(std::uint64_t k, std::int64_t rowid, std::int32_t zeile) {
        if (2 * (belegt_ + 1) > plaetze_.size())
            wachsen();
        einordnen({static_cast<std::uint32_t>(k >> 32), zeile, rowid});
        ++belegt_;
    }
    // Calls f(rowid, zeile) for every row under k until f returns true. Only half of a row's
    // key is kept: a hit is a candidate, which f confirms.
    template <typename F>
    bool suchen(std::uint64_t k, F f) {
        if (plaetze_.empty())
            return false;
        const auto oben = static_cast<std::uint32_t>(k >> 32);
        for (std::size_t i = platz(oben); plaetze_[i].zeile >= 0; i = (i + 1) & maske())
            if (plaetze_[i].oben == oben && f(plaetze_[i].rowid, plaetze_[i].zeile))
                return true;
        return false;
    }

  private:
    // 16 bytes a row, where a node-based map of strings took ten times that.
    struct Platz {
        std::uint32_t oben = 0;
        std::int32_t zeile = -1;  // -1: free
        std::int64_t rowid = 0;
    };
    std::size_t maske() const { return plaetze_.size() - 1; }
    std::size_t platz(std::uint32_t oben) const {
        return static_cast<std::size_t>((oben * 0x9E3779B97F4A7C15ull) >> (64 - bits_));
    }
    void einordnen(const Platz& p) {
        std::size_t i = platz(p.oben);
        while (plaetze_[i].zeile >= 0)
            i = (i + 1) & maske();
        plaetze_[i] = p;
    }
    void wachsen() {
        std::vector<Platz> alt = std::move(plaetze_);
        bits_ = alt.empty() ? 10 : bits_ + 1;
        plaetze_.assign(std::size_t{1} << bits_, Platz{});
        for (const Platz& p : alt)
            if (p.zeile >= 0)
                einordnen(p);
    }
    std::vector<Platz> plaetze_;
    std::size_t belegt_ = 0;
    int bits_ = 0;
};

// One statement prepared once and run for every record with new values; preparing it anew
// for each took most of an import's time.
class Vorbereitet {
  public:
    Vorbereitet(SQLite3Connection& db, const char* sql) : db_(db) {
        const int rc = sqlite3_prepare_v2(db.handle(), sql, -1, &stmt_, nullptr);
        if (rc != SQLITE_OK)
            db.throwStatementError(rc);
    }
    ~Vorbereitet() { sqlite3_finalize(stmt_); }
    Vorbereitet(const Vorbereitet&) = delete;
    Vorbereitet& operator=(const Vorbereitet&) = delete;

    // The texts stay the caller's until the next zuruecksetzen().
    void binden(int stelle, std::string_view text) {
        const int rc = sqlite3_bind_text(stmt_, stelle, text.data(), static_cast<int>(text.size()),
                                         SQLITE_STATIC);
        if (rc != SQLITE_OK)
            db_.throwStatementError(rc);
    }
    void binden(int stelle, std::int64_t zahl) {
        const int rc = sqlite3_bind_int64(stmt_, stelle, zahl);
        if (rc != SQLITE_OK)
            db_.throwStatementError(rc);
    }
    // Steps once: true on a row.
    bool schritt() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE) {
            sqlite3_reset(stmt_);
            db_.throwStatementError(rc);
        }
        return false;
    }
    void zuruecksetzen() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    std::string_view text(int spalte) const {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, spalte));
        if (!t) {
            if (sqlite3_column_type(stmt_, spalte) != SQLITE_NULL)
                throw std::bad_alloc();
            return {};
        }
        return {t, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, spalte))};
    }
    std::int64_t zahl(int spalte) const { return sqlite3_column_int64(stmt_, spalte); }

  private:
    SQLite3Connection& db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// A whole number without leading zeros, as an INTEGER column would hold it; nothing otherwise.
std::optional<std::int64_t> ganzeZahl(std::string_view s) {
    if (s.empty() || s.size() > 18 ||
        !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t n = 0;
    std::from_chars(s.data(), s.data() + s.size(), n);
    return n;
}

}  // namespace

namespace {

// Our own file's numbers turned out not to be usable as a whole; the import starts again with
// new numbers.
struct NummernBelegt {};

// Takes the records into Namen as the reader hands them over: a record equal to a row already
// there or to an earlier record is skipped, every other one inserted at once. Nothing of the
// file is held but the key of each row and what the report needs.
class Importeur : public Leser {
  public:
    Importeur(SQLite3Connection& db, SQLTransaction& transaktion, const std::string& zeitstempel,
              bool eigeneNummernErlaubt, std::size_t behalten)
        : db_(db),
          transaktion_(transaktion),
          zeitstempel_(zeitstempel),
          eigeneNummernErlaubt_(eigeneNummernErlaubt),
          behalten_(behalten),
          gleich_(db, Anweisungen::GleicherEintrag.sql),
          einfuegen_(db, Anweisungen::Einfuegen.sql) {
        // Only the keys and rowids of the rows already there are kept; a record whose key
        // matches is compared with those rows by rowid, so that a large address book is neither
        // held in memory nor scanned once per record.
        Vorbereitet alle(db, Anweisungen::ZeilenMitRowid.sql);
        while (alle.schritt()) {
            schluessel_.eintragen(
                schluessel({alle.text(2), alle.text(3), alle.text(4), alle.text(5), alle.text(6)}),
                alle.zahl(0), 0);
            if (eigeneNummernErlaubt_)
                if (const auto n = ganzeZahl(alle.text(1)))
                    nummern_.insert(*n);
        }
    }

    void kopf(bool eigeneDatei, const std::string& hinweis) override {
        eigeneDatei_ = eigeneDatei;
        ergebnis.hinweis = hinweis;
        ergebnis.neuNummeriert = eigeneDatei && !eigeneNummernErlaubt_;
    }
    void hinweis(const std::string& h) override {
        ergebnis.hinweis += (ergebnis.hinweis.empty() ? "" : " ") + h;
    }

    void datensatz(const Datensatz& d) override {
        const Eintrag& e = d.eintrag;
        const std::array<std::string_view, 5> t = texte(e);
        const std::uint64_t k = schluessel(t);
        // Equal texts: the row under this key that holds them; its line when it came from the
        // file, so that a repeat within the file names the line of the first.
        std::int32_t* frueher = nullptr;
        std::optional<std::string> nummer;
        schluessel_.suchen(k, [&](std::int64_t rowid, std::int32_t& zeile) {
            gleich_.binden(1, rowid);
            for (int s = 0; s < 5; ++s)
                gleich_.binden(s + 2, t[static_cast<std::size_t>(s)]);
            if (gleich_.schritt()) {
                nummer = gleich_.text(0);
                frueher = &zeile;
            }
            gleich_.zuruecksetzen();
            return frueher != nullptr;
        });
        if (frueher && *frueher > 0) {
            melden({d.zeile, "gleicher Eintrag wie in Zeile " + std::to_string(*frueher), true},
                   Art::InDatei);
            ++ergebnis.doppelt;
            return;
        }
        if (frueher) {
            melden({d.zeile, "gleicher Eintrag schon vorhanden (Nummer " + *nummer + ")", true},
                   Art::Vorhanden);
            ++ergebnis.doppelt;
            *frueher = d.zeile;
            return;
        }

        std::string_view nummerNeu;
        if (eigeneDatei_ && eigeneNummernErlaubt_) {
            // Our own file keeps its numbers only as a whole: all whole numbers, none twice,
            // none in use.
            const auto n = ganzeZahl(e.nummer);
            if (!n || nummern_.count(*n) || !genommen_.insert(*n).second)
                throw NummernBelegt{};
            nummerNeu = e.nummer;
        } else {
            if (naechste_ == 0) {
                // Past every number the file ever gave, not only past the rows there now.
                {
                    SQLQuery query(transaktion_);
                    nummernstandSichern(transaktion_, query);
                }
                Vorbereitet frei(db_, Anweisungen::NaechsteNummerGemerkt.sql);
                frei.schritt();
                naechste_ = frei.zahl(0);
                ergebnis.ersteNummer = std::to_string(naechste_);
            }
            nummerText_ = std::to_string(naechste_++);
            nummerNeu = nummerText_;
        }
        const std::string_view datum = eigeneDatei_ ? std::string_view(e.datum) : zeitstempel_;
        const std::string_view werte[] = {nummerNeu, t[0], t[1], t[2], t[3], t[4], datum};
        for (int s = 0; s < 7; ++s)
            einfuegen_.binden(s + 1, werte[s]);
        einfuegen_.schritt();
        einfuegen_.zuruecksetzen();
        schluessel_.eintragen(k, sqlite3_last_insert_rowid(db_.handle()), d.zeile);
        ++ergebnis.hinzugefuegt;
    }

    void uebersprungen(Uebersprungen u) override {
        const Art art = u.ohneVerlust ? Art::Leer : Art::Unlesbar;
        melden(std::move(u), art);
    }

    ImportErgebnis ergebnis;

  private:
    void melden(Uebersprungen u, Art art) {
        if (++ergebnis.jeArt[static_cast<std::size_t>(art)] <= behalten_)
            ergebnis.uebersprungen.push_back(std::move(u));
    }

    SQLite3Connection& db_;
    SQLTransaction& transaktion_;
    std::string_view zeitstempel_;
    bool eigeneNummernErlaubt_;
    std::size_t behalten_;
    bool eigeneDatei_ = false;
    Vorbereitet gleich_;  // by position: the rowid, then the five texts in table order
    Vorbereitet einfuegen_;
    Schluesseltabelle schluessel_;
    std::unordered_set<std::int64_t> nummern_;
    std::unordered_set<std::int64_t> genommen_;
    std::int64_t naechste_ = 0;
    std::string nummerText_;
};

}  // namespace

ImportErgebnis importieren(SQLite3Connection& db, const std::function<void(Leser&)>& quelle,
                           const std::string& zeitstempel, std::size_t behalten) {
    // Taking the write lock at once keeps another writer from slipping in between the checks and
    // the inserts.
    db.execute("BEGIN IMMEDIATE");
    SQLTransaction transaktion(db);
    try {
        for (const bool eigeneNummern : {true, false}) {
            db.execute("SAVEPOINT eigene_nummern");
            try {
                Importeur importeur(db, transaktion, zeitstempel, eigeneNummern, behalten);
                quelle(importeur);
                db.execute("RELEASE eigene_nummern");
                transaktion.commit();
                return std::move(importeur.ergebnis);
            } catch (const NummernBelegt&) {
                db.execute("ROLLBACK TO eigene_nummern");
                db.execute("RELEASE eigene_nummern");
            }
        }
        throw std::logic_error("Import ohne Ende");  // the second round never throws NummernBelegt
    } catch (...) {
        try {
            transaktion.rollback();
        } catch (...) {
            // The first failure is the one to report; SQLite rolls back on close in any case.
        }
        throw;
    }
}

ImportErgebnis importieren(SQLite3Connection& db, const Gelesen& gelesen,
                           const std::string& zeitstempel) {
    return importieren(
        db,
        [&](Leser& leser) {
            leser.kopf(gelesen.eigeneDatei, gelesen.hinweis);
            // Records and skipped ones in file order, as a reader hands them over.
            auto d = gelesen.datensaetze.begin();
            auto u = gelesen.uebersprungen.begin();
            while (d != gelesen.datensaetze.end() || u != gelesen.uebersprungen.end()) {
                if (u == gelesen.uebersprungen.end() ||
                    (d != gelesen.datensaetze.end() && d->zeile < u->zeile))
                    leser.datensatz(*d++);
                else
                    leser.uebersprungen(*u++);
            }
        },
        zeitstempel);
}

namespace {

// The text of an export on its way to the file: collected in pieces of about a mebibyte and
// written out, so that memory stays flat however large the address book is.
class Ausgabe {
  public:
    Ausgabe(const fs::path& ziel, bool ueberschreiben, mode_t rechte)
        : ziel_(ziel),
          ueberschreiben_(ueberschreiben),
          vorhanden_("Die Datei „" + ziel.string() + "“ gibt es schon; --force überschreibt sie."),
          keineDatei_("Die Datei „" + ziel.string() +
                      "“ ist keine gewöhnliche Datei; --force ersetzt nur gewöhnliche Dateien.") {
        // Checked first as well, so that nothing is written in vain.
        std::error_code ec;
        if (!ueberschreiben && fs::exists(fs::symlink_status(ziel, ec)))
            throw ZielVorhanden(vorhanden_);
        if (!Zieldatei::ersetzbar(ziel))
            throw ZielVorhanden(ueberschreiben ? keineDatei_ : vorhanden_);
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
                throw ZielVorhanden(ueberschreiben_ ? keineDatei_ : vorhanden_);
        } catch (const std::system_error& e) {
            dateiFehler(ziel_, "kann nicht geschrieben werden", e.code().value());
        }
    }

  private:
    static constexpr std::size_t Stueck = 1 << 20;

    void rausschreiben() {
        std::string_view rest = puffer_;
        while (!rest.empty()) {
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
    std::string vorhanden_;
    std::string keineDatei_;
    std::optional<Zieldatei> datei_;
    int fd_ = -1;
    std::string puffer_;
};

}  // namespace

namespace {

// The export's order by number: whole numbers of up to 18 digits first, by value, then the rest.
// Where ID is the rowid that is two walks along the table, which SQLite does without sorting.
constexpr Anweisung AusgabeGanzeZahlen{
    "SELECT * FROM Namen WHERE ID BETWEEN 0 AND 999999999999999999 ORDER BY ID",
    Anweisungen::Spalten};
constexpr Anweisung AusgabeUebrige{
    "SELECT * FROM Namen WHERE ID < 0 OR ID > 999999999999999999 ORDER BY ID",
    Anweisungen::Spalten};

bool idIstRowid(SQLite3Connection& db) {
    // One key column, ID, of type INTEGER, in a table that has a rowid.
    Vorbereitet schluessel(db,
                           "SELECT count(*) = 1 AND sum(name = 'ID' AND upper(type) = 'INTEGER') "
                           "FROM pragma_table_info('Namen') WHERE pk > 0");
    if (!schluessel.schritt() || schluessel.zahl(0) != 1)
        return false;
    sqlite3_stmt* rowid = nullptr;
    const int rc = sqlite3_prepare_v2(db.handle(), "SELECT rowid FROM Namen", -1, &rowid, nullptr);
    sqlite3_finalize(rowid);
    return rc == SQLITE_OK;
}

}  // namespace

std::size_t exportieren(SQLite3Connection& db, const fs::path& ziel, Format format,
                        bool ueberschreiben, mode_t rechte) {
    Ausgabe ausgabe(ziel, ueberschreiben, rechte);
    if (format == Format::Csv)
        csvKopfSchreiben(ausgabe.puffer());
    // One read transaction for all statements: the file as it was at one moment.
    db.execute("BEGIN");
    SQLTransaction transaktion(db);
    SQLQuery query(transaktion);
    std::size_t anzahl = 0;
    std::string_view f[7];
    const bool rowid = idIstRowid(db);
    for (const Anweisung* anweisung :
         {rowid ? &AusgabeGanzeZahlen : &Anweisungen::AusgabeNachNummer, &AusgabeUebrige}) {
        if (anweisung == &AusgabeUebrige && !rowid)
            break;
        query.setSQL(*anweisung);
        for (query.open(); !query.eof(); query.next()) {
            query.fields(f);
            EintragSicht e;
            e.nummer = f[0];
            e.vorname = f[1];
            e.nachname = f[2];
            e.wohnort = f[3];
            e.strasse = f[4];
            e.email = f[5];
            e.datum = f[6];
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
    return anzahl;
}

std::vector<Eintrag> alleEintraege(SQLite3Connection& db) {
    SQLTransaction transaktion(db);
    SQLQuery query(transaktion);
    std::vector<Eintrag> eintraege;
    query.setSQL(Anweisungen::AusgabeNachNummer);
    for (query.open(); !query.eof(); query.next()) {
        Eintrag e;
        std::string* felder[] = {&e.nummer,  &e.vorname, &e.nachname, &e.wohnort,
                                 &e.strasse, &e.email,   &e.datum};
        for (int i = 0; i < 7; ++i)
            *felder[i] = query.field(i);
        eintraege.push_back(std::move(e));
    }
    transaktion.commit();
    return eintraege;
}

void dateiSchreiben(const fs::path& ziel, std::string_view inhalt, bool ueberschreiben) {
    Ausgabe ausgabe(ziel, ueberschreiben, neueDateiRechte());
    ausgabe.puffer() = inhalt;
    ausgabe.abschliessen();
}

std::string zeitstempelJetzt() {
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm lokal{};
    localtime_r(&t, &lokal);
    char text[32];
    std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &lokal);
    return text;
}

}  // namespace austausch
