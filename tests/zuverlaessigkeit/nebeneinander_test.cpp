// Two copies of the program on one file, as when the menu entry is started twice or two people
// share a folder: each lets the other save, waits out the other's short locks, and loses nothing
// that was typed, also when the other deleted the entry or held the file too long.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "lauf.h"

using namespace testhilfen;
using namespace zuv;

namespace {

const std::string Stempel = "07.02.2018 14:03:59";

std::string nachnameVon(const std::string& db, const std::string& nummer) {
    for (const Zeile& z : zeilen(db))
        if (z[Spalte::ID] == nummer)
            return z[Spalte::Nachname];
    return "(keine Zeile " + nummer + ")";
}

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

            abgesichert(p.fenster, [&] { p.form->FormClose(); });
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

// The entry shown is the entry changed: when another program changed the row meanwhile, or
// deleted it and put another entry under its number, neither "Eintrag ändern" nor "Markierten
// Eintrag löschen" touches it. The user is told, the typing stays, and the list shows the entry
// as it is now.
class BeideTabellen : public ::testing::TestWithParam<Schema> {};

INSTANTIATE_TEST_SUITE_P(BeideSchemata, BeideTabellen,
                         ::testing::ValuesIn(testhilfen::BeideSchemata), testhilfen::SchemaName{});

TEST_P(BeideTabellen, NeitherChangeNorDeleteTouchesAnEntryChangedOrReplacedMeanwhile) {
    const std::string Ersetzt =
        "Der Eintrag 3 wurde inzwischen geändert oder durch einen anderen ersetzt";
    const std::string Liste = "\r\nDie Liste wird neu geladen und zeigt ihn, wie er jetzt ist.";
    struct Fall {
        const char* name;
        // What happens to entry 3 while A shows it; B is a second copy of the program.
        std::function<void(Programm& b, Fremdverbindung& andere)> inzwischen;
        Zeile danach;  // entry 3 afterwards
    };
    const Zeile dora{"3", "Dora", "Eck", "", "", "", Stempel};
    const Fall faelle[] = {
        {"deleted, and another entry put under its number by another program",
         [](Programm& b, Fremdverbindung& andere) {
             b.klicken(b.zeileMitNummer("3"));
             b.loeschen(Knopf::Ja);
             ASSERT_EQ(andere.ausfuehren("INSERT INTO Namen VALUES ('3', 'Dora', 'Eck', '', '', "
                                         "'', '07.02.2018 14:03:59')"),
                       "");
         },
         dora},
        {"street changed by another program",
         [](Programm&, Fremdverbindung& andere) {
             ASSERT_EQ(andere.ausfuehren("UPDATE Namen SET Strasse = 'Am Hang 2' WHERE Nachname = "
                                         "'Zander'"),
                       "");
         },
         [] {
             Zeile z = dreiZeilen()[2];
             z[Spalte::Strasse] = "Am Hang 2";
             return z;
         }()},
        {"changed in the other copy of the program",
         [](Programm& b, Fremdverbindung&) {
             b.klicken(b.zeileMitNummer("3"));
             b.tippen(Feld::EditVorname, "Klara");
             b.tun(&TForm1::ButtonAendernClick);
         },
         [] {
             Zeile z = dreiZeilen()[2];
             z[Spalte::Vorname] = "Klara";
             z[Spalte::Datum] = Stempel;
             return z;
         }()},
    };
    for (const Fall& f : faelle) {
        for (const bool loeschend : {false, true}) {
            SCOPED_TRACE(std::string(f.name) + (loeschend ? ", delete" : ", change"));
            TempVerzeichnis tmp;
            const std::string db = tmp.datei("Adressen.db");
            erzeugeDatenbank(db, GetParam(), dreiZeilen());
            Programm a(db);
            Programm b(db);
            a.starten();
            b.starten();
            a.klicken(a.zeileMitNummer("3"));
            a.tippen(Feld::EditStrasse, "Neue Straße 1");
            const auto getippt = a.fenster.felder;
            Fremdverbindung andere(db);
            f.inzwischen(b, andere);
            // Yet another row meanwhile, so that the reload visibly reads the file.
            ASSERT_EQ(andere.ausfuehren("INSERT INTO Namen VALUES ('9', 'Emil', 'Fink', '', '', "
                                        "'', '')"),
                      "");
            auto erwartet = zeilen(db);

            if (loeschend)
                a.loeschen(Knopf::Ja);
            else
                a.tun(&TForm1::ButtonAendernClick);
            EXPECT_TRUE(a.fenster.fehler.empty()) << a.fenster.fehler.front();
            EXPECT_EQ(a.fenster.nachrichten,
                      std::vector<std::string>{Ersetzt +
                                               (loeschend ? " und ist nicht gelöscht."
                                                          : "; Ihre Änderung ist nicht "
                                                            "gespeichert und steht noch in den "
                                                            "Feldern.") +
                                               Liste});
            EXPECT_EQ(zeilen(db), erwartet) << "nothing written";
            EXPECT_FALSE(a.form->transaktion().active());
            // The list is read again and the entry's line selected.
            ASSERT_NE(a.zeileMitNummer("9"), -1);
            EXPECT_EQ(a.fenster.auswahl, a.zeileMitNummer("3"));
            EXPECT_EQ(a.fenster.liste[static_cast<std::size_t>(a.fenster.auswahl)],
                      "3 " + f.danach[Spalte::Nachname] + ", " + f.danach[Spalte::Vorname]);
            if (loeschend) {
                EXPECT_EQ(a.fenster.details(),
                          std::vector<std::string>(f.danach.begin(), f.danach.end()));
                // Seen now, it can be deleted.
                a.loeschen(Knopf::Ja);
                EXPECT_EQ(a.zeileMitNummer("3"), -1);
                erwartet.erase(std::find_if(erwartet.begin(), erwartet.end(),
                                            [](const Zeile& z) { return z[0] == "3"; }));
            } else {
                EXPECT_EQ(a.fenster.felder, getippt) << "the typing stays";
                // Shown anew, it can be changed.
                a.klicken(a.zeileMitNummer("3"));
                EXPECT_EQ(a.fenster.details(),
                          std::vector<std::string>(f.danach.begin(), f.danach.end()));
                a.tippen(Feld::EditStrasse, "Neue Straße 1");
                a.tun(&TForm1::ButtonAendernClick);
                for (Zeile& z : erwartet)
                    if (z[0] == "3") {
                        z[Spalte::Strasse] = "Neue Straße 1";
                        z[Spalte::Datum] = Stempel;
                    }
            }
            EXPECT_TRUE(a.fenster.fehler.empty()) << a.fenster.fehler.front();
            EXPECT_EQ(a.fenster.nachrichten.size(), 1u);
            EXPECT_EQ(zeilen(db), erwartet);
        }
    }
}

// A number is given once per file: two copies proposing the same number both save, the second
// quietly under the next free number, which it shows; numbers of deleted entries, also of
// entries another program added and deleted, are not given again.
TEST_P(BeideTabellen, ANumberIsGivenOnceAlsoToTwoCopiesAndAfterAnotherProgram) {
    TempVerzeichnis tmp;
    const std::string db = tmp.datei("Adressen.db");
    erzeugeDatenbank(db, GetParam(), dreiZeilen());
    Programm a(db);
    Programm b(db);
    a.starten();
    b.starten();
    const auto nummern = [&] {
        std::vector<std::string> n;
        for (const Zeile& z : zeilen(db))
            n.push_back(z[0]);
        return n;
    };

    a.tun(&TForm1::ButtonNeuClick);
    b.tun(&TForm1::ButtonNeuClick);
    ASSERT_EQ(a.fenster.text(Feld::EditNummer), "4");
    ASSERT_EQ(b.fenster.text(Feld::EditNummer), "4");
    a.tippen(Feld::EditNachname, "Eck");
    b.tippen(Feld::EditNachname, "Fink");
    a.tun(&TForm1::ButtonHinzuClick);
    b.tun(&TForm1::ButtonHinzuClick);
    EXPECT_TRUE(b.fenster.fehler.empty()) << b.fenster.fehler.front();
    EXPECT_TRUE(b.fenster.nachrichten.empty());
    EXPECT_EQ(nummern(), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(nachnameVon(db, "5"), "Fink");
    // B shows where its entry went: its number in the field, its line selected.
    EXPECT_EQ(b.fenster.text(Feld::EditNummer), "5");
    EXPECT_EQ(b.fenster.text(Feld::EditNachname), "Fink");
    EXPECT_EQ(b.fenster.auswahl, b.zeileMitNummer("5"));
    EXPECT_FALSE(b.fenster.hinzuSichtbar);
    // A, whose number was free, shows its entry under the number it proposed.
    EXPECT_EQ(a.fenster.auswahl, a.zeileMitNummer("4"));
    EXPECT_EQ(a.fenster.text(Feld::EditNachname), "Eck");

    // The highest entry deleted by another program, one added and deleted there too: neither
    // number comes back, in either copy.
    Fremdverbindung andere(db);
    ASSERT_EQ(andere.ausfuehren("DELETE FROM Namen WHERE Nachname = 'Fink'"), "");
    ASSERT_EQ(andere.ausfuehren("INSERT INTO Namen VALUES ('20', '', 'Gans', '', '', '', '')"), "");
    ASSERT_EQ(andere.ausfuehren("DELETE FROM Namen WHERE Nachname = 'Gans'"), "");
    b.hinzufuegen({"", "Hahn", "", "", ""});
    a.tun(&TForm1::ButtonNeuClick);
    EXPECT_EQ(a.fenster.text(Feld::EditNummer), "22");
    a.tippen(Feld::EditNachname, "Igel");
    a.tun(&TForm1::ButtonHinzuClick);
    EXPECT_EQ(nummern(), (std::vector<std::string>{"1", "2", "3", "4", "21", "22"}));
    // Deleting the highest in the program itself.
    a.klicken(a.zeileMitNummer("22"));
    a.loeschen(Knopf::Ja);
    b.hinzufuegen({"", "Jung", "", "", ""});
    EXPECT_EQ(nachnameVon(db, "23"), "Jung");
    EXPECT_TRUE(a.fenster.fehler.empty()) << a.fenster.fehler.front();
    EXPECT_TRUE(b.fenster.fehler.empty()) << b.fenster.fehler.front();
    EXPECT_EQ(integritaet(db), "ok");
}

}  // namespace
