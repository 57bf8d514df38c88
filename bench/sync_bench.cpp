// The sync beside vdirsyncer on the same local Radicale: wall-clock time of the first download,
// of a sync with nothing changed and (with --hochladen) of the first upload.
//
//   adressen-sync-bench [--anzahl N]... [--hochladen [--gleichzeitig]]
//
// With --gleichzeitig both uploads run at the same time, each with a Radicale of its own and
// both pinned to one CPU of their own: Radicale's PUTs slow down as a collection grows, and one
// upload after the other does not fit into a working day at 10,000.
//
// Without --anzahl: 2,000 and 10,000 contacts. The server's cards for the downloads are written
// straight into Radicale's folder (a phone's cards with TEL, ORG, NOTE, UID), so that filling
// it does not take the upload's time.

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <string>
#include <vector>

#include "dav.h"
#include "generator.h"
#include "radicale.h"
#include "spalten.h"
#include "vcard.h"

namespace fs = std::filesystem;

namespace {

double sekunden(const std::function<void()>& tun) {
    const auto anfang = std::chrono::steady_clock::now();
    tun();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - anfang).count();
}

void programm(const std::vector<std::string>& argumente) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv{const_cast<char*>(ADRESSEN_PROGRAMM)};
        for (const std::string& a : argumente)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (!std::freopen("/dev/null", "w", stdout))
            ::_exit(126);
        ::execv(ADRESSEN_PROGRAMM, argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("adressen --sync endete mit " + std::to_string(status));
}

std::string karte(const testhilfen::Zeile& z, std::size_t i) {
    const std::string& wohnort = z[Spalte::Wohnort];
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Telefon//Kontakte 1.0//DE\r\n"
           "UID:kontakt-" + std::to_string(i) + "\r\n"
           "N:" + z[Spalte::Nachname] + ";" + z[Spalte::Vorname] + ";;;\r\n"
           "FN:" + z[Spalte::Vorname] + " " + z[Spalte::Nachname] + "\r\n"
           "ORG:Beispiel GmbH\r\nTEL;TYPE=CELL:+49 170 " + std::to_string(1000000 + i) + "\r\n"
           "EMAIL;TYPE=INTERNET:" + z[Spalte::EMail] + "\r\n"
           "ADR;TYPE=HOME:;;" + z[Spalte::Strasse] + ";" + wohnort.substr(6) + ";;" +
           wohnort.substr(0, 5) + ";\r\n"
           "NOTE:Kennengelernt auf der Messe in Leipzig\r\nEND:VCARD\r\n";
}

// Runs `tun` in a child pinned to CPU `kern`; the returned pipe yields its result, a double.
// A failure in the child unwinds there, so that the Radicale it started is stopped.
int gepinnt(int kern, const std::function<double()>& tun, pid_t& pid) {
    int rohr[2];
    if (::pipe(rohr) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    pid = ::fork();
    if (pid < 0)
        throw std::system_error(errno, std::generic_category(), "fork");
    if (pid == 0) {
        ::close(rohr[0]);
        cpu_set_t menge;
        CPU_ZERO(&menge);
        CPU_SET(kern, &menge);
        if (::sched_setaffinity(0, sizeof menge, &menge) != 0)
            ::_exit(125);
        double t = 0;
        try {
            t = tun();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            ::_exit(124);
        }
        ::_exit(::write(rohr[1], &t, sizeof t) == sizeof t ? 0 : 126);
    }
    ::close(rohr[1]);
    return rohr[0];
}

// The child's result once it has ended; none when it failed.
std::optional<double> ergebnis(int rohr, pid_t pid) {
    double t = 0;
    const bool gelesen = ::read(rohr, &t, sizeof t) == sizeof t;
    ::close(rohr);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!gelesen || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return t;
}

// An upload counts only when every card arrived.
void vollstaendig(const testhilfen::Radicale& s, const std::string& sammlung, std::size_t n) {
    std::size_t karten = 0;
    for (const auto& e : fs::directory_iterator(s.ablage("anna", sammlung)))
        karten += e.is_regular_file() && e.path().filename().string()[0] != '.';
    if (karten != n)
        throw std::runtime_error(sammlung + ": " + std::to_string(karten) + " von " +
                                 std::to_string(n) + " Karten auf dem Server");
}

struct Zeile {
    std::string was;
    double wir, vdirsyncer;
    double ziel;  // the goal as a share of vdirsyncer's time
};

}  // namespace

