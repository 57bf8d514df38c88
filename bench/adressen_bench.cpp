// Speed of the address book with large tables, each operation against the floor: what SQLite
// alone needs to step the same statement and read all seven columns as text. The floor is
// measured in the same iteration as the operation, so `ratio` compares like with like.
//
//   adressen-bench [--million] [--floor-nomutex] [Google Benchmark flags]
//
// --million adds 1,000,000 rows to the 1k/10k/100k tables. The window runs in this process on
// Qt's offscreen platform; the start-up and memory figures start the real program.
//
// "Painted": in this process, a handler's time runs until the event loop has delivered a paint
// event to the list's viewport; that paint happens inside the window's update, which ends by
// flushing the frame to the platform, and processEvents returns only after it. The real program
// is started unchanged with a small Qt plugin (bench/erstesbild) that reports its first frame
// the same way, once on the table and once on an empty one.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Unit1.h"
#include "anweisungen.h"
#include "generator.h"
#include "listbox.h"
#include "programm.h"
#include "qthauptfenster.h"
#include "zeilenmodell.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using generator::Schema;
using Stoppuhr = std::chrono::steady_clock;

double sekundenSeit(Stoppuhr::time_point t0) {
    return std::chrono::duration<double>(Stoppuhr::now() - t0).count();
}

// CPU time of this thread: unlike the wall clock it does not count waiting for a core that
// other processes hold, so the ratio stays meaningful on a busy machine.
double rechenzeit() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Wall and CPU time of one measured stretch.
struct Dauer {
    double wand = 0;
    double cpu = 0;
    Dauer& operator+=(const Dauer& d) {
        wand += d.wand;
        cpu += d.cpu;
        return *this;
    }
};

class Messung {
  public:
    Messung() : wand_(Stoppuhr::now()), cpu_(rechenzeit()) {}
    Dauer ende() const { return {sekundenSeit(wand_), rechenzeit() - cpu_}; }

  private:
    Stoppuhr::time_point wand_;
    double cpu_;
};

// ---- Generated address books, one folder per table so the program finds "Adressen.db" ----

class Daten {
  public:
    Daten() {
        std::string muster = (fs::temp_directory_path() / "adressen-bench-XXXXXX").string();
        if (!mkdtemp(muster.data()))
            throw std::runtime_error("mkdtemp fehlgeschlagen");
        wurzel_ = muster;
    }
    ~Daten() {
        std::error_code fehler;
        fs::remove_all(wurzel_, fehler);
    }

    fs::path verzeichnis(Schema schema, std::size_t zeilen) {
        const fs::path v = wurzel_ / ((schema == Schema::IntegerPrimaryKey ? "ipk-" : "untyped-") +
                                      std::to_string(zeilen));
        if (!fs::exists(v / "Adressen.db")) {
            fs::create_directories(v);
            generator::schreibeDatenbank((v / "Adressen.db").string(), schema, zeilen);
        }
        return v;
    }
    std::string datei(Schema schema, std::size_t zeilen) {
        return (verzeichnis(schema, zeilen) / "Adressen.db").string();
    }

  private:
    fs::path wurzel_;
};

Daten& daten() {
    static Daten d;
    return d;
}

// ---- The floor ----

// --floor-nomutex measures the floor on a connection without SQLite's per-call lock, as the
// program's own connection runs; by default the floor is SQLite in its default (serialized) mode.
bool bodenOhneSperre = false;

class Boden {
  public:
    explicit Boden(const std::string& datei) {
        const int flags = SQLITE_OPEN_READWRITE | (bodenOhneSperre ? SQLITE_OPEN_NOMUTEX : 0);
        if (sqlite3_open_v2(datei.c_str(), &db_, flags, nullptr) != SQLITE_OK)
            throw std::runtime_error("Boden: " + datei);
    }
    ~Boden() { sqlite3_close_v2(db_); }
    Boden(const Boden&) = delete;
    Boden& operator=(const Boden&) = delete;

