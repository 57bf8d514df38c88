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

Gelesen einlesen(const fs::path& quelle, Format format) {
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
    return format == Format::VCard ? vcardLesen(text) : csvLesen(text);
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
    void eintragen(std::uint64_t k, std::int64_t wert) {
        if (2 * (belegt_ + 1) > plaetze_.size())
            wachsen();
        std::size_t i = k & (plaetze_.size() - 1);
        while (plaetze_[i].belegt)
            i = (i + 1) & (plaetze_.size() - 1);
        plaetze_[i] = {k, wert, true};
        ++belegt_;
    }
    // Calls f(wert) for every row under k until f returns true.
    template <typename F>
    bool suchen(std::uint64_t k, F f) const {
        if (plaetze_.empty())
            return false;
        for (std::size_t i = k & (plaetze_.size() - 1); plaetze_[i].belegt;
             i = (i + 1) & (plaetze_.size() - 1))
            if (plaetze_[i].schluessel == k && f(plaetze_[i].wert))
                return true;
        return false;
    }

  private:
    struct Platz {
        std::uint64_t schluessel = 0;
        std::int64_t wert = 0;
        bool belegt = false;
    };
    void wachsen() {
        std::vector<Platz> alt = std::move(plaetze_);
        plaetze_.assign(alt.empty() ? 1024 : alt.size() * 2, Platz{});
        belegt_ = 0;
        for (const Platz& p : alt)
            if (p.belegt)
                eintragen(p.schluessel, p.wert);
    }
    std::vector<Platz> plaetze_;
    std::size_t belegt_ = 0;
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

ImportErgebnis importieren(SQLite3Connection& db, const Gelesen& gelesen,
                           const std::string& zeitstempel) {
    ImportErgebnis ergebnis;
    ergebnis.hinweis = gelesen.hinweis;
    std::vector<Uebersprungen> uebersprungen = gelesen.uebersprungen;

    // Taking the write lock at once keeps another writer from slipping in between the checks and
    // the inserts.
    db.execute("BEGIN IMMEDIATE");
    SQLTransaction transaktion(db);
    try {
        // Only the keys and rowids of the rows already there are kept; a record whose key
        // matches is compared with those rows by rowid, so that a large address book is neither
        // held in memory nor scanned once per record.
        Schluesseltabelle vorhanden;
        std::unordered_set<std::int64_t> nummern;
        {
            Vorbereitet alle(db, Anweisungen::ZeilenMitRowid.sql);
            while (alle.schritt()) {
                vorhanden.eintragen(schluessel({alle.text(2), alle.text(3), alle.text(4),
                                                alle.text(5), alle.text(6)}),
                                    alle.zahl(0));
                if (gelesen.eigeneDatei)
                    if (const auto n = ganzeZahl(alle.text(1)))
                        nummern.insert(*n);
            }
        }

        Vorbereitet gleich(db, Anweisungen::GleicherEintrag.sql);
        // Its values by position: the rowid, then the five texts in table order.
        std::vector<const Datensatz*> neu;
        Schluesseltabelle inDatei;  // key -> index into gelesen.datensaetze
        const auto& saetze = gelesen.datensaetze;
        for (std::size_t i = 0; i < saetze.size(); ++i) {
            const Datensatz& d = saetze[i];
            const auto t = texte(d.eintrag);
            const std::uint64_t k = schluessel(t);
            std::int64_t frueher = -1;
            inDatei.suchen(k, [&](std::int64_t j) {
                if (!saetze[static_cast<std::size_t>(j)].eintrag.gleicherInhalt(d.eintrag))
                    return false;
                frueher = j;
                return true;
            });
            if (frueher >= 0) {
                uebersprungen.push_back(
                    {d.zeile,
                     "gleicher Eintrag wie in Zeile " +
                         std::to_string(saetze[static_cast<std::size_t>(frueher)].zeile),
                     true});
                ++ergebnis.doppelt;
                continue;
            }
            inDatei.eintragen(k, static_cast<std::int64_t>(i));
            std::optional<std::string> nummer;
            vorhanden.suchen(k, [&](std::int64_t rowid) {
                gleich.binden(1, rowid);
                for (int s = 0; s < 5; ++s)
                    gleich.binden(s + 2, t[static_cast<std::size_t>(s)]);
                if (gleich.schritt())
                    nummer = gleich.text(0);
                gleich.zuruecksetzen();
                return nummer.has_value();
            });
            if (nummer) {
                uebersprungen.push_back(
                    {d.zeile, "gleicher Eintrag schon vorhanden (Nummer " + *nummer + ")", true});
                ++ergebnis.doppelt;
                continue;
            }
            neu.push_back(&d);
        }

        // Our own file keeps its numbers only as a whole: all whole numbers, none twice, none in
        // use.
        bool eigeneNummern = gelesen.eigeneDatei;
        std::unordered_set<std::int64_t> genommen;
        for (const Datensatz* d : neu) {
            if (!eigeneNummern)
                break;
            const auto n = ganzeZahl(d->eintrag.nummer);
            eigeneNummern = n && !nummern.count(*n) && genommen.insert(*n).second;
        }
        long long naechste = 0;
        if (!eigeneNummern && !neu.empty()) {
            // Past every number the file ever gave, not only past the rows there now.
            {
                SQLQuery query(transaktion);
                nummernstandSichern(transaktion, query);
            }
            Vorbereitet frei(db, Anweisungen::NaechsteNummerGemerkt.sql);
            frei.schritt();
            naechste = frei.zahl(0);
            ergebnis.neuNummeriert = gelesen.eigeneDatei;
            ergebnis.ersteNummer = std::to_string(naechste);
        }

        Vorbereitet einfuegen(db, Anweisungen::Einfuegen.sql);
        std::string nummer;
        for (const Datensatz* d : neu) {
            const Eintrag& e = d->eintrag;
            nummer = eigeneNummern ? e.nummer : std::to_string(naechste++);
            const std::string& datum = gelesen.eigeneDatei ? e.datum : zeitstempel;
            const std::string_view werte[] = {nummer,    e.vorname, e.nachname, e.wohnort,
                                              e.strasse, e.email,   datum};
            for (int s = 0; s < 7; ++s)
                einfuegen.binden(s + 1, werte[s]);
            einfuegen.schritt();
            einfuegen.zuruecksetzen();
            ++ergebnis.hinzugefuegt;
        }
        transaktion.commit();
    } catch (...) {
        try {
            transaktion.rollback();
        } catch (...) {
            // The first failure is the one to report; SQLite rolls back on close in any case.
        }
        throw;
    }

    std::stable_sort(
        uebersprungen.begin(), uebersprungen.end(),
        [](const Uebersprungen& a, const Uebersprungen& b) { return a.zeile < b.zeile; });
    ergebnis.uebersprungen = std::move(uebersprungen);
    return ergebnis;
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

std::size_t exportieren(SQLite3Connection& db, const fs::path& ziel, Format format,
                        bool ueberschreiben, mode_t rechte) {
    Ausgabe ausgabe(ziel, ueberschreiben, rechte);
    if (format == Format::Csv)
        csvKopfSchreiben(ausgabe.puffer());
    SQLTransaction transaktion(db);
    SQLQuery query(transaktion);
    std::size_t anzahl = 0;
    Eintrag e;
    std::string* felder[] = {&e.nummer,  &e.vorname, &e.nachname, &e.wohnort,
                             &e.strasse, &e.email,   &e.datum};
    query.setSQL(Anweisungen::AusgabeNachNummer);
    for (query.open(); !query.eof(); query.next()) {
        for (int i = 0; i < 7; ++i)
            felder[i]->assign(query.field(i));
        if (format == Format::Csv)
            csvEintragSchreiben(ausgabe.puffer(), e);
        else
            vcardEintragSchreiben(ausgabe.puffer(), e);
        ausgabe.leeren();
        ++anzahl;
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
