// Faults of the database file injected while the program runs: each must end in the error
// dialog with the library's message, leave every committed row as it was, and let the same
// action succeed once the fault is gone.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "lauf.h"

using namespace testhilfen;
using namespace zuv;

namespace {

// Runs the clean-up at the end of the scope, also when an assertion returns early.
struct Danach {
    std::function<void()> tun;
    ~Danach() {
        if (tun)
            tun();
    }
};

// The rows after adding, changing and deleting once each.
std::vector<Zeile> nachAllenDrei() {
    auto z = nachher(Aktion::Hinzufuegen);
    z[1] = nachher(Aktion::Aendern)[1];
    z.erase(z.begin() + 2);
    return z;
}

class Stoerfall : public DreiZeilenTest {};

// Another process holds a write lock (BEGIN IMMEDIATE) or an unfinished read while the user
// acts. A statement that needs the lock fails with the connection's prefix; a COMMIT that
// cannot get the file fails with the library's message alone and leaves the change pending.
TEST_F(Stoerfall, AnotherProcessHoldingALock) {
    enum class Sperre { Schreiber, Leser };
    struct Fall {
        Sperre sperre;
        Aktion aktion;
        const char* fehler;  // "" when the action is not hindered
    };
    const Fall faelle[] = {
        {Sperre::Schreiber, Aktion::Hinzufuegen, Gesperrt},
        {Sperre::Schreiber, Aktion::Aendern, Gesperrt},
        {Sperre::Schreiber, Aktion::Loeschen, Gesperrt},
        {Sperre::Schreiber, Aktion::Neuladen, ""},
        {Sperre::Leser, Aktion::Hinzufuegen, "database is locked"},
        {Sperre::Leser, Aktion::Aendern, "database is locked"},
        {Sperre::Leser, Aktion::Loeschen, "database is locked"},
        {Sperre::Leser, Aktion::Neuladen, ""},
    };
    for (const Fall& f : faelle) {
        const bool schreiber = f.sperre == Sperre::Schreiber;
        SCOPED_TRACE(std::string(schreiber ? "BEGIN IMMEDIATE" : "offener Lesevorgang") + ", " +
                     name(f.aktion));
        const DreiZeilenBuch buch;
        const std::string& db = buch.datei;
        Programm p(db);
        p.starten();
        ASSERT_TRUE(p.fenster.fehler.empty());
        vorbereiten(p, f.aktion);
        const auto felderVorher = p.fenster.felder;
        const auto listeVorher = p.fenster.liste;

        Fremdverbindung andere(db);
        ASSERT_EQ(
            andere.ausfuehren(schreiber ? "BEGIN IMMEDIATE" : "BEGIN; SELECT count(*) FROM Namen"),
            "");
        druecken(p, f.aktion);

        if (*f.fehler == '\0') {
            EXPECT_TRUE(p.fenster.fehler.empty());
            EXPECT_EQ(p.fenster.liste, listeVorher);
            EXPECT_EQ(andere.ausfuehren("ROLLBACK"), "");
            EXPECT_EQ(zeilen(db), dreiZeilen());
            continue;
        }
        ASSERT_EQ(p.fenster.fehler, std::vector<std::string>{f.fehler});
        EXPECT_FALSE(p.fenster.beendetMit.has_value());
        // Nothing committed: the other connection still sees the rows as they were.
        EXPECT_EQ(andere.zeilen(), dreiZeilen());
        // The list is not reloaded; a failing statement leaves the fields as typed, a failing
        // commit after them cleared (deleting clears none).
        EXPECT_EQ(p.fenster.liste, listeVorher);
        if (schreiber || f.aktion == Aktion::Loeschen)
            EXPECT_EQ(p.fenster.felder, felderVorher);
        else
            EXPECT_EQ(p.fenster.feld(Feld::EditVorname), "");
        EXPECT_EQ(p.fenster.hinzuSichtbar, f.aktion == Aktion::Hinzufuegen);

        ASSERT_EQ(andere.ausfuehren("ROLLBACK"), "");
        p.fenster.fehler.clear();
        vorbereiten(p, f.aktion);
        druecken(p, f.aktion);
        EXPECT_TRUE(p.fenster.fehler.empty()) << p.fenster.fehler.front();
        auto erwartet = nachher(f.aktion);
        if (!schreiber && f.aktion == Aktion::Hinzufuegen)
            // The first insert stayed pending in the open transaction ("Neuer Eintrag" saw it
            // and proposed 5) and was committed with the second one.
            erwartet.push_back({"5", "Dora", "Eck", "", "", "", "07.02.2018 14:03:59"});
        EXPECT_EQ(zeilen(db), erwartet);
        EXPECT_EQ(integritaet(db), "ok");
    }
}

// BEGIN EXCLUSIVE needs the file free of readers. The program sitting idle holds none; here the
// other process takes it between a change's commit and the reload that follows.
TEST_F(Stoerfall, AnotherProcessTakingTheFileExclusively) {
    Programm p(datei);
    p.starten();
    Fremdverbindung andere(datei);
    EXPECT_EQ(andere.ausfuehren("BEGIN EXCLUSIVE"), "");
    EXPECT_EQ(andere.ausfuehren("ROLLBACK"), "");

    p.fenster.beimNaechstenLeeren = [&] { ASSERT_EQ(andere.ausfuehren("BEGIN EXCLUSIVE"), ""); };
    p.hinzufuegen({"Dora", "Eck", "", "", ""});
    EXPECT_EQ(p.fenster.fehler, std::vector<std::string>{Gesperrt});
    // The insert was committed before the reload failed.
    EXPECT_EQ(andere.zeilen(), nachher(Aktion::Hinzufuegen));
    EXPECT_TRUE(p.fenster.liste.empty());
    EXPECT_EQ(p.form->zeilenzahl(), 0);
    EXPECT_TRUE(p.fenster.hinzuSichtbar);

    // Everything that reads or writes fails alike while the lock is held.
    p.fenster.fehler.clear();
    p.tun(&TForm1::ButtonNummerClick);
    p.tun(&TForm1::ButtonNeuClick);
    p.tippen(Feld::EditNummer, "2");
    p.tun(&TForm1::ButtonAendernClick);
    p.loeschen(Knopf::Ja);
    p.tun(&TForm1::ButtonSucheNameClick);
    EXPECT_EQ(p.fenster.fehler, std::vector<std::string>(5, Gesperrt));
    EXPECT_FALSE(p.fenster.beendetMit.has_value());

    ASSERT_EQ(andere.ausfuehren("ROLLBACK"), "");
    p.fenster.fehler.clear();
    p.tun(&TForm1::ButtonNummerClick);
    EXPECT_EQ(p.fenster.liste.size(), 4u);
    p.hinzufuegen({"Emil", "Fink", "", "", ""});
    EXPECT_TRUE(p.fenster.fehler.empty());
    auto erwartet = nachher(Aktion::Hinzufuegen);
    erwartet.push_back({"5", "Emil", "Fink", "", "", "", "07.02.2018 14:03:59"});
    EXPECT_EQ(zeilen(datei), erwartet);
}

// Whatever keeps the probe from reading seven columns of Namen ends the start with the one
// message; once the file is right again the program starts normally.
TEST_F(Stoerfall, StartOnABadFile) {
    struct Fall {
        const char* name;
        std::function<void(const std::string& db)> stoeren;
    };
    const Fall faelle[] = {
        {"file held by BEGIN EXCLUSIVE", {}},
        {"header overwritten",
         [](const std::string& db) { schreiben(db, 0, std::string(100, 'x')); }},
        {"table page overwritten", [](const std::string& db) { seiteZerstoeren(db, 2); }},
        {"plain text file",
         [](const std::string& db) { ersetzen(db, "ID;Vorname;Nachname\n1;Anna;Berg\n"); }},
        {"empty file", [](const std::string& db) { ersetzen(db, ""); }},
        {"missing file", [](const std::string& db) { std::filesystem::remove(db); }},
        {"directory named Adressen.db",
         [](const std::string& db) {
             std::filesystem::remove(db);
             std::filesystem::create_directory(db);
         }},
        {"Namen with six columns",
         [](const std::string& db) { sql(db, "ALTER TABLE Namen DROP COLUMN Datum"); }},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const DreiZeilenBuch buch;
        const std::string& db = buch.datei;
        std::unique_ptr<Fremdverbindung> sperre;
        if (f.stoeren) {
            f.stoeren(db);
        } else {
            sperre = std::make_unique<Fremdverbindung>(db);
            ASSERT_EQ(sperre->ausfuehren("BEGIN EXCLUSIVE"), "");
        }
        {
            Programm p(db);
            p.starten();
            EXPECT_EQ(p.fenster.nachrichten,
                      std::vector<std::string>{std::string(TForm1::Startfehler) + "\r\n" + db +
                                               "\r\n" + TForm1::Weiterhilfe});
            EXPECT_EQ(p.fenster.beendetMit, 1);
            EXPECT_TRUE(p.fenster.fehler.empty());
            EXPECT_TRUE(p.fenster.hinweise.empty());
            EXPECT_TRUE(p.fenster.liste.empty());
        }
        sperre.reset();
        std::filesystem::remove_all(db);
        erzeugeDatenbank(db, Schema::IntegerPrimaryKey, dreiZeilen());
        Programm p(db);
        p.starten();
        EXPECT_TRUE(p.fenster.nachrichten.empty());
        EXPECT_EQ(p.fenster.liste.size(), 3u);
    }
}

// The file damaged or changed by someone else while the program runs, in the moment after the
// program's last commit: the reload reports it, the committed change is in the file, and once
// the file is repaired the program reads it all again without a restart.
TEST_F(Stoerfall, FileDamagedWhileRunning) {
    struct Fall {
        const char* name;
        std::function<void(const std::string& db)> stoeren;
        std::function<void(const std::string& db, const std::string& vorher)> reparieren;
        const char* fehler;
    };
    const auto zurueck = [](const std::string& db, const std::string& vorher) {
        ersetzen(db, vorher);
    };
    const Fall faelle[] = {
        {"header overwritten",
         [](const std::string& db) { schreiben(db, 0, std::string(100, 'x')); }, zurueck,
         "SQLite3Connection1 : file is not a database"},
        {"table page overwritten", [](const std::string& db) { seiteZerstoeren(db, 2); }, zurueck,
         "SQLite3Connection1 : database disk image is malformed"},
        {"replaced by text in place",
         [](const std::string& db) { ersetzen(db, "ID;Vorname;Nachname\n1;Anna;Berg\n"); }, zurueck,
         "SQLite3Connection1 : file is not a database"},
        {"column Datum dropped",
         [](const std::string& db) { sql(db, "ALTER TABLE Namen DROP COLUMN Datum"); },
         [](const std::string& db, const std::string&) {
             sql(db, "ALTER TABLE Namen ADD COLUMN Datum TEXT");
         },
         "SQLite3Connection1 : Das Ergebnis hat 6 Spalten, gebraucht werden 7"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const DreiZeilenBuch buch;
        const std::string& db = buch.datei;
        Programm p(db);
        p.starten();
        vorbereiten(p, Aktion::Aendern);
        std::string vorher;
        p.fenster.beimNaechstenLeeren = [&] {
            vorher = lesen(db);
            f.stoeren(db);
        };
        druecken(p, Aktion::Aendern);
        ASSERT_EQ(p.fenster.fehler, std::vector<std::string>{f.fehler});
        EXPECT_TRUE(p.fenster.liste.empty());
        // Reading again does not make it go away, and does not end the program.
        p.tun(&TForm1::ButtonNummerClick);
        EXPECT_EQ(p.fenster.fehler.size(), 2u);
        EXPECT_FALSE(p.fenster.beendetMit.has_value());

        f.reparieren(db, vorher);
        p.fenster.fehler.clear();
        p.tun(&TForm1::ButtonNummerClick);
        EXPECT_TRUE(p.fenster.fehler.empty()) << p.fenster.fehler.front();
        ASSERT_EQ(p.fenster.liste.size(), 3u);
        EXPECT_EQ(p.fenster.liste[1], "2 Adler, Berndt");
        EXPECT_EQ(integritaet(db), "ok");
        auto erwartet = nachher(Aktion::Aendern);
        if (std::string(f.name) == "column Datum dropped")
            for (auto& z : erwartet)
                z[6] = "";  // the other process dropped the column with its values
        EXPECT_EQ(zeilen(db), erwartet);
    }
}

// A file the program can only read (read-only medium, immutable file): it starts and shows
// everything, and every change fails. SQLite has opened such a file read-only for good, so
// changes work again only after a restart.
TEST_F(Stoerfall, ReadOnlyFile) {
    const std::string NurLesen = "SQLite3Connection1 : attempt to write a readonly database";
    struct Fall {
        const char* name;
        std::function<std::string(const std::string& dir, const std::string& db, bool ja)> setzen;
    };
    const Fall faelle[] = {
        {"chattr +i", [](const std::string&, const std::string& db,
                         bool ja) { return unveraenderlich(db, ja); }},
        {"read-only bind mount",
         [](const std::string& dir, const std::string&, bool ja) { return nurLesbar(dir, ja); }},
    };
    std::string uebersprungen;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const DreiZeilenBuch buch;
        const std::string& db = buch.datei;
        if (const std::string grund = f.setzen(buch.tmp.pfad(), db, true); !grund.empty()) {
            uebersprungen += std::string(f.name) + " (" + grund + ") ";
            continue;
        }
        Danach aufheben{[&] { f.setzen(buch.tmp.pfad(), db, false); }};
        {
            Programm p(db);
            p.starten();
            EXPECT_TRUE(p.fenster.nachrichten.empty());
            EXPECT_EQ(p.fenster.liste.size(), 3u);
            for (Aktion a : {Aktion::Hinzufuegen, Aktion::Aendern, Aktion::Loeschen}) {
                SCOPED_TRACE(name(a));
                p.fenster.fehler.clear();
                vorbereiten(p, a);
                const auto felder = p.fenster.felder;
                druecken(p, a);
                EXPECT_EQ(p.fenster.fehler, std::vector<std::string>{NurLesen});
                EXPECT_EQ(p.fenster.felder, felder);
                EXPECT_EQ(p.fenster.liste.size(), 3u);
            }
            EXPECT_EQ(zeilen(db), dreiZeilen());

            ASSERT_EQ(f.setzen(buch.tmp.pfad(), db, false), "");
            aufheben.tun = nullptr;
            p.fenster.fehler.clear();
            vorbereiten(p, Aktion::Hinzufuegen);
            druecken(p, Aktion::Hinzufuegen);
            EXPECT_EQ(p.fenster.fehler, std::vector<std::string>{NurLesen}) << "until restarted";
        }
        Programm p(db);
        p.starten();
        for (Aktion a : {Aktion::Hinzufuegen, Aktion::Aendern, Aktion::Loeschen}) {
            vorbereiten(p, a);
            druecken(p, a);
        }
        EXPECT_TRUE(p.fenster.fehler.empty()) << p.fenster.fehler.front();
        EXPECT_EQ(zeilen(db), nachAllenDrei());
        EXPECT_EQ(integritaet(db), "ok");
    }
    if (!uebersprungen.empty())
        GTEST_SKIP() << "not possible here: " << uebersprungen;
}

// The file made immutable while the program has it open for writing: the commit cannot write
// it, SQLite rolls the transaction back, and the file cannot even be read until the flag is
// gone (the journal of the failed commit must be played back first).
TEST_F(Stoerfall, FileMadeImmutableWhileRunning) {
    Programm p(datei);
    p.starten();
    vorbereiten(p, Aktion::Hinzufuegen);
    if (const std::string grund = unveraenderlich(datei, true); !grund.empty())
        GTEST_SKIP() << "cannot make the file immutable here: " << grund;
    Danach aufheben{[&] { unveraenderlich(datei, false); }};

    druecken(p, Aktion::Hinzufuegen);
    p.tun(&TForm1::ButtonNummerClick);
    p.tun(&TForm1::ButtonNeuClick);
    EXPECT_EQ(p.fenster.fehler,
              (std::vector<std::string>{"disk I/O error", "SQLite3Connection1 : disk I/O error",
                                        "SQLite3Connection1 : disk I/O error"}));
    EXPECT_FALSE(p.fenster.beendetMit.has_value());
    EXPECT_FALSE(p.form->transaktion().active()) << "SQLite rolled the insert back";

    ASSERT_EQ(unveraenderlich(datei, false), "");
    aufheben.tun = nullptr;
    p.fenster.fehler.clear();
    p.tun(&TForm1::ButtonNummerClick);
    EXPECT_EQ(p.fenster.liste.size(), 3u);
    EXPECT_EQ(zeilen(datei), dreiZeilen());
    vorbereiten(p, Aktion::Hinzufuegen);
    druecken(p, Aktion::Hinzufuegen);
    EXPECT_TRUE(p.fenster.fehler.empty()) << p.fenster.fehler.front();
    EXPECT_EQ(zeilen(datei), nachher(Aktion::Hinzufuegen));
    EXPECT_EQ(integritaet(datei), "ok");
}

// A full disk: changes fail, reading goes on, and once space is free again the same actions
// succeed in the running program.
TEST_F(Stoerfall, DiskFull) {
    const std::string platte = tmp.datei("platte");
    std::filesystem::create_directory(platte);
    if (const std::string grund = kleinePlatte(platte, "1m"); !grund.empty())
        GTEST_SKIP() << "needs a tmpfs in a private mount namespace: " << grund;
    Danach aushaengen{[&] { umount2(platte.c_str(), MNT_DETACH); }};
    const std::string db = platte + "/Adressen.db";
    erzeugeDatenbank(db, Schema::IntegerPrimaryKey, dreiZeilen());

    Programm p(db);
    p.starten();
    const std::string fueller = auffuellen(platte);
    for (Aktion a : {Aktion::Hinzufuegen, Aktion::Aendern, Aktion::Loeschen, Aktion::Neuladen}) {
        SCOPED_TRACE(name(a));
        p.fenster.fehler.clear();
        vorbereiten(p, a);
        druecken(p, a);
        if (a == Aktion::Neuladen)
            EXPECT_TRUE(p.fenster.fehler.empty());
        else
            EXPECT_EQ(p.fenster.fehler,
                      std::vector<std::string>{"SQLite3Connection1 : database or disk is full"});
        EXPECT_EQ(zeilen(db), dreiZeilen());
    }
    EXPECT_FALSE(p.fenster.beendetMit.has_value());

    std::filesystem::remove(fueller);
    p.fenster.fehler.clear();
    for (Aktion a : {Aktion::Hinzufuegen, Aktion::Aendern, Aktion::Loeschen}) {
        vorbereiten(p, a);
        druecken(p, a);
    }
    EXPECT_TRUE(p.fenster.fehler.empty()) << p.fenster.fehler.front();
    EXPECT_EQ(zeilen(db), nachAllenDrei());
    EXPECT_EQ(integritaet(db), "ok");
}

// A damaged page in the middle of a table read in number order: the rows before it stay in the
// list and the row cache, consistent with each other; the remembered row count is kept.
TEST_F(Stoerfall, DamagedPageInTheMiddleOfALargeTable) {
    std::vector<Zeile> viele;
    std::vector<std::string> zeilenText;
    for (int i = 1; i <= 300; ++i) {
        const std::string n = std::to_string(i);
        viele.push_back({n, "V" + n, "N" + n, "", std::string(400, 's'), "", ""});
        zeilenText.push_back(n + " N" + n + ", V" + n);
    }
    TempVerzeichnis dir;
    const std::string db = dir.datei("Adressen.db");
    erzeugeDatenbank(db, Schema::IntegerPrimaryKey, viele);
    const auto blaetter = abfrage(
        db, "SELECT pageno FROM dbstat WHERE name = 'Namen' AND pagetype = 'leaf' ORDER BY path");
    ASSERT_GT(blaetter.size(), 10u);
    const int mitte = std::stoi(blaetter[blaetter.size() / 2].at(0));

    Programm p(db);
    p.starten();
    ASSERT_EQ(p.fenster.liste, zeilenText);
    std::string vorher;
    p.fenster.beimNaechstenLeeren = [&] {
        vorher = lesen(db);
        seiteZerstoeren(db, mitte);
    };
    p.klicken(0);
    p.tun(&TForm1::ButtonAendernClick);
    const std::string Kaputt = "SQLite3Connection1 : database disk image is malformed";
    EXPECT_EQ(p.fenster.fehler, std::vector<std::string>{Kaputt});

    p.tun(&TForm1::ButtonNummerClick);
    EXPECT_EQ(p.fenster.fehler, std::vector<std::string>(2, Kaputt));
    const int gelesen = p.form->zeilenzahl();
    EXPECT_GT(gelesen, 0);
    EXPECT_LT(gelesen, 300);
    EXPECT_EQ(p.fenster.liste,
              std::vector<std::string>(zeilenText.begin(), zeilenText.begin() + gelesen));
    EXPECT_EQ(p.form->zeilenpuffer().zeilen(), static_cast<std::size_t>(gelesen));
    EXPECT_EQ(p.form->anzahlDatensaetze(), 300);
    // Every line read can be shown, the last one too.
    p.klicken(gelesen - 1);
    EXPECT_EQ(p.fenster.feld(Feld::EditNachname), "N" + std::to_string(gelesen));
    EXPECT_EQ(p.fenster.fehler.size(), 2u);

    ersetzen(db, vorher);
    p.fenster.fehler.clear();
    p.tun(&TForm1::ButtonNummerClick);
    EXPECT_TRUE(p.fenster.fehler.empty());
    EXPECT_EQ(p.fenster.liste.size(), 300u);
    EXPECT_EQ(integritaet(db), "ok");
}

}  // namespace
