// Import, export and backup through the real program, with the files an unlucky user or an
// attacker hands it: hostile contents, files that are not files, failing disks, signals, odd
// names and permissions.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "testhilfen.h"

namespace fs = std::filesystem;
using testhilfen::Zeile;

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Starts the built program as a child process in temporary folders and checks its exit status,
// ending signal, output and the files it leaves. starten() prepares the child's folder, limits,
// streams and environment, waits for its end and returns what it observed; the tests judge only
// that. A table of cases drives one parameterised test, and separate tests cover peak memory,
// signals and file modes. The folders begin with an address book of two known rows, against which
// "nothing was changed" is measured. This constant skips the memory tests under the address
// sanitizer.
constexpr bool UnterSanitizer = true;
#else
constexpr bool UnterSanitizer = false;
#endif

const std::vector<Zeile> Zwei = {
    {"1", "Anna", "Berg", "10115 Berlin", "Lindenweg 3", "anna@example.org", "07.02.2018 14:03:59"},
    {"2", "Jörg", "Schäfer", "80331 München", "", "", "07.02.2018 14:05:10"}};

std::string lesen(const fs::path& pfad) {
    return testhilfen::dateiLesen(pfad.string());
}

void schreiben(const fs::path& pfad, const std::string& text) {
    testhilfen::dateiSchreiben(pfad.string(), text);
}

std::vector<std::string> dateien(const fs::path& ordner) {
    std::vector<std::string> namen;
    for (const auto& e : fs::directory_iterator(ordner))
        namen.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted for comparison with fixed
    // lists. Names beginning with a dot are included, which the signal test relies on to see
    // temporary files.
    std::sort(namen.begin(), namen.end());
    return namen;
}

// One call of the program. The constructor takes what most calls need; the umask and the memory
// limit are set afterwards by the tests that care.
struct Start {
    Start(std::vector<std::string> a, std::map<std::string, std::string> u = {})
        : argumente(std::move(a)), umgebung(std::move(u)) {}
    std::vector<std::string> argumente;
    std::map<std::string, std::string> umgebung;
    mode_t umask = 022;
    // Empty means the child keeps the limit it inherits.
    std::optional<rlim_t> datenGrenze;  // RLIMIT_DATA
};

// A normal exit leaves signal at 0, and an end by signal leaves status at -1, so the two cannot be
// confused.
struct Ergebnis {
    int status = -1;  // exit status, -1 when ended by a signal or not at all
    int signal = 0;
    // Set when starten() killed the run itself; signal then holds SIGKILL as well.
    bool zuLang = false;
    std::string aus, fehler;
    long spitzeKiB = 0;  // peak resident memory
};

