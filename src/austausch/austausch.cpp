#include "austausch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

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

// The key under which equal entries meet: the five texts with their lengths, so no text can run
// into the next.
std::size_t schluessel(const Eintrag& e) {
    std::string k;
    for (const std::string* s : {&e.vorname, &e.nachname, &e.wohnort, &e.strasse, &e.email}) {
        k += std::to_string(s->size());
        k += ':';
        k += *s;
    }
    return std::hash<std::string>{}(k);
}

// A whole number without leading zeros, as an INTEGER column would hold it; nothing otherwise.
std::optional<std::string> ganzeZahl(std::string_view s) {
    if (s.empty() || s.size() > 18 ||
        !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const auto erste = s.find_first_not_of('0');
    return erste == std::string_view::npos ? std::string("0") : std::string(s.substr(erste));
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
    SQLQuery query(transaktion);
    try {
        // Only the keys and rowids of the rows already there are kept; a record whose key
        // matches is compared with those rows by rowid, so that a large address book is neither
        // held in memory nor scanned once per record.
        std::unordered_multimap<std::size_t, std::string> vorhanden;
        std::unordered_set<std::string> nummern;
        query.setSQL(Anweisungen::ZeilenMitRowid);
        for (query.open(); !query.eof(); query.next()) {
            const Eintrag e{std::string(query.field(1)),
                            std::string(query.field(2)),
                            std::string(query.field(3)),
                            std::string(query.field(4)),
                            std::string(query.field(5)),
                            std::string(query.field(6)),
                            {}};
            vorhanden.emplace(schluessel(e), query.field(0));
            if (gelesen.eigeneDatei)
                nummern.insert(ganzeZahl(e.nummer).value_or(e.nummer));
        }
        query.close();

        std::vector<const Datensatz*> neu;
        std::unordered_map<std::size_t, std::vector<const Datensatz*>> inDatei;
        for (const Datensatz& d : gelesen.datensaetze) {
            const std::size_t k = schluessel(d.eintrag);
            auto& gleiche = inDatei[k];
            const auto frueher = std::find_if(gleiche.begin(), gleiche.end(), [&](const auto* g) {
                return g->eintrag.gleicherInhalt(d.eintrag);
            });
            if (frueher != gleiche.end()) {
                uebersprungen.push_back(
                    {d.zeile, "gleicher Eintrag wie in Zeile " + std::to_string((*frueher)->zeile),
                     true});
                ++ergebnis.doppelt;
                continue;
            }
            gleiche.push_back(&d);
            std::optional<std::string> nummer;
            const auto [von, bis] = vorhanden.equal_range(k);
            for (auto it = von; it != bis && !nummer; ++it) {
                const Eintrag& e = d.eintrag;
                query.setSQL(Anweisungen::GleicherEintrag,
                             {{Anweisungen::Rowid, it->second},
                              {parameter(Spalte::Vorname), e.vorname},
                              {parameter(Spalte::Nachname), e.nachname},
                              {parameter(Spalte::Wohnort), e.wohnort},
                              {parameter(Spalte::Strasse), e.strasse},
                              {parameter(Spalte::EMail), e.email}});
                query.open();
                if (!query.eof())
                    nummer = query.field(0);
                query.close();
            }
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
        std::unordered_set<std::string> genommen;
        for (const Datensatz* d : neu) {
            if (!eigeneNummern)
                break;
            const auto n = ganzeZahl(d->eintrag.nummer);
            eigeneNummern = n && !nummern.count(*n) && genommen.insert(*n).second;
        }
        long long naechste = 0;
        if (!eigeneNummern && !neu.empty()) {
            // Past every number the file ever gave, not only past the rows there now.
            nummernstandSichern(transaktion, query);
            query.setSQL(Anweisungen::NaechsteNummerGemerkt);
            query.open();
            naechste = std::stoll(std::string(query.field(0)));
            query.close();
            ergebnis.neuNummeriert = gelesen.eigeneDatei;
            ergebnis.ersteNummer = std::to_string(naechste);
        }

        for (const Datensatz* d : neu) {
            const Eintrag& e = d->eintrag;
            const std::string nummer = eigeneNummern ? e.nummer : std::to_string(naechste++);
            const std::string& datum = gelesen.eigeneDatei ? e.datum : zeitstempel;
            query.setSQL(Anweisungen::Einfuegen, {{parameter(Spalte::ID), nummer},
                                                  {parameter(Spalte::Vorname), e.vorname},
                                                  {parameter(Spalte::Nachname), e.nachname},
                                                  {parameter(Spalte::Wohnort), e.wohnort},
                                                  {parameter(Spalte::Strasse), e.strasse},
                                                  {parameter(Spalte::EMail), e.email},
                                                  {parameter(Spalte::Datum), datum}});
            query.execSQL();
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
