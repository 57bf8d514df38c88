// Two copies of the program on one file, as when the menu entry is started twice or two people
// share a folder: each lets the other save, waits out the other's short locks, and loses nothing
// that was typed, also when the other deleted the entry or held the file too long.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "lauf.h"

using namespace testhilfen;
using namespace zuv;

namespace {

const std::string Stempel = "07.02.2018 14:03:59";

class Nebeneinander : public DreiZeilenTest {};

TEST_F(Nebeneinander, BothAddAnEntryInTurnAndBothAreInTheFile) {
    Programm a(datei);
    Programm b(datei);
    a.starten();
    b.starten();
    a.hinzufuegen({"Dora", "Eck", "", "", ""});
    b.hinzufuegen({"Emil", "Fink", "", "", ""});
    a.hinzufuegen({"Frida", "Gans", "", "", ""});
    EXPECT_TRUE(a.fenster.fehler.empty()) << a.fenster.fehler.front();
    EXPECT_TRUE(b.fenster.fehler.empty()) << b.fenster.fehler.front();

    auto erwartet = dreiZeilen();
    erwartet.push_back({"4", "Dora", "Eck", "", "", "", Stempel});
    erwartet.push_back({"5", "Emil", "Fink", "", "", "", Stempel});
    erwartet.push_back({"6", "Frida", "Gans", "", "", "", Stempel});
    EXPECT_EQ(zeilen(datei), erwartet);
    // Each list shows what the file held at its last reload, the other's entries too.
    EXPECT_EQ(a.fenster.liste.size(), 6u);
    EXPECT_NE(b.zeileMitNummer("4"), -1);
}

// The entry shown in the fields is deleted, by the program itself (the fields still show it
// afterwards) or by the other one: changing it is an error that keeps the typing, and another
// entry added meanwhile is not disturbed.
TEST_F(Nebeneinander, ChangingAnEntryDeletedMeanwhileSaysSoAndKeepsTheTyping) {
    for (const bool selbst : {true, false}) {
        SCOPED_TRACE(selbst ? "deleted here" : "deleted by the other program");
        const DreiZeilenBuch buch;
        const std::string& db = buch.datei;
        Programm a(db);
        Programm b(db);
        a.starten();
        b.starten();
        b.klicken(b.zeileMitNummer("2"));
        a.klicken(a.zeileMitNummer("2"));
        a.loeschen(Knopf::Ja);
        Programm& aendernd = selbst ? a : b;
        if (!selbst)
            a.hinzufuegen({"Dora", "Eck", "", "", ""});

        aendernd.tippen(Feld::EditVorname, "Berndt");
        const auto felder = aendernd.fenster.felder;
        const auto liste = aendernd.fenster.liste;
        aendernd.tun(&TForm1::ButtonAendernClick);
        EXPECT_EQ(aendernd.fenster.fehler,
                  std::vector<std::string>{"Der Eintrag 2 existiert nicht mehr"});
        EXPECT_EQ(aendernd.fenster.felder, felder);
        EXPECT_EQ(aendernd.fenster.liste, liste);
        EXPECT_FALSE(aendernd.form->transaktion().active());

        // Deleting it once more meets no row either, and says nothing.
        aendernd.fenster.fehler.clear();
        aendernd.loeschen(Knopf::Ja);
        EXPECT_TRUE(aendernd.fenster.fehler.empty()) << aendernd.fenster.fehler.front();
        EXPECT_EQ(aendernd.zeileMitNummer("2"), -1);

        auto erwartet = dreiZeilen();
        erwartet.erase(erwartet.begin() + 1);
        if (!selbst)
            erwartet.push_back({"4", "Dora", "Eck", "", "", "", Stempel});
        EXPECT_EQ(zeilen(db), erwartet);
    }
}

// Another program holds the write lock for a moment, as its commit does: with the program's own
// wait every change goes through once it lets go.
TEST_F(Nebeneinander, AShortLockOfTheOtherIsWaitedFor) {
    for (Aktion aktion : {Aktion::Hinzufuegen, Aktion::Aendern, Aktion::Loeschen}) {
        SCOPED_TRACE(name(aktion));
        const DreiZeilenBuch buch;
        const std::string& db = buch.datei;
        Programm p(db);
        p.form->setzeWartezeit(SQLite3Connection::Wartezeit);
        p.starten();
        vorbereiten(p, aktion);

        Fremdverbindung andere(db);
        ASSERT_EQ(andere.ausfuehren("BEGIN IMMEDIATE"), "");
        std::thread loslassen([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            andere.ausfuehren("ROLLBACK");
        });
        druecken(p, aktion);
        loslassen.join();
        EXPECT_TRUE(p.fenster.fehler.empty()) << p.fenster.fehler.front();
        EXPECT_EQ(zeilen(db), nachher(aktion));
    }
}

// A commit that failed leaves the change pending. Closing the window tries it once more; when
// that fails too, the user is told which entries are lost.
TEST_F(Nebeneinander, ClosingWithAPendingChange) {
    struct Fall {
        const char* name;
        int aenderungen;      // changes made while the other program reads
        bool leserBleibt;     // still reading when the window is closed
        const char* meldung;  // "" when none
    };
    const Fall faelle[] = {
        {"nothing pending", 0, true, ""},
        {"the reader has gone: the commit goes through", 2, false, ""},
        {"one change, the reader stays", 1, true,
         "Diese Änderung konnte nicht gespeichert werden und geht verloren:\r\n"
         "Eintrag 4 (Eck) hinzufügen\r\n\r\ndatabase is locked"},
        {"two changes, the reader stays", 2, true,
         "Diese Änderungen konnten nicht gespeichert werden und gehen verloren:\r\n"
         "Eintrag 4 (Eck) hinzufügen\r\nEintrag 2 (Adler) ändern\r\n\r\ndatabase is locked"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const DreiZeilenBuch buch;
        const std::string& db = buch.datei;
        auto erwartet = dreiZeilen();
        {
            Programm p(db);
            p.starten();
            auto leser = std::make_unique<Fremdverbindung>(db);
            ASSERT_EQ(leser->ausfuehren("BEGIN; SELECT count(*) FROM Namen"), "");
            if (f.aenderungen >= 1) {
                p.hinzufuegen({"Dora", "Eck", "", "", ""});
                erwartet = nachher(Aktion::Hinzufuegen);
            }
            if (f.aenderungen >= 2) {
                vorbereiten(p, Aktion::Aendern);
                druecken(p, Aktion::Aendern);
                erwartet[1] = nachher(Aktion::Aendern)[1];
            }
            EXPECT_EQ(p.fenster.fehler,
                      std::vector<std::string>(static_cast<std::size_t>(f.aenderungen),
                                               "database is locked"));
            EXPECT_EQ(leser->zeilen(), dreiZeilen());
            if (!f.leserBleibt)
                leser.reset();

            p.tun(&TForm1::FormClose);
            if (*f.meldung == '\0') {
                EXPECT_TRUE(p.fenster.nachrichten.empty());
            } else {
                EXPECT_EQ(p.fenster.nachrichten, std::vector<std::string>{f.meldung});
                erwartet = dreiZeilen();
            }
            EXPECT_EQ(p.fenster.fehler.size(), static_cast<std::size_t>(f.aenderungen));
        }
        EXPECT_EQ(zeilen(db), erwartet);
        EXPECT_EQ(integritaet(db), "ok");
    }
}

}  // namespace