// Runs the program in `ordner` without a display; `waehrend` runs while it does. A run that
// takes longer than a minute is killed: everything here ends in well under a second.
Ergebnis starten(const fs::path& ordner, const Start& s,
                 const std::function<void(pid_t)>& waehrend = {}) {
    // The captured output lives in a folder of its own, so it does not show up when a test lists
    // the program's folder.
    testhilfen::TempVerzeichnis ausgaben;
    const std::string aus = ausgaben.datei("aus"), fehler = ausgaben.datei("fehler");
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Relative file names in the arguments resolve against this folder. The child leaves by
        // _exit on failure: returning would let a second copy of the test run continue. Status 125
        // tells a failed chdir from 127, a failed exec.
        if (::chdir(ordner.c_str()) != 0)
            ::_exit(125);
        ::umask(s.umask);
        if (s.datenGrenze) {
            // Soft and hard limit are equal, so an unprivileged program cannot raise its own
            // again; the limit survives the exec.
            const rlimit grenze{*s.datenGrenze, *s.datenGrenze};
            ::setrlimit(RLIMIT_DATA, &grenze);
        }
        // Files and not pipes: the parent reads only after the child has ended, and a full pipe
        // would block the child until then.
        const int a = ::open(aus.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int f = ::open(fehler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(a, 1);
        ::dup2(f, 2);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("QT_QPA_PLATFORM");
        // Applied after the display variables are removed, so a case could put one back. It
        // happens in the child, so LD_PRELOAD affects the program started and not the test
        // process.
        for (const auto& [name, wert] : s.umgebung)
            ::setenv(name.c_str(), wert.c_str(), 1);
        // The first element is the program's own name by convention, and the arguments follow.
        std::vector<char*> argv{const_cast<char*>(ADRESSEN_PROGRAMM)};
        for (const std::string& arg : s.argumente)
            argv.push_back(const_cast<char*>(arg.c_str()));
        // execv finds the end of the list by this null pointer.
        argv.push_back(nullptr);
        ::execv(ADRESSEN_PROGRAMM, argv.data());
        ::_exit(127);
    }
    // Runs in the parent before the deadline below is taken, so the time spent here does not count
    // towards the minute.
    if (waehrend)
        waehrend(pid);
    Ergebnis e;
    const auto frist = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    rusage verbrauch{};
    // Returns 0 while the child still runs. wait4 reports the usage of exactly this child;
    // getrusage for children would give the largest peak of the runs so far and spoil the memory
    // comparison.
    while (::wait4(pid, &status, WNOHANG, &verbrauch) == 0) {
        if (std::chrono::steady_clock::now() > frist) {
            // The second wait4 blocks until the kill has taken effect; it collects the child and
            // fills status with the signal.
            e.zuLang = true;
            ::kill(pid, SIGKILL);
            ::wait4(pid, &status, 0, &verbrauch);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status))
        e.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        e.signal = WTERMSIG(status);
    // Linux gives this value in KiB, so no conversion is needed.
    e.spitzeKiB = verbrauch.ru_maxrss;
    e.aus = lesen(aus);
    e.fehler = lesen(fehler);
    return e;
}

// A folder with buch.db holding two entries.
class Ordner : public testhilfen::TempVerzeichnis {
  public:
    Ordner() {
        testhilfen::erzeugeDatenbank(datei("buch.db"), testhilfen::Schema::IntegerPrimaryKey, Zwei);
    }
};

// The common tail of the import errors; it begins with the semicolon because the reason stands
// directly before it.
const std::string Nichts = "; nichts wurde importiert.\n";

// What one call is given and what it must answer.
struct Fall {
    const char* name;
    // Runs in a folder that already holds buch.db, before the program starts.
    std::function<void(const fs::path&)> vorbereiten;
    std::vector<std::string> argumente;
    int status;
    std::string fehler;  // standard error, exactly
    std::function<void(const fs::path&, const Ergebnis&)> pruefen;
    // The default lets cases that need no special environment leave it out.
    std::map<std::string, std::string> umgebung = {};
};

// Returns a text instead of a bool, so a failed comparison with "" prints what happened.
std::string buchUnveraendert(const fs::path& ordner) {
    return testhilfen::zeilen((ordner / "buch.db").string()) == Zwei ? "" : "buch.db geändert";
}

// ASSERT returns from this helper only; the failure is recorded, but the calling test goes on.
void alsFifo(const fs::path& pfad) {
    ASSERT_EQ(::mkfifo(pfad.c_str(), 0600), 0);
}

// Our own CSV of n entries, numbered from 100.
std::string eigeneCsv(int n) {
    // Begins with the UTF-8 byte order mark. A row takes about 71 bytes, so 400 of them make some
    // 28 KB: well past the 8 KiB after which the preloaded read() fails, with over a hundred whole
    // rows read by then.
    std::string csv = "\xEF\xBB\xBFID;Vorname;Nachname;Wohnort;Strasse;EMail;Datum\r\n";
    for (int i = 0; i < n; ++i)
        csv += std::to_string(100 + i) + ";Vorname" + std::to_string(i) +
               ";Nachname;12345 Ort;Weg 1;a@b.example;01.01.2020 10:00:00\r\n";
    return csv;
}

std::vector<Fall> faelle() {
    auto unveraendert = [](const fs::path& o, const Ergebnis&) {
        EXPECT_EQ(buchUnveraendert(o), "");
    };
    auto keineGewoehnliche = [](const std::string& name) {
        return "adressen: „" + name + "“ kann nicht gelesen werden: keine gewöhnliche Datei" +
               Nichts;
    };
    // Starts with the closing quotation mark, so a case writes the message up to and including the
    // file name and appends this.
    const std::string ersetztNicht =
        "“ ist keine gewöhnliche Datei; --force ersetzt nur "
        "gewöhnliche Dateien.\n";
    return {
        // 76 Windows-1252 dashes, written by another program.
        {"ExportUngueltigesUtf8",
         [](const fs::path& o) {
             // The hex text becomes 76 single bytes of A6, which are not valid UTF-8; SQLite's
             // cast to TEXT keeps them as they are. One more than the 75 bytes a line may have,
             // they force the export to fold the name.
             std::string hex;
             for (int i = 0; i < 76; ++i)
                 hex += "A6";
             testhilfen::sql((o / "buch.db").string(),
                             "INSERT INTO Namen VALUES (41, 'L', CAST(x'" + hex +
                                 "' AS TEXT), '', '', '', '')");
         },
         {"--export", "o.vcf", "buch.db"},
         0,
         "",
         [](const fs::path& o, const Ergebnis&) {
             const std::string vcf = lesen(o / "o.vcf");
             std::string entfaltet;
             std::size_t anfang = 0;
             while (anfang < vcf.size()) {
                 const std::size_t ende = vcf.find("\r\n", anfang);
                 ASSERT_NE(ende, std::string::npos);
                 // The length is counted without the CRLF.
                 EXPECT_LE(ende - anfang, 75u);
                 const std::string zeile = vcf.substr(anfang, ende - anfang);
                 // Continuations lose their leading space and join on; other lines get a line feed
                 // in front. Searching for "\nN:" therefore matches the start of a property and
                 // not the end of "FN:".
                 if (zeile.starts_with(' '))
                     entfaltet += zeile.substr(1);
                 else
                     entfaltet += "\n" + zeile;
                 anfang = ende + 2;
             }
             EXPECT_NE(entfaltet.find("\nN:" + std::string(76, '\xA6') + ";L;;;"),
                       std::string::npos);
         }},
        {"LesefehlerMittendrin",
         [](const fs::path& o) { schreiben(o / "quelle.csv", eigeneCsv(400)); },
         {"--import", "quelle.csv", "buch.db"},
         1,
         "adressen: „quelle.csv“ kann nicht gelesen werden: Ein-/Ausgabefehler" + Nichts,
         unveraendert,
         {{"LD_PRELOAD", LESEFEHLER_BIBLIOTHEK},
          {"ADRESSEN_LESEFEHLER", "/quelle.csv"},
          {"ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0"}}},
        {"GeraetAlsQuelle",
         [](const fs::path& o) { fs::create_symlink("/dev/zero", o / "null.vcf"); },
         {"--import", "null.vcf", "buch.db"},
         1,
         keineGewoehnliche("null.vcf"),
         unveraendert},
        {"FifoAlsQuelle",
         [](const fs::path& o) { alsFifo(o / "fifo.csv"); },
         {"--import", "fifo.csv", "buch.db"},
         1,
         keineGewoehnliche("fifo.csv"),
         unveraendert},
        {"ProcMemAlsQuelle",
         [](const fs::path& o) { fs::create_symlink("/proc/self/mem", o / "mem.vcf"); },
         {"--import", "mem.vcf", "buch.db"},
         1,
         "adressen: „mem.vcf“ kann nicht gelesen werden: Ein-/Ausgabefehler" + Nichts,
         unveraendert},
        {"LeereVcf",
         [](const fs::path& o) { schreiben(o / "leer.vcf", ""); },
         {"--import", "leer.vcf", "buch.db"},
         1,
         "adressen: „leer.vcf“: Die Datei ist leer" + Nichts,
         unveraendert},
        {"LeereCsv",
         [](const fs::path& o) { schreiben(o / "leer.csv", ""); },
         {"--import", "leer.csv", "buch.db"},
         1,
         "adressen: „leer.csv“: Die Datei ist leer" + Nichts,
         unveraendert},
        {"NullzeichenInCsv",
         [](const fs::path& o) {
             // The null character is added as a string of length 1, because a plain literal would
             // end at it. The second record is sound and shows that the import goes on after the
             // bad one.
             schreiben(o / "null.csv",
                       "First Name,Last Name,Primary Email,Home Address,Home "
                       "City,Home ZipCode\r\nA" +
                           std::string(1, '\0') + "B,C,,,,\r\nD,E,,,,\r\n");
         },
         {"--import", "null.csv", "buch.db"},
         1,
         "adressen: „null.csv“: 1 Datensatz ist nicht lesbar und fehlt im Adressbuch.\n",
         [](const fs::path&, const Ergebnis& e) {
             EXPECT_EQ(e.aus,
                       "„null.csv“: 1 Eintrag in „buch.db“ hinzugefügt, 1 übersprungen.\n"
                       "„null.csv“, Zeile 2: übersprungen, Datensatz enthält ein Nullzeichen.\n");
         }},
        {"NullzeichenInVcard",
         [](const fs::path& o) {
             // The file itself holds no null character; it arises only when =00 is decoded, so a
             // check of the raw bytes would miss it.
             schreiben(o / "null.vcf",
                       "BEGIN:VCARD\r\nVERSION:2.1\r\nN;ENCODING=QUOTED-PRINTABLE:A=00B;C\r\n"
                       "END:VCARD\r\n");
         },
         {"--import", "null.vcf", "buch.db"},
         1,
         "adressen: „null.vcf“: 1 Datensatz ist nicht lesbar und fehlt im Adressbuch.\n",
         [](const fs::path& o, const Ergebnis& e) {
             EXPECT_EQ(e.aus,
                       "„null.vcf“: 0 Einträge in „buch.db“ hinzugefügt, 1 übersprungen.\n"
                       "„null.vcf“, Zeile 1: übersprungen, N in Zeile 3 enthält ein "
                       "Nullzeichen.\n");
             EXPECT_EQ(buchUnveraendert(o), "");
         }},
        {"SteuerzeichenAusDerDatei",
         [](const fs::path& o) {
             // The character set's name carries escape sequences that would clear a terminal and
             // set its title if they were printed raw.
             schreiben(o / "bunt.vcf",
                       "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=\x1b[2J\x1b]0;titel\x07:A;B\r\n"
                       "END:VCARD\r\n");
         },
         {"--import", "bunt.vcf", "buch.db"},
         1,
         "adressen: „bunt.vcf“: 1 Datensatz ist nicht lesbar und fehlt im Adressbuch.\n",
         [](const fs::path&, const Ergebnis& e) {
             // The escape character appears as the four characters \x1B. The name stops after "]0"
             // because the semicolon following it ends the parameter.
             EXPECT_EQ(e.aus,
                       "„bunt.vcf“: 0 Einträge in „buch.db“ hinzugefügt, 1 übersprungen.\n"
                       "„bunt.vcf“, Zeile 1: übersprungen, N in Zeile 3 ist nicht im "
                       "Zeichensatz „\\x1B[2J\\x1B]0“ lesbar.\n");
         }},
        {"ExportAufDasBuchSelbst",
         [](const fs::path& o) { fs::rename(o / "buch.db", o / "buch.csv"); },
         {"--export", "buch.csv", "--force", "buch.csv"},
         1,
         "adressen: Das Ziel „buch.csv“ ist das Adressbuch selbst; es braucht eine andere "
         "Datei.\n",
         [](const fs::path& o, const Ergebnis&) {
             // Even with --force the book keeps both rows under its new name.
             EXPECT_EQ(testhilfen::zeilen((o / "buch.csv").string()), Zwei);
         }},
        {"ExportAufEinenHardlinkDesBuchs",
         [](const fs::path& o) { fs::create_hard_link(o / "buch.db", o / "link.csv"); },
         {"--export", "link.csv", "--force", "buch.db"},
         1,
         "adressen: Das Ziel „link.csv“ ist das Adressbuch selbst; es braucht eine andere "
         "Datei.\n",
         unveraendert},
        {"ForceUeberFifo",
         [](const fs::path& o) { alsFifo(o / "aus.csv"); },
         {"--export", "aus.csv", "--force", "buch.db"},
         1,
         "adressen: Die Datei „aus.csv" + ersetztNicht,
         [](const fs::path& o, const Ergebnis&) {
             EXPECT_TRUE(fs::is_fifo(o / "aus.csv"));
             // Nothing but the two starting files: the refused export leaves no temporary file
             // behind.
             EXPECT_EQ(dateien(o), (std::vector<std::string>{"aus.csv", "buch.db"}));
         }},
        {"ForceUeberGeraet",
         [](const fs::path& o) { fs::create_symlink("/dev/null", o / "null.vcf"); },
         {"--export", "null.vcf", "--force", "buch.db"},
         1,
         "adressen: Die Datei „null.vcf" + ersetztNicht,
         [](const fs::path& o, const Ergebnis&) { EXPECT_TRUE(fs::is_symlink(o / "null.vcf")); }},
        {"BackupForceUeberFifo",
         [](const fs::path& o) { alsFifo(o / "sicher.db"); },
         {"--backup", "sicher.db", "--force", "buch.db"},
         1,
         "adressen: Die Sicherung „sicher.db" + ersetztNicht,
         [](const fs::path& o, const Ergebnis&) { EXPECT_TRUE(fs::is_fifo(o / "sicher.db")); }},
        {"NichtUtf8Quelle",
         [](const fs::path& o) {
             // Only the file's name is in Latin-1, with the single byte FC; the contents are valid
             // UTF-8, so the import itself has to succeed.
             schreiben(o / "m\xFCller.vcf",
                       "BEGIN:VCARD\r\nVERSION:3.0\r\nN:M\xC3\xBCller;Hans\r\n"
                       "END:VCARD\r\n");
         },
         {"--import", "m\xFCller.vcf", "buch.db"},
         0,
         "",
         [](const fs::path& o, const Ergebnis& e) {
             // The byte that is not UTF-8 is written out as \xFC, which keeps the message valid
             // text.
             EXPECT_EQ(e.aus, "„m\\xFCller.vcf“: 1 Eintrag in „buch.db“ hinzugefügt.\n");
             EXPECT_EQ(testhilfen::zeilen((o / "buch.db").string()).size(), 3u);
         }},
        {"NichtUtf8Ziel",
         [](const fs::path&) {},
         {"--export", "k\xFC.csv", "buch.db"},
         0,
         "",
         [](const fs::path& o, const Ergebnis&) {
             // The name on disk keeps the exact byte given on the command line; only messages
             // escape it.
             EXPECT_EQ(dateien(o), (std::vector<std::string>{"buch.db", "k\xFC.csv"}));
         }},
        {"QuotedPrintableMitVielenWeichenUmbruechen",
         [](const fs::path& o) {
             // Each "ab=" with its line end is a soft break that decodes to "ab", so 200000 of
             // them give one surname of 400001 characters with the final c. Copying the whole
             // value at each break would make the work grow with the square of the length.
             std::string vcf = "BEGIN:VCARD\r\nVERSION:2.1\r\nN;ENCODING=QUOTED-PRINTABLE:";
             for (int i = 0; i < 200000; ++i)
                 vcf += "ab=\r\n";
             vcf += "c;Q\r\nEND:VCARD\r\n";
             schreiben(o / "qp.vcf", vcf);
         },
         {"--import", "qp.vcf", "buch.db"},
         0,
         "",
         [](const fs::path& o, const Ergebnis&) {
             const auto z = testhilfen::zeilen((o / "buch.db").string());
             ASSERT_EQ(z.size(), 3u);
             std::string erwartet;
             for (int i = 0; i < 200000; ++i)
                 erwartet += "ab";
             // Row 2 is the imported one, after the two the book starts with.
             EXPECT_EQ(z[2][Spalte::Nachname], erwartet + "c");
         }},
    };
}

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of Fall. Without it
// a failure would show the parameter as raw bytes.
void PrintTo(const Fall& f, std::ostream* os) {
    *os << f.name;
}

class Aufruf : public ::testing::TestWithParam<Fall> {};

TEST_P(Aufruf, AntwortetEhrlich) {
    const Fall& f = GetParam();
    Ordner ordner;
    f.vorbereiten(ordner.pfad());
    const Ergebnis e = starten(ordner.pfad(), Start(f.argumente, f.umgebung));
    // Checked first: a run that was killed also has signal 9 and status -1, and the comparisons
    // below would then only repeat that in less clear words.
    ASSERT_FALSE(e.zuLang) << "läuft ohne Ende";
    EXPECT_EQ(e.signal, 0);
    EXPECT_EQ(e.status, f.status);
    EXPECT_EQ(e.fehler, f.fehler);
    f.pruefen(ordner.pfad(), e);
}

INSTANTIATE_TEST_SUITE_P(Reproduktionen, Aufruf, ::testing::ValuesIn(faelle()),
                         [](const auto& info) { return std::string(info.param.name); });

// Files built to make a reader hold many times their size; the import may take the file's size
// and 64 MiB more than the program needs to start.
TEST(Speicher, GebauteDateienBleibenImRahmen) {
    if (UnterSanitizer)
        GTEST_SKIP() << "the sanitizers' shadow memory makes resident sizes meaningless";
    constexpr std::size_t Groesse = 20 << 20;
    // Each file repeats one character 20 Mi times: blank lines, commas in a type list, empty
    // address parts. A reader keeping an element of, say, 32 bytes for each would need 640 MiB.
    // The cards are otherwise valid and must be imported.
    const std::map<std::string, std::string> dateien = {
        {"leerzeilen.vcf",
         "BEGIN:VCARD\nVERSION:3.0\nFN:Leer\n" + std::string(Groesse, '\n') + "END:VCARD\n"},
        {"kommas.vcf", "BEGIN:VCARD\nVERSION:3.0\nFN:Komma\nADR;TYPE=" + std::string(Groesse, ',') +
                           ":;;Weg 1;Ort;;12345;\nEND:VCARD\n"},
        {"semikolons.vcf", "BEGIN:VCARD\nVERSION:3.0\nFN:Semi\nADR:;;Weg 2;Ort;;12345" +
                               std::string(Groesse, ';') + "\nEND:VCARD\n"},
    };
    Ordner start;
    // The peak of a run that only prints its version stands for the libraries and the start
    // itself; it is subtracted below.
    const long grundKiB = starten(start.pfad(), Start({"--version"})).spitzeKiB;
    for (const auto& [name, inhalt] : dateien) {
        SCOPED_TRACE(name);
        Ordner ordner;
        schreiben(ordner.pfad() / name, inhalt);
        const Ergebnis e = starten(ordner.pfad(), Start({"--import", name, "buch.db"}));
        EXPECT_EQ(e.status, 0) << e.fehler;
        // Everything is in KiB: the file's bytes shifted by 10, plus 64 << 10 = 65536. For a file
        // of 20 MiB this allows about 86016 KiB above the base.
        EXPECT_LE(e.spitzeKiB - grundKiB, static_cast<long>((inhalt.size() >> 10) + (64 << 10)));
        EXPECT_EQ(testhilfen::zeilen(ordner.datei("buch.db")).size(), 3u);
    }
}

TEST(Speicher, ZuWenigArbeitsspeicherIstEineDeutscheZeile) {
    if (UnterSanitizer)
        GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
    Ordner ordner;
    // Sparse: takes no disk, but the reader must hold 512 MiB.
    { std::ofstream(ordner.datei("gross.csv")); }
    // The stream above is closed by its scope before the file grows; the added part reads as
    // zeros.
    fs::resize_file(ordner.datei("gross.csv"), 512 << 20);
    Start s({"--import", "gross.csv", "buch.db"});
    // Half the file's size, so holding the contents has to fail. The checks want exit status 1 and
    // no signal, whereas an allocation failure nobody catches would end in an abort.
    s.datenGrenze = 256 << 20;
    const Ergebnis e = starten(ordner.pfad(), s);
    EXPECT_EQ(e.signal, 0);
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.fehler,
              "adressen: Zu wenig Arbeitsspeicher; der Aufruf ist abgebrochen, nichts wurde "
              "geändert.\n");
    EXPECT_EQ(buchUnveraendert(ordner.pfad()), "");
}

