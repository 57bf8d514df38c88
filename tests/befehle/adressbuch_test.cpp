// Creating and copying address books on real files, as the command line does it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "adressbuch.h"
#include "befehlsfehler.h"
#include "testhilfen.h"

namespace fs = std::filesystem;
namespace adressbuch = befehle::adressbuch;
using befehle::BefehlsFehler;
using testhilfen::Zeile;

namespace {

// Calls anlegen, bereitstellen and sichern on SQLite files in a temporary folder and checks what
// each call leaves behind. The fixture supplies the folder and two paths in it; most tests fill
// buch with the two rows below, make the call and read the rows back. Refusals are compared word
// for word with the text of the BefehlsFehler. The folder listing is the second witness: a
// journal, a half-written copy or a wrongly created file shows up as an extra name.
const std::vector<Zeile> Zwei = {
    {"1", "Anna", "Berg", "10115 Berlin", "Lindenweg 3", "anna@example.org", "07.02.2018 14:03:59"},
    {"2", "Jörg", "Schäfer", "80331 München", "", "", "07.02.2018 14:05:10"}};

// The names in the folder, so a test sees any file left behind.
std::vector<std::string> inhalt(const fs::path& ordner) {
    std::vector<std::string> namen;
    for (const auto& eintrag : fs::directory_iterator(ordner))
        namen.push_back(eintrag.path().filename().string());
    // directory_iterator promises no order, so the names are sorted by bytes. Expected lists must
    // follow that order: capitals come before small letters ("Adressen.db" before "leer.db"), and
    // ':' comes before both.
    std::sort(namen.begin(), namen.end());
    return namen;
}

mode_t rechte(const std::string& datei) {
    struct stat info {};
    stat(datei.c_str(), &info);
    // The mask drops the file type bits, so the result compares directly with octal rights such as
    // 0600.
    return info.st_mode & 0777;
}

class AdressbuchTest : public ::testing::Test {
  protected:
    // Must stay ahead of the two paths: members are initialised in the order of declaration, and
    // both initialisers call ordner.datei(). GoogleTest builds a new fixture object for each test.
    testhilfen::TempVerzeichnis ordner;
    std::string buch = ordner.datei("Adressen.db");
    std::string kopie = ordner.datei("Kopie.db");
};

// ---- Creating ----

TEST_F(AdressbuchTest, AnlegenGibtDieTabelleDesFenstersOhneZeilen) {
    adressbuch::anlegen(buch);
    // pk is the column's position in the primary key, counted from 1, and 0 for a column outside
    // it. So only ID carries "1".
    const auto spalten =
        testhilfen::abfrage(buch, "SELECT name, type, pk FROM pragma_table_info('Namen')");
    const std::vector<std::vector<std::string>> erwartet = {
        {"ID", "INTEGER", "1"},   {"Vorname", "TEXT", "0"}, {"Nachname", "TEXT", "0"},
        {"Wohnort", "TEXT", "0"}, {"Strasse", "TEXT", "0"}, {"EMail", "TEXT", "0"},
        {"Datum", "TEXT", "0"}};
    EXPECT_EQ(spalten, erwartet);
    EXPECT_TRUE(testhilfen::zeilen(buch).empty());
    EXPECT_EQ(inhalt(ordner.pfad()), std::vector<std::string>{"Adressen.db"});
    // The rights of a new file are 0666 less the umask, for example 0666 & ~022 = 0644. The umask
    // can only be read by setting it, so the lambda sets 0 and puts the old value back at once; it
    // belongs to the whole process.
    EXPECT_EQ(
        rechte(buch), 0666 & ~[] {
            const mode_t m = umask(0);
            umask(m);
            return m;
        }());
}

TEST_F(AdressbuchTest, AnlegenLaesstJedeVorhandeneDateiInRuhe) {
    // An address book, an empty file (what a failed start leaves) and a dangling link.
    testhilfen::erzeugeDatenbank(buch, testhilfen::Schema::IntegerPrimaryKey, Zwei);
    std::ofstream(ordner.datei("leer.db")).flush();
    // A symlink may point to a name that does not exist. fs::exists() follows links and reports
    // such a link as missing, so a check built on it alone would let the new file be created
    // through the link.
    fs::create_symlink(ordner.datei("nirgends.db"), ordner.datei("verweis.db"));
    for (const std::string name : {"Adressen.db", "leer.db", "verweis.db"}) {
        SCOPED_TRACE(name);
        const std::string datei = ordner.datei(name);
        EXPECT_EQ(testhilfen::meldungVon<BefehlsFehler>([&] { adressbuch::anlegen(datei); }),
                  "Die Datei „" + datei + "“ gibt es schon; --new legt nur neue Adressbücher an.");
    }
    EXPECT_EQ(testhilfen::zeilen(buch), Zwei);
    EXPECT_EQ(fs::file_size(ordner.datei("leer.db")), 0u);
    // Looks at the link's target: nothing may have been created through the link.
    EXPECT_FALSE(fs::exists(ordner.datei("nirgends.db")));
    EXPECT_EQ(inhalt(ordner.pfad()),
              (std::vector<std::string>{"Adressen.db", "leer.db", "verweis.db"}));
}

TEST_F(AdressbuchTest, AnlegenInGesperrtemOrdnerHinterlaesstNichts) {
    // Permission bits do not stop root, so the call would succeed and the expected error would
    // never come.
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write anywhere";
    const fs::path zu = ordner.pfad() / "zu";
    fs::create_directory(zu);
    // Read and search rights without write: names in the folder can be looked up, but no entry can
    // be added.
    fs::permissions(zu, fs::perms::owner_read | fs::perms::owner_exec);
    const std::string datei = (zu / "a.db").string();
    EXPECT_EQ(testhilfen::meldungVon<BefehlsFehler>([&] { adressbuch::anlegen(datei); }),
              "Das Adressbuch „" + datei + "“ kann nicht angelegt werden: Permission denied");
    // Deleting a file that was left in the folder would need write permission again. The check
    // above is an EXPECT, not an ASSERT, so this line is reached even if the message differs.
    fs::permissions(zu, fs::perms::owner_all);
    EXPECT_TRUE(inhalt(zu).empty());
}

// SQLite reads "file:..." as a URI; a file of that name must still be a plain file.
// The standard address book of the menu: made when missing or empty (0 bytes, as a failed start
// of an older version left it); a file that holds anything keeps every byte.
TEST_F(AdressbuchTest, BereitstellenLegtNurFehlendeOderLeereDateienAn) {
    struct Fall {
        const char* name;
        const char* inhalt;  // nullptr: no file
        bool angelegt;
    };
    // The last case marks the boundary: a single newline already counts as content, so only a size
    // of exactly 0 bytes allows creation.
    const Fall faelle[] = {
        {"fehlt", nullptr, true},
        {"0 Byte", "", true},
        {"Text", "Anna;Berg\n", false},
        {"ein Byte", "\n", false},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // A new folder for each case, because all of them use the same file name and the first
        // needs it to be missing.
        testhilfen::TempVerzeichnis tmp;
        const std::string datei = tmp.datei("Adressen.db");
        // Tests the pointer, not the text: "" still opens the stream and leaves a file of 0 bytes,
        // while nullptr creates none.
        if (f.inhalt)
            std::ofstream(datei, std::ios::binary) << f.inhalt;
        EXPECT_EQ(adressbuch::bereitstellen(datei), f.angelegt);
        if (f.angelegt) {
            // sqlite_master keeps the text of each CREATE statement. Exactly one row equal to
            // Schema means the table was made from that text and no further table or index came
            // with it.
            EXPECT_EQ(testhilfen::abfrage(datei, "SELECT sql FROM sqlite_master"),
                      (std::vector<std::vector<std::string>>{{adressbuch::Schema}}));
        } else {
            std::ifstream ein(datei, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(ein), {}), f.inhalt);
        }
        EXPECT_EQ(inhalt(tmp.pfad()), std::vector<std::string>{"Adressen.db"});
    }
    // An address book with entries is opened as it is.
    testhilfen::erzeugeDatenbank(buch, testhilfen::Schema::IntegerPrimaryKey, Zwei);
    EXPECT_FALSE(adressbuch::bereitstellen(buch));
    EXPECT_EQ(testhilfen::zeilen(buch), Zwei);
}

