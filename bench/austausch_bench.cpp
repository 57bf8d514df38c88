// Import and export of the real program against the floor (bench/boden.c): CPU time of each
// child process, medians of alternating runs, and peak resident memory.
//
//   adressen-austausch-bench [--million] [--laeufe N]
//
// For 100k (and with --million 1M) generated contacts: CSV and vCard export; import of our own
// CSV, our own vCard and a phone's vCard into an empty book and into one that already holds the
// same contacts. Prints program ÷ floor for each, and the program's peak memory above its own
// start (`adressen --version`).

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "generator.h"
#include "testhilfen.h"

namespace fs = std::filesystem;

namespace {

struct Lauf {
    double cpu = 0;   // user + system seconds
    long rssKiB = 0;  // peak resident set
};

Lauf starten(const std::vector<std::string>& argumente) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        std::vector<char*> argv;
        for (const std::string& a : argumente)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage r{};
    ::wait4(pid, &status, 0, &r);
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 1)) {
        std::fprintf(stderr, "%s endete mit %d\n", argumente[1].c_str(), status);
        std::exit(1);
    }
    return {static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
                static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) * 1e-6,
            r.ru_maxrss};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string lesen(const fs::path& p) {
    std::ifstream ein(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(ein), {}};
}

// A phone's export of the same contacts: two TEL, ORG, a folded NOTE, BDAY, UID and the
// address in an item group.
void telefonKarten(const fs::path& ziel, std::size_t anzahl) {
    std::ofstream aus(ziel, std::ios::binary);
    generator::Adressgenerator gen;
    for (std::size_t i = 0; i < anzahl; ++i) {
        const auto z = gen.naechste();
        const std::string& wohnort = z[Spalte::Wohnort];
        aus << "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Telefon//Kontakte 1.0//DE\r\n"
            << "N:" << z[Spalte::Nachname] << ";" << z[Spalte::Vorname] << ";;;\r\n"
            << "FN:" << z[Spalte::Vorname] << " " << z[Spalte::Nachname] << "\r\n"
            << "ORG:Beispiel GmbH;Vertrieb\r\n"
            << "TEL;TYPE=CELL:+49 170 " << 1000000 + i << "\r\n"
            << "TEL;TYPE=HOME:+49 30 " << 2000000 + i << "\r\n"
            << "EMAIL;TYPE=INTERNET:" << z[Spalte::EMail] << "\r\n"
            << "item1.ADR;TYPE=HOME:;;" << z[Spalte::Strasse] << ";" << wohnort.substr(6)
            << ";;" << wohnort.substr(0, 5) << ";Deutschland\r\n"
            << "item1.X-ABADR:de\r\n"
            << "NOTE:Kennengelernt auf der Messe in Leipzig\\, bitte im Frühjahr wegen des Ang\r\n"
            << " ebots nachfragen und die Unterlagen schicken.\r\n"
            << "BDAY:19" << 50 + i % 50 << "-0" << 1 + i % 9 << "-1" << i % 10 << "\r\n"
            << "UID:" << std::hex << 0x1000000 + i << std::dec << "-kontakt\r\n"
            << "END:VCARD\r\n";
    }
}

// What an import wrote, the stamp aside (the program's is the time of the call): every entry's
// columns with its identity and kept lines, and identity rows without an entry. Empty when the
// program's file `p` and the floor's `b` hold the same; otherwise the first row that differs.
std::string verschieden(const std::string& p, const std::string& b) {
    const std::string zeilen = "SELECT typeof(ID), ID, Vorname, Nachname, Wohnort, Strasse, EMail, "
                               "typeof(Nummer), UID, Eigenschaften FROM #.Namen LEFT JOIN "
                               "#.Kontaktdaten ON Nummer = +ID UNION ALL SELECT 'allein', Nummer, "
                               "UID, 0, 0, 0, 0, 0, 0, 0 FROM #.Kontaktdaten WHERE NOT EXISTS "
                               "(SELECT 1 FROM #.Namen WHERE ID = +Nummer)";
    const auto in = [&zeilen](const std::string& schema) {
        std::string s = zeilen;
        for (std::size_t i; (i = s.find('#')) != std::string::npos;)
            s.replace(i, 1, schema);
        return s;
    };
    const std::string sql = "SELECT 'Programm', * FROM (" + in("p") + " EXCEPT " + in("b") +
                            ") UNION ALL SELECT 'Boden', * FROM (" + in("b") + " EXCEPT " +
                            in("p") + ") LIMIT 1";
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr);
    std::string unterschied;
    if (sqlite3_exec(db, ("ATTACH '" + p + "' AS p; ATTACH '" + b + "' AS b").c_str(), nullptr,
                     nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        unterschied = sqlite3_errmsg(db);
    else if (sqlite3_step(st) == SQLITE_ROW)
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            unterschied += std::string(t ? t : "NULL") + "|";
        }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return unterschied;
}