    // Time to prepare, step every row and read all seven columns as text.
    Dauer messen(const char* sql, const std::string* muster, std::size_t& zeilen) {
        const Messung m;
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        if (muster)
            sqlite3_bind_text(s, 1, muster->data(), static_cast<int>(muster->size()),
                              SQLITE_STATIC);
        std::size_t n = 0;
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            for (int spalte = 0; spalte < 7; ++spalte)
                benchmark::DoNotOptimize(sqlite3_column_text(s, spalte));
            ++n;
        }
        sqlite3_finalize(s);
        const Dauer dauer = m.ende();
        if (rc != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(db_));
        zeilen = n;
        return dauer;
    }

  private:
    sqlite3* db_ = nullptr;
};

// ---- The program in this process ----

class Malzaehler : public QObject {
  public:
    int bilder = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++bilder;
        return false;
    }
};

// The program over a file as main starts it, counting the frames its list paints.
struct Programm : testhilfen::Lauf<QtHauptfenster> {
    Malzaehler maler;

    explicit Programm(const std::string& datei) : Lauf(datei) {
        fenster.listBox()->viewport()->installEventFilter(&maler);
        form->FormCreate();
        if (fenster.beendet())
            throw std::runtime_error("Programm: Start fehlgeschlagen für " + datei);
        fenster.show();
        if (!bisGemalt())
            throw std::runtime_error("Programm: kein erstes Bild");
        ruhe();
    }

    // Runs the event loop as the program would after a handler, until the list has been
    // painted: the posted row announcement, the layout and the frame with the new lines.
    bool bisGemalt() {
        const int vorher = maler.bilder;
        const auto t0 = Stoppuhr::now();
        while (maler.bilder == vorher) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (sekundenSeit(t0) > 60)
                return false;
        }
        return true;
    }

    // Lets everything still pending happen, outside the timed part.
    void ruhe() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
};

// ---- Memory of this process ----

long statusKiB(const std::string& datei, const char* feld) {
    std::ifstream status(datei);
    std::string zeile;
    const std::size_t laenge = std::strlen(feld);
    while (std::getline(status, zeile))
        if (zeile.compare(0, laenge, feld) == 0)
            return std::stol(zeile.substr(laenge + 1));
    return -1;
}

// ---- Loads: the full reloads and the five searches ----

struct Ladung {
    const char* name;
    Anweisung anweisung;
    void (TForm1::*handler)();
    const char* suchtext;  // typed into EditSuchfeld; nullptr for the reloads
    Schema schema;
};

const Ladung Ladungen[] = {
    {"Liste_Nummer", Anweisungen::ListeNachNummer, &TForm1::ButtonNummerClick, nullptr,
     Schema::IntegerPrimaryKey},
    // The program orders by name itself, in German order; the floor is SQLite sorting by bytes.
    {"Liste_AZ",
     {"SELECT * FROM Namen ORDER BY Nachname asc", 7},
     &TForm1::ButtonAZClick,
     nullptr,
     Schema::IntegerPrimaryKey},
    {"Liste_ZA",
     {"SELECT * FROM Namen ORDER BY Nachname desc", 7},
     &TForm1::ButtonZAClick,
     nullptr,
     Schema::IntegerPrimaryKey},
    // ID without type: not the rowid, so ORDER BY ID sorts (the floor sorts as well).
    {"Liste_Nummer_ohne_Typen", Anweisungen::ListeNachNummer, &TForm1::ButtonNummerClick, nullptr,
     Schema::OhneTypen},
    // Each search with "*" (every row, the most work for list and cache) and with the example
    // of the search help.
    {"Suche_Name/*", Anweisungen::SucheName, &TForm1::ButtonSucheNameClick, "*",
     Schema::IntegerPrimaryKey},
    {"Suche_Name/Sch*", Anweisungen::SucheName, &TForm1::ButtonSucheNameClick, "Sch*",
     Schema::IntegerPrimaryKey},
    {"Suche_Ort/*", Anweisungen::SucheOrt, &TForm1::ButtonSucheOrtClick, "*",
     Schema::IntegerPrimaryKey},
    {"Suche_Ort/Ber*", Anweisungen::SucheOrt, &TForm1::ButtonSucheOrtClick, "Ber*",
     Schema::IntegerPrimaryKey},
    {"Suche_Datum/*", Anweisungen::SucheDatum, &TForm1::ButtonSucheDatumClick, "*",
     Schema::IntegerPrimaryKey},
    {"Suche_Datum/*.02.*", Anweisungen::SucheDatum, &TForm1::ButtonSucheDatumClick, "*.02.*",
     Schema::IntegerPrimaryKey},
    {"Suche_PLZ/*", Anweisungen::SuchePLZ, &TForm1::ButtonPLZClick, "*", Schema::IntegerPrimaryKey},
    {"Suche_PLZ/51*", Anweisungen::SuchePLZ, &TForm1::ButtonPLZClick, "51*",
     Schema::IntegerPrimaryKey},
    {"Suche_Alle/*", Anweisungen::SucheAlle, &TForm1::ButtonSuchenAlleClick, "*",
     Schema::IntegerPrimaryKey},
    {"Suche_Alle/Sch*", Anweisungen::SucheAlle, &TForm1::ButtonSuchenAlleClick, "Sch*",
     Schema::IntegerPrimaryKey},
};