TEST_F(AdressbuchTest, NamenDieSqliteAndersLiestBleibenDateinamen) {
    const fs::path vorher = fs::current_path();
    // The names must reach the calls bare, without a folder in front, for SQLite's special
    // meanings to apply: as a URI the first would open a database in memory, and so would
    // ":memory:". Either would leave no file. The working directory belongs to the whole process,
    // so it is put back before the checks.
    fs::current_path(ordner.pfad());
    adressbuch::anlegen("file:a.db?mode=memory");
    adressbuch::sichern("file:a.db?mode=memory", ":memory:", false);
    fs::current_path(vorher);
    EXPECT_EQ(inhalt(ordner.pfad()),
              (std::vector<std::string>{":memory:", "file:a.db?mode=memory"}));
    EXPECT_TRUE(testhilfen::zeilen(ordner.datei(":memory:")).empty());
}

// ---- Copying ----

TEST_F(AdressbuchTest, SichernKopiertAllesUndBehaeltDieRechte) {
    testhilfen::erzeugeDatenbank(buch, testhilfen::Schema::IntegerPrimaryKey, Zwei);
    // 0600 differs from what a usual umask gives a new file (0644 with 022), so the copy can only
    // match if the rights are taken over from the source.
    fs::permissions(buch, fs::perms::owner_read | fs::perms::owner_write);
    adressbuch::sichern(buch, kopie, false);
    EXPECT_EQ(testhilfen::zeilen(kopie), Zwei);
    EXPECT_EQ(rechte(kopie), 0600u);
    EXPECT_EQ(inhalt(ordner.pfad()), (std::vector<std::string>{"Adressen.db", "Kopie.db"}));
}