struct Ergebnis {
    std::string was;
    double programm, boden;
    long mehrKiB;      // the program's peak above its start
    long erlaubtKiB;   // what the memory goal allows
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> groessen{100000};
    int laeufe = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--million")
            groessen.push_back(1000000);
        else if (std::string(argv[i]) == "--laeufe" && i + 1 < argc)
            laeufe = std::atoi(argv[++i]);
    }
    const std::string programm = ADRESSEN_PROGRAMM, boden = ADRESSEN_BODEN;
    testhilfen::TempVerzeichnis ordner;
    const fs::path o = ordner.pfad();
    const long startKiB = starten({programm, "--version"}).rssKiB;

    std::vector<Ergebnis> ergebnisse;
    for (const std::size_t n : groessen) {
        const std::string buch = (o / "buch.db").string(), leer = (o / "leer.db").string();
        fs::remove(buch);
        fs::remove(leer);
        generator::schreibeDatenbank(buch, testhilfen::Schema::IntegerPrimaryKey, n);
        generator::schreibeDatenbank(leer, testhilfen::Schema::IntegerPrimaryKey, 0);
        // Their own tables, as the program's first write sets them up (for the full book with a
        // UID for every row): program and floor then read and write the same tables, triggers
        // included, and no timed run pays for setting them up.
        for (const std::string& b : {buch, leer})
            starten({programm, "--export", (o / "vorab.csv").string(), "--force", b});
        const std::string tag = std::to_string(n / 1000) + "k ";

        for (const std::string fmt : {"csv", "vcf"}) {
            std::vector<double> p, b;
            long spitze = 0;
            const std::string ziel = (o / ("aus." + fmt)).string();
            const std::string zielBoden = (o / ("boden." + fmt)).string();
            for (int l = 0; l < laeufe; ++l) {
                const Lauf lp = starten({programm, "--export", ziel, "--force", buch});
                p.push_back(lp.cpu);
                spitze = std::max(spitze, lp.rssKiB);
                b.push_back(starten({boden, "export", fmt, zielBoden, buch}).cpu);
            }
            if (lesen(ziel) != lesen(zielBoden)) {
                std::fprintf(stderr, "Export %s: Programm und Boden schreiben verschiedene Bytes\n",
                             fmt.c_str());
                return 1;
            }
            ergebnisse.push_back(
                {tag + "Export " + fmt, median(p), median(b), spitze - startKiB, 64 << 10});
        }

        const fs::path telefon = o / "telefon.vcf";
        telefonKarten(telefon, n);
        const std::vector<std::pair<std::string, fs::path>> quellen = {
            {"eigene CSV", o / "aus.csv"}, {"eigene vCard", o / "aus.vcf"}, {"Telefon-vCard", telefon}};
        for (const auto& [name, quelle] : quellen) {
            const std::string fmt = quelle.extension() == ".csv" ? "csv" : "vcf";
            for (const bool voll : {false, true}) {
                std::vector<double> p, b;
                long spitze = 0;
                const std::string ziel = (o / "ziel.db").string();
                for (int l = 0; l < laeufe; ++l) {
                    fs::copy_file(voll ? buch : leer, ziel, fs::copy_options::overwrite_existing);
                    const Lauf lp = starten({programm, "--import", quelle.string(), ziel});
                    p.push_back(lp.cpu);
                    spitze = std::max(spitze, lp.rssKiB);
                    const std::string vomProgramm = (o / "programm.db").string();
                    if (l == 0)
                        fs::copy_file(ziel, vomProgramm, fs::copy_options::overwrite_existing);
                    fs::copy_file(voll ? buch : leer, ziel, fs::copy_options::overwrite_existing);
                    b.push_back(starten({boden, "import", fmt, quelle.string(), ziel}).cpu);
                    if (l == 0)
                        if (const std::string u = verschieden(vomProgramm, ziel); !u.empty()) {
                            std::fprintf(stderr,
                                         "Import %s: Programm und Boden schreiben verschiedene "
                                         "Zeilen: %s\n",
                                         name.c_str(), u.c_str());
                            return 1;
                        }
                }
                ergebnisse.push_back({tag + "Import " + name + (voll ? " in volles" : " in leeres"),
                                      median(p), median(b), spitze - startKiB,
                                      static_cast<long>(fs::file_size(quelle) >> 10) + (64 << 10)});
            }
        }
    }

    std::printf("%-40s %10s %10s %8s %14s %s\n", "", "Programm", "Boden", "Quotient",
                "Speicher MiB", "(Ziel)");
    for (const Ergebnis& e : ergebnisse)
        std::printf("%-40s %9.2fs %9.2fs %8.2f %8.0f / %4.0f %s\n", e.was.c_str(), e.programm,
                    e.boden, e.programm / e.boden, e.mehrKiB / 1024.0, e.erlaubtKiB / 1024.0,
                    e.programm / e.boden <= 1.3 && e.mehrKiB <= e.erlaubtKiB ? "" : "  verfehlt");
    return 0;
}