void ladung(benchmark::State& state, const Ladung& l) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::string datei = daten().datei(l.schema, n);
    Programm p(datei);
    Boden boden(datei);

    std::string muster;
    if (l.suchtext) {
        p.fenster.setzeText(Feld::EditSuchfeld, l.suchtext);
        muster = l.suchtext;
        for (char& c : muster)
            if (c == '*')
                c = '%';
    }

    Dauer summeLadung;
    Dauer summeBoden;
    std::size_t zeilen = 0;
    long spitzeKiB = -1;
    long vorherKiB = -1;
    for (auto _ : state) {
        summeBoden += boden.messen(l.anweisung.sql, l.suchtext ? &muster : nullptr, zeilen);

        // The transient peak of one load on top of what the previous load left.
        const bool spitzeMessen = state.iterations() == 0;
        if (spitzeMessen) {
            std::ofstream("/proc/self/clear_refs") << "5";
            vorherKiB = statusKiB("/proc/self/status", "VmRSS");
        }

        const Messung m;
        ((*p.form).*l.handler)();
        const bool gemalt = p.bisGemalt();
        const Dauer dauer = m.ende();

        if (spitzeMessen)
            spitzeKiB = statusKiB("/proc/self/status", "VmHWM");
        if (!gemalt) {
            state.SkipWithError("Die Liste wurde nicht gemalt");
            break;
        }
        if (static_cast<std::size_t>(p.form->zeilenzahl()) != zeilen ||
            static_cast<std::size_t>(p.fenster.listeAnzahl()) != zeilen) {
            state.SkipWithError("Programm und Boden lesen verschieden viele Zeilen");
            break;
        }
        state.SetIterationTime(dauer.wand);
        summeLadung += dauer;
        p.ruhe();
    }
    const auto iterationen = static_cast<double>(state.iterations());
    state.counters["rows"] = static_cast<double>(zeilen);
    state.counters["floor_ms"] = summeBoden.wand / iterationen * 1e3;
    state.counters["ratio"] = summeLadung.wand / summeBoden.wand;
    state.counters["ratio_cpu"] = summeLadung.cpu / summeBoden.cpu;
    if (spitzeKiB >= 0 && vorherKiB >= 0 && zeilen > 0)
        state.counters["extra_peak_B_row"] =
            static_cast<double>(spitzeKiB - vorherKiB) * 1024.0 / static_cast<double>(zeilen);
}

// ---- Showing, stepping and selecting, at the first and at the last row ----

enum class Schritt { Vor, Taste, Klick };

