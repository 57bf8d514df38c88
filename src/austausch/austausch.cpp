#include "austausch.h"

#include <fcntl.h>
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
#include "sqlite3connection.h"
#include "sqlquery.h"
#include "sqltransaction.h"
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

std::string systemMeldung(int fehler) {
    return std::strerror(fehler);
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

Gelesen einlesen(const fs::path& quelle, Format format) {
    std::error_code ec;
    if (fs::is_directory(quelle, ec))
        dateiFehler(quelle, "kann nicht gelesen werden", EISDIR);
    std::ifstream ein(quelle, std::ios::binary);
    if (!ein)
        dateiFehler(quelle, "kann nicht gelesen werden", errno);
    std::ostringstream inhalt;
    inhalt << ein.rdbuf();
    if (ein.bad())
        dateiFehler(quelle, "kann nicht gelesen werden", errno);
    std::string text = std::move(inhalt).str();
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
            query.setSQL(Anweisungen::NaechsteNummer);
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
    const std::string vorhanden =
        "Die Datei „" + ziel.string() + "“ gibt es schon; --force überschreibt sie.";
    // Checked first as well, so that nothing is written in vain.
    std::error_code ec;
    if (!ueberschreiben && fs::exists(fs::symlink_status(ziel, ec)))
        throw ZielVorhanden(vorhanden);
    try {
        Zieldatei datei(ziel, neueDateiRechte());
        const int fd = ::open(datei.arbeitsname().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0)
            dateiFehler(ziel, "kann nicht geschrieben werden", errno);
        std::string_view rest = inhalt;
        int fehler = 0;
        while (!rest.empty() && fehler == 0) {
            const ssize_t n = ::write(fd, rest.data(), rest.size());
            if (n >= 0)
                rest.remove_prefix(static_cast<std::size_t>(n));
            else if (errno != EINTR)
                fehler = errno;
        }
        // A full disk may only show at fsync or close.
        if (fehler == 0 && ::fsync(fd) != 0)
            fehler = errno;
        if (::close(fd) != 0 && fehler == 0)
            fehler = errno;
        if (fehler != 0)
            dateiFehler(ziel, "kann nicht geschrieben werden", fehler);
        if (!datei.veroeffentlichen(ueberschreiben))
            throw ZielVorhanden(vorhanden);
    } catch (const std::system_error& e) {
        dateiFehler(ziel, "kann nicht geschrieben werden", e.code().value());
    }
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