// Interrupted while another program holds the address book, so that the temporary file is
// there for certain: the signal ends the program as usual, and nothing of it is left.
TEST(Signale, LassenKeineHalbeKopieZurueck) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        for (const std::vector<std::string>& aufruf :
             {std::vector<std::string>{"--export", "aus.vcf", "buch.db"},
              std::vector<std::string>{"--backup", "sicher.db", "buch.db"}}) {
            SCOPED_TRACE(aufruf[0] + " " + std::to_string(signal));
            Ordner ordner;
            testhilfen::Fremdverbindung sperre(ordner.datei("buch.db"));
            // The exclusive lock keeps the program from reading the book, so it waits with its
            // temporary file in place instead of finishing before the signal arrives.
            ASSERT_EQ(sperre.ausfuehren("BEGIN EXCLUSIVE"), "");
            bool gesehen = false;
            const Ergebnis e = starten(ordner.pfad(), Start(aufruf), [&](pid_t pid) {
                // After eight seconds without a dot file the signal is sent all the same, so the
                // child does not linger; gesehen then stays false and fails the test below.
                const auto frist = std::chrono::steady_clock::now() + std::chrono::seconds(8);
                while (!gesehen && std::chrono::steady_clock::now() < frist) {
                    for (const std::string& n : dateien(ordner.pfad()))
                        gesehen = gesehen || n.starts_with(".");
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                ::kill(pid, signal);
            });
            // Released only after the child has ended: earlier, the copy could run to completion
            // before the signal.
            ASSERT_EQ(sperre.ausfuehren("ROLLBACK"), "");
            EXPECT_TRUE(gesehen);
            // A caller such as a shell has to see a real end by this signal, not an ordinary exit
            // with some status after the cleanup.
            EXPECT_EQ(e.signal, signal);
            EXPECT_EQ(dateien(ordner.pfad()), (std::vector<std::string>{"buch.db"}));
        }
    }
}