void zeile(benchmark::State& state, Schritt schritt) {
    const auto n = static_cast<std::size_t>(state.range(0));
    Programm p(daten().datei(Schema::IntegerPrimaryKey, n));
    ListBox& liste = *p.fenster.listBox();
    const int letzte = p.fenster.listeAnzahl() - 1;

    double summe[2] = {0, 0};
    for (auto _ : state) {
        double iteration = 0;
        for (int k = 0; k < 2; ++k) {
            // From the first row to the second, and from the last but one to the last.
            const int von = k == 0 ? 0 : letzte - 1;
            p.fenster.listeAuswaehlen(von);
            // Both target rows in view beforehand, so neither step has to scroll.
            if (k == 1)
                liste.scrollToBottom();
            p.ruhe();

            const auto t0 = Stoppuhr::now();
            switch (schritt) {
                case Schritt::Vor:
                    p.form->ButtonVorClick();
                    break;
                case Schritt::Taste: {
                    QKeyEvent taste(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
                    QCoreApplication::sendEvent(&liste, &taste);
                    break;
                }
                case Schritt::Klick: {
                    const QPointF punkt =
                        liste.visualRect(liste.modell().index(von + 1)).center().toPointF();
                    const QPointF global = liste.viewport()->mapToGlobal(punkt);
                    QMouseEvent druck(QEvent::MouseButtonPress, punkt, global, Qt::LeftButton,
                                      Qt::LeftButton, Qt::NoModifier);
                    QCoreApplication::sendEvent(liste.viewport(), &druck);
                    QMouseEvent los(QEvent::MouseButtonRelease, punkt, global, Qt::LeftButton,
                                    Qt::NoButton, Qt::NoModifier);
                    QCoreApplication::sendEvent(liste.viewport(), &los);
                    break;
                }
            }
            const bool gemalt = p.bisGemalt();
            const double dauer = sekundenSeit(t0);

            const std::string erwartet(
                p.form->zeilenpuffer().wert(static_cast<std::size_t>(von + 1), Spalte::ID));
            if (!gemalt || p.fenster.listeAuswahl() != von + 1 ||
                p.fenster.text(Feld::EditNummer) != erwartet) {
                state.SkipWithError("Der Schritt hat die Zeile nicht gezeigt");
                return;
            }
            summe[k] += dauer;
            iteration += dauer;
        }
        state.SetIterationTime(iteration);
    }
    const auto iterationen = static_cast<double>(state.iterations());
    state.counters["first_us"] = summe[0] / iterationen * 1e6;
    state.counters["last_us"] = summe[1] / iterationen * 1e6;
    state.counters["last/first"] = summe[1] / summe[0];
}

// ---- The real program, started as a process ----

struct Start {
    double sekunden;  // from fork to the first painted frame
    double cpu;       // CPU time the process used, all but nothing of it before that frame
    long spitzeKiB;   // peak resident memory up to then
};

// Starts `programm` in `verzeichnis` on the offscreen platform with the first-frame reporter
// loaded, waits for the report, reads the peak memory and ends the process.
Start starte(const std::string& programm, const fs::path& verzeichnis) {
    std::vector<std::string> umgebung;
    for (char** e = environ; *e; ++e) {
        const std::string_view v(*e);
        if (!v.starts_with("QT_QPA_PLATFORM=") && !v.starts_with("QT_PLUGIN_PATH=") &&
            !v.starts_with("QT_QPA_GENERIC_PLUGINS="))
            umgebung.emplace_back(v);
    }
    umgebung.emplace_back("QT_QPA_PLATFORM=offscreen");
    umgebung.emplace_back(std::string("QT_PLUGIN_PATH=") + ADRESSEN_PLUGINS);
    umgebung.emplace_back("QT_QPA_GENERIC_PLUGINS=erstesbild");
    std::vector<char*> envp;
    for (auto& v : umgebung)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string pfad = programm;
    char* argv[] = {pfad.data(), nullptr};
    const std::string ort = verzeichnis.string();

    int rohr[2];
    if (pipe(rohr) != 0)
        throw std::runtime_error("pipe fehlgeschlagen");
    const auto t0 = Stoppuhr::now();
    const pid_t kind = fork();
    if (kind < 0)
        throw std::runtime_error("fork fehlgeschlagen");
    if (kind == 0) {
        // Only async-signal-safe calls between fork and exec.
        dup2(rohr[1], 2);
        close(rohr[0]);
        close(rohr[1]);
        if (chdir(ort.c_str()) == 0)
            execve(pfad.c_str(), argv, envp.data());
        _exit(127);
    }
    close(rohr[1]);

    std::string gelesen;
    char puffer[4096];
    double dauer = -1;
    for (;;) {
        const ssize_t n = read(rohr[0], puffer, sizeof puffer);
        if (n <= 0)
            break;
        gelesen.append(puffer, static_cast<std::size_t>(n));
        if (gelesen.find("ERSTES-BILD\n") != std::string::npos) {
            dauer = sekundenSeit(t0);
            break;
        }
    }
    const long spitze = statusKiB("/proc/" + std::to_string(kind) + "/status", "VmHWM");
    kill(kind, SIGKILL);
    rusage verbrauch{};
    wait4(kind, nullptr, 0, &verbrauch);
    close(rohr[0]);
    if (dauer < 0)
        throw std::runtime_error(programm + " hat kein Bild gemeldet: " + gelesen);
    const auto sekunden = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return {dauer, sekunden(verbrauch.ru_utime) + sekunden(verbrauch.ru_stime), spitze};
}

double median(std::vector<double> werte) {
    std::sort(werte.begin(), werte.end());
    const std::size_t mitte = werte.size() / 2;
    return werte.size() % 2 ? werte[mitte] : (werte[mitte - 1] + werte[mitte]) / 2;
}

// What the rows cost the start-up: the real program until its first frame with n rows, against
// the same program on an empty table, which pays the same for loading libraries, fonts and the
// first paint. Medians of the iterations, each starting both programs once.
void start(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const fs::path leer = daten().verzeichnis(Schema::IntegerPrimaryKey, 0);
    const fs::path voll = daten().verzeichnis(Schema::IntegerPrimaryKey, n);
    Boden boden((voll / "Adressen.db").string());
    struct Reihe {
        std::vector<double> wand, cpu, kib;
        void add(const Start& s) {
            wand.push_back(s.sekunden);
            cpu.push_back(s.cpu);
            kib.push_back(static_cast<double>(s.spitzeKiB));
        }
    } ohne, mit;
    std::vector<double> bodenWand, bodenCpu;
    std::size_t zeilen = 0;
    for (auto _ : state) {
        ohne.add(starte(ADRESSEN_PROGRAMM, leer));
        mit.add(starte(ADRESSEN_PROGRAMM, voll));
        const Dauer b = boden.messen(Anweisungen::ListeNachNummer.sql, nullptr, zeilen);
        bodenWand.push_back(b.wand);
        bodenCpu.push_back(b.cpu);
        state.SetIterationTime(mit.wand.back());
    }
    if (zeilen != n) {
        state.SkipWithError("Der Boden liest nicht alle Zeilen");
        return;
    }
    const double boden_ = median(bodenWand);
    state.counters["empty_ms"] = median(ohne.wand) * 1e3;
    state.counters["full_ms"] = median(mit.wand) * 1e3;
    state.counters["floor_ms"] = boden_ * 1e3;
    // The goal: program with n rows ≤ program on an empty table + 1.3 × floor.
    state.counters["ratio"] = (median(mit.wand) - median(ohne.wand)) / boden_;
    state.counters["ratio_cpu"] = (median(mit.cpu) - median(ohne.cpu)) / median(bodenCpu);
    state.counters["empty_MiB"] = median(ohne.kib) / 1024.0;
    state.counters["full_MiB"] = median(mit.kib) / 1024.0;
    state.counters["B_row"] =
        (median(mit.kib) - median(ohne.kib)) * 1024.0 / static_cast<double>(n);
}

// ---- Memory of a start that sorts by name, each in a process of its own ----

// In the child: the program over the file as main starts it (by number), then one reload by
// the sort button "AZ", "ZA" or "Nummer"; prints the peak resident memory in KiB.
int startMessen(const char* datei, const std::string& sortierung) {
    Programm p(datei);
    const auto knopf = sortierung == "AZ"   ? &TForm1::ButtonAZClick
                       : sortierung == "ZA" ? &TForm1::ButtonZAClick
                                            : &TForm1::ButtonNummerClick;
    ((*p.form).*knopf)();
    if (!p.bisGemalt())
        return 1;
    std::printf("%ld\n", statusKiB("/proc/self/status", "VmHWM"));
    return 0;
}

long spitzeEinesStarts(const std::string& datei, const char* sortierung) {
    const std::string befehl =
        "/proc/" + std::to_string(getpid()) + "/exe --start-messen '" + datei + "' " + sortierung;
    std::FILE* rohr = popen(befehl.c_str(), "r");
    if (!rohr)
        throw std::runtime_error("popen fehlgeschlagen");
    long kib = -1;
    if (std::fscanf(rohr, "%ld", &kib) != 1)
        kib = -1;
    if (pclose(rohr) != 0 || kib < 0)
        throw std::runtime_error("Messung fehlgeschlagen: " + befehl);
    return kib;
}

// Peak memory of a start that then reloads by name, against the same start reloading by number:
// what ordering by name costs beyond the rows themselves (the program always starts by number,
// and a second load costs the list view some memory of its own either way). Medians.
void startNachNamen(benchmark::State& state, const char* sortierung) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::string datei = daten().datei(Schema::IntegerPrimaryKey, n);
    std::vector<double> nummer, namen;
    for (auto _ : state) {
        const auto t0 = Stoppuhr::now();
        nummer.push_back(static_cast<double>(spitzeEinesStarts(datei, "Nummer")));
        namen.push_back(static_cast<double>(spitzeEinesStarts(datei, sortierung)));
        state.SetIterationTime(sekundenSeit(t0));
    }
    state.counters["number_MiB"] = median(nummer) / 1024.0;
    state.counters["name_MiB"] = median(namen) / 1024.0;
    // The goal: at most 16 bytes a row more than the start by number.
    state.counters["B_row"] = (median(namen) - median(nummer)) * 1024.0 / static_cast<double>(n);
}