TEST_F(AdressbuchTest, SichernUeberschreibtNurMitForce) {
    testhilfen::erzeugeDatenbank(buch, testhilfen::Schema::IntegerPrimaryKey, Zwei);
    // The old copy holds one row and the source two, so the row count tells whether the refused
    // call left it alone and the forced one replaced it.
    testhilfen::erzeugeDatenbank(kopie, testhilfen::Schema::IntegerPrimaryKey, {Zwei[0]});
    EXPECT_EQ(
        testhilfen::meldungVon<BefehlsFehler>([&] { adressbuch::sichern(buch, kopie, false); }),
        "Die Sicherung „" + kopie + "“ gibt es schon; --force überschreibt sie.");
    EXPECT_EQ(testhilfen::zeilen(kopie).size(), 1u);
    adressbuch::sichern(buch, kopie, true);
    EXPECT_EQ(testhilfen::zeilen(kopie), Zwei);
}

TEST_F(AdressbuchTest, SichernVerweigertUndHinterlaesstNichts) {
    testhilfen::erzeugeDatenbank(buch, testhilfen::Schema::IntegerPrimaryKey, Zwei);
    std::ofstream(ordner.datei("text.txt")) << "Keine Datenbank, aber lang genug für einen Kopf.\n";
    fs::create_symlink(buch, ordner.datei("verweis.db"));
    const std::string fehlt = ordner.datei("fehlt.db");
    const std::string text = ordner.datei("text.txt");
    const std::string verweis = ordner.datei("verweis.db");
    const std::string keinOrdner = ordner.datei("fehlt/k.db");
    struct Fall {
        std::string quelle, ziel;
        bool force;
        // Both copies onto the book itself pass force = true, so the refusal cannot come from the
        // target existing already. The link case shows that a different name for the same file is
        // recognised too.
        std::string meldung;
    } faelle[] = {
        {fehlt, kopie, false,
         "Das Adressbuch „" + fehlt +
             "“ kann nicht gesichert werden: unable to open database file"},
        {text, kopie, false,
         "Das Adressbuch „" + text + "“ kann nicht gesichert werden: file is not a database"},
        {buch, buch, true,
         "Die Sicherung „" + buch + "“ ist das Adressbuch selbst; sie braucht eine andere Datei."},
        {buch, verweis, true,
         "Die Sicherung „" + verweis +
             "“ ist das Adressbuch selbst; sie braucht eine andere Datei."},
        {buch, keinOrdner, false,
         "Die Sicherung „" + keinOrdner +
             "“ kann nicht geschrieben werden: Datei oder Ordner nicht gefunden"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.quelle + " -> " + f.ziel);
        EXPECT_EQ(testhilfen::meldungVon<BefehlsFehler>(
                      [&] { adressbuch::sichern(f.quelle, f.ziel, f.force); }),
                  f.meldung);
    }
    EXPECT_EQ(testhilfen::zeilen(buch), Zwei);
    // Neither "fehlt.db" nor "Kopie.db" is listed: opening a missing source does not create it,
    // and a failed copy leaves no target.
    EXPECT_EQ(inhalt(ordner.pfad()),
              (std::vector<std::string>{"Adressen.db", "text.txt", "verweis.db"}));
}