int main(int argc, char** argv) try {
    std::vector<std::size_t> groessen;
    bool hochladen = false;
    bool gleichzeitig = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--anzahl" && i + 1 < argc)
            groessen.push_back(std::stoul(argv[++i]));
        else if (a == "--hochladen")
            hochladen = true;
        else if (a == "--gleichzeitig")
            gleichzeitig = true;
    }
    if (groessen.empty())
        groessen = {2000, 10000};

    testhilfen::Radicale server;
    testhilfen::TempVerzeichnis ordner;
    std::vector<Zeile> tabelle;
    for (const std::size_t n : groessen) {
        const std::string anzahl = std::to_string(n);
        std::fprintf(stderr, "%zu Kontakte …\n", n);
        // Download: the server holds n cards.
        const std::string url = server.sammlung("ab" + anzahl);
        {
            const std::vector<testhilfen::Zeile> z = generator::zeilen(n);
            for (std::size_t i = 0; i < n; ++i)
                std::ofstream(server.ablage("anna", "ab" + anzahl) + "/kontakt-" +
                                  std::to_string(i) + ".vcf",
                              std::ios::binary)
                    << karte(z[i], i);
        }
        const std::string buch = ordner.datei("ab" + anzahl + ".db");
        testhilfen::erzeugeDatenbank(buch, testhilfen::Schema::IntegerPrimaryKey);
        // Radicale builds its cache of the new files on the first listing: not ours to pay.
        server.verbindung().anfrage("REPORT", url, abgleich::syncAnfrage(""),
                                    {"Depth: 1", "Content-Type: application/xml"});
        const double wirHolen = sekunden([&] { programm({"--sync", url, buch}); });
        const double wirNichts = sekunden([&] { programm({"--sync", buch}); });
        testhilfen::Vdirsyncer v(url);
        const double vHolen = sekunden([&] { v.sync(); });
        const double vNichts = sekunden([&] { v.sync(); });
        tabelle.push_back({"erstes Herunterladen, " + anzahl, wirHolen, vHolen, 0.2});
        tabelle.push_back({"nichts geändert, " + anzahl, wirNichts, vNichts, 0.25});
        if (hochladen) {
            const std::string voll = ordner.datei("hoch" + anzahl + ".db");
            generator::schreibeDatenbank(voll, testhilfen::Schema::IntegerPrimaryKey, n);
            const std::vector<testhilfen::Zeile> z = generator::zeilen(n);
            const auto wir = [&](testhilfen::Radicale& s) {
                const std::string leer = s.sammlung("hoch" + anzahl);
                const double t = sekunden([&] { programm({"--sync", leer, voll}); });
                vollstaendig(s, "hoch" + anzahl, n);
                return t;
            };
            const auto vdirsyncer = [&](testhilfen::Radicale& s) {
                testhilfen::Vdirsyncer w(s.sammlung("vhoch" + anzahl));
                // vdirsyncer's first run only discovers; the cards go into the folder after it.
                const double t = sekunden([&] {
                    for (std::size_t i = 0; i < n; ++i)
                        std::ofstream(w.karten() / ("kontakt-" + std::to_string(i) + ".vcf"),
                                      std::ios::binary)
                            << karte(z[i], i);
                    w.sync();
                });
                vollstaendig(s, "vhoch" + anzahl, n);
                return t;
            };
            double wirHoch = 0, vHoch = 0;
            if (gleichzeitig) {
                const auto allein = [](const std::function<double(testhilfen::Radicale&)>& f) {
                    return [f] {
                        testhilfen::Radicale eigener;
                        return f(eigener);
                    };
                };
                pid_t p1 = -1, p2 = -1;
                const int r1 = gepinnt(0, allein(wir), p1);
                const int r2 = gepinnt(1, allein(vdirsyncer), p2);
                // Both are waited for before either failure is reported.
                const std::optional<double> e1 = ergebnis(r1, p1), e2 = ergebnis(r2, p2);
                if (!e1 || !e2)
                    throw std::runtime_error("ein Hochladen ist gescheitert");
                wirHoch = *e1;
                vHoch = *e2;
            } else {
                wirHoch = wir(server);
                vHoch = vdirsyncer(server);
            }
            tabelle.push_back({"erstes Hochladen, " + anzahl, wirHoch, vHoch, 1.0});
        }
    }
    std::printf("%-32s %12s %12s %8s %8s\n", "", "adressen", "vdirsyncer", "Anteil", "Ziel");
    for (const Zeile& z : tabelle)
        std::printf("%-32s %10.2f s %10.2f s %8.3f %8.2f\n", z.was.c_str(), z.wir, z.vdirsyncer,
                    z.wir / z.vdirsyncer, z.ziel);
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
}