// A copy holds the same personal data as the address book: it is never more open than the
// book, and the umask still takes bits away.
TEST(Rechte, NeueDateienSindNieOffenerAlsDasBuch) {
    struct Fall {
        mode_t buch, umask, erwartet;
    };
    // The expected mode is the book's mode without the umask's bits: 0666 with 022 gives 0644,
    // 0666 with 077 gives 0600, and 0640 with 022 stays 0640. A result of 0644 for a book of 0600
    // would open the copy to others.
    for (const Fall f : {Fall{0600, 022, 0600}, Fall{0666, 077, 0600}, Fall{0640, 022, 0640},
                         Fall{0666, 022, 0644}}) {
        for (const std::string ziel : {"aus.csv", "aus.vcf", "sicher.db"}) {
            // to_string prints the modes in decimal, so 0600 appears as 384 in a failure.
            SCOPED_TRACE(ziel + " " + std::to_string(f.buch) + " " + std::to_string(f.umask));
            Ordner ordner;
            // chmod ignores the umask, so the book has exactly the mode of the case.
            ASSERT_EQ(::chmod(ordner.datei("buch.db").c_str(), f.buch), 0);
            Start s({ziel == "sicher.db" ? "--backup" : "--export", ziel, "buch.db"});
            // Set in the child by starten(), so the test process keeps its own umask for the files
            // it creates.
            s.umask = f.umask;
            const Ergebnis e = starten(ordner.pfad(), s);
            ASSERT_EQ(e.status, 0) << e.fehler;
            struct stat info {};
            ASSERT_EQ(::stat(ordner.datei(ziel).c_str(), &info), 0);
            // st_mode also carries the file type; the mask leaves the nine permission bits.
            EXPECT_EQ(info.st_mode & 0777, f.erwartet);
        }
    }
}

}  // namespace