// What is committed goes into the copy; what another program has not committed yet does not.
TEST_F(AdressbuchTest, SichernNebenOffenenVerbindungen) {
    testhilfen::erzeugeDatenbank(buch, testhilfen::Schema::IntegerPrimaryKey, Zwei);
    // The SELECT inside BEGIN takes a shared lock that lasts until the transaction ends. BEGIN
    // IMMEDIATE below can still reserve the right to write beside it, whereas BEGIN EXCLUSIVE
    // would be refused.
    testhilfen::Fremdverbindung fenster(buch);
    // The window keeps the read transaction of its last list open.
    ASSERT_EQ(fenster.ausfuehren("BEGIN; SELECT * FROM Namen;"), "");
    testhilfen::Fremdverbindung schreiber(buch);
    ASSERT_EQ(schreiber.ausfuehren("BEGIN IMMEDIATE; DELETE FROM Namen WHERE ID = 1;"
                                   "INSERT INTO Namen VALUES (3, 'Eva', 'Weiß', '', '', '', '');"),
              "");
    adressbuch::sichern(buch, kopie, false);
    // Had the open transaction leaked into the copy, it would hold Jörg and Eva instead of Anna
    // and Jörg.
    EXPECT_EQ(testhilfen::zeilen(kopie), Zwei);
}

// A writer in the middle of its commit holds the file exclusively: the copy waits for it,
// and gives up with SQLite's message and without a file once its patience is used up.
TEST_F(AdressbuchTest, SichernWartetAufEinenSchreiber) {
    testhilfen::erzeugeDatenbank(buch, testhilfen::Schema::IntegerPrimaryKey, Zwei);
    // Held by pointer so that the thread below can close the connection right after its commit.
    auto schreiber = std::make_unique<testhilfen::Fremdverbindung>(buch);
    ASSERT_EQ(schreiber->ausfuehren("BEGIN EXCLUSIVE; UPDATE Namen SET Vorname = 'Anne' WHERE ID = 1;"),
              "");
    EXPECT_EQ(testhilfen::meldungVon<BefehlsFehler>(
                  [&] { adressbuch::sichern(buch, kopie, false, std::chrono::milliseconds(50)); }),
              "Das Adressbuch „" + buch + "“ kann nicht gesichert werden: database is locked");
    // Besides the writer's own journal, nothing.
    EXPECT_EQ(inhalt(ordner.pfad()),
              (std::vector<std::string>{"Adressen.db", "Adressen.db-journal"}));

    std::thread fertig([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(schreiber->ausfuehren("COMMIT"), "");
        schreiber.reset();
    });
    // The patience of 30 seconds is far above the writer's 300 ms, so a slow machine does not turn
    // the wait into a failure.
    adressbuch::sichern(buch, kopie, false, std::chrono::seconds(30));
    // The thread uses schreiber by reference and must end before that goes out of scope;
    // destroying a thread that has not been joined ends the program.
    fertig.join();
    // "Anne" instead of "Anna" shows that the copy was taken after the commit. Column 1 is
    // Vorname.
    EXPECT_EQ(testhilfen::zeilen(kopie)[0][1], "Anne");
}

}  // namespace