void registrieren(bool million) {
    std::vector<std::int64_t> groessen{1000, 10000, 100000};
    if (million)
        groessen.push_back(1000000);

    for (const Ladung& l : Ladungen) {
        auto* b = benchmark::RegisterBenchmark(l.name, [&l](benchmark::State& s) { ladung(s, l); });
        for (auto g : groessen)
            if (g < 1000000)
                b->Arg(g);
        b->UseManualTime()->Unit(benchmark::kMillisecond);
        // One load of a million rows already passes the minimum time; a single run would let
        // one disturbance decide the ratio.
        if (million)
            benchmark::RegisterBenchmark(l.name, [&l](benchmark::State& s) { ladung(s, l); })
                ->Arg(1000000)
                ->Iterations(5)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    }
    const std::pair<const char*, Schritt> schritte[] = {{"Zeile_Vor", Schritt::Vor},
                                                        {"Zeile_Taste", Schritt::Taste},
                                                        {"Zeile_Klick", Schritt::Klick}};
    for (const auto& [name, schritt] : schritte) {
        auto* b = benchmark::RegisterBenchmark(
            name, [s = schritt](benchmark::State& st) { zeile(st, s); });
        for (auto g : groessen)
            b->Arg(g);
        b->UseManualTime()->Unit(benchmark::kMicrosecond);
    }
    auto* start_ = benchmark::RegisterBenchmark("Start", start)->Arg(100000);
    if (million)
        start_->Arg(1000000);
    start_->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);
    for (const char* sortierung : {"AZ", "ZA"}) {
        auto* b = benchmark::RegisterBenchmark(
            (std::string("Start_Speicher_") + sortierung).c_str(),
            [sortierung](benchmark::State& st) { startNachNamen(st, sortierung); });
        b->Arg(100000);
        if (million)
            b->Arg(1000000);
        b->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool million = false;
    int rest = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--million") == 0)
            million = true;
        else if (std::strcmp(argv[i], "--floor-nomutex") == 0)
            bodenOhneSperre = true;
        else
            argv[rest++] = argv[i];
    }
    argc = rest;

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--start-messen") == 0)
        return startMessen(argv[2], argv[3]);
    registrieren(million);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
