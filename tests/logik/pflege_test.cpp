/*
 * Checks how entries are added, changed and deleted, and what becomes of list, selection, fields
 * and file afterwards, including refused inserts, a locked file and closing with unsaved typing. A
 * test starts the program on a prepared database, sets clock, fields and queued answers, calls the
 * TForm1 handlers and then reads the file again to compare it with the window. The order matters:
 * an answer must be queued before the handler that asks, and ButtonNeuClick prepares the number
 * before ButtonHinzuClick stores the entry.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>

#include "fehlerschutz.h"
#include "logik.h"

using namespace logik;
using testhilfen::zeilen;

namespace {

// The columns a user types. Number and stamp are left out because the program supplies them, so
// loops over this array do not disturb them.
constexpr Feld Eingaben[] = {Feld::EditVorname, Feld::EditNachname, Feld::EditOrt,
                             Feld::EditStrasse, Feld::EditMail};

// Each TEST_P of this fixture runs once per schema, since a number stored in an untyped column can
// compare and sort differently from an integer key.
class Pflege : public ::testing::TestWithParam<Schema>, public Programm {
  protected:
    // Leaves z[0] and z[6] unused, so the number and stamp already in the window stay. Callers
    // pass empty strings there.
    void fuelle(const Zeile& z) {
        fenster.feld(Feld::EditVorname) = z[1];
        fenster.feld(Feld::EditNachname) = z[2];
        fenster.feld(Feld::EditOrt) = z[3];
        fenster.feld(Feld::EditStrasse) = z[4];
        fenster.feld(Feld::EditMail) = z[5];
    }
    // Sets the selection before calling the handler, as the handler shows whichever entry is
    // selected at that moment. An index of -1 stands for a click that selects nothing.
    void klicke(int eintrag) {
        fenster.auswahl = eintrag;
        form->ListBox1Click();
    }
};

INSTANTIATE_TEST_SUITE_P(BeideSchemata, Pflege, ::testing::ValuesIn(testhilfen::BeideSchemata),
                         testhilfen::SchemaName{});

TEST_P(Pflege, NeuAndHinzufuegenStoreTheEntryWithItsStampAndSelectIt) {
    starte(GetParam(), Drei);
    fenster.setzeDetails(Vorher);
    form->ButtonNeuClick();
    EXPECT_TRUE(fenster.hinzuSichtbar);
    EXPECT_EQ(fenster.fokusFeld, Feld::EditVorname) << "ready for typing the first name";
    EXPECT_EQ(fenster.details(), (std::vector<std::string>{"4", "", "", "", "", "", ""}));
    EXPECT_EQ(zeilen(datei).size(), 3u) << "preparing stores nothing";

    // The clock is moved between preparing and storing, so the expected stamp can only come from
    // the moment of storing. Its single digits also check the padding: 8, 7, 6 becomes "08:07:06".
    uhr.zeit = {2019, 12, 24, 8, 7, 6};
    fuelle({"", "Dora", "Bauer", "51105 Köln", "Ring 4", "d@example.de", ""});
    form->ButtonHinzuClick();
    const auto rows = zeilen(datei);
    ASSERT_EQ(rows.size(), 4u);
    // The rows are compared here in the order the file returns them, with the new entry last.
    EXPECT_EQ(rows[3], (Zeile{"4", "Dora", "Bauer", "51105 Köln", "Ring 4", "d@example.de",
                              "24.12.2019 08:07:06"}));
    // The list keeps its order (by number since the start) and shows the new entry.
    EXPECT_EQ(fenster.nummern(), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(fenster.auswahl, 3);
    EXPECT_EQ(fenster.details(), alsFelder(rows[3]));
    EXPECT_FALSE(fenster.hinzuSichtbar);
    EXPECT_EQ(form->anzahlDatensaetze(), 4);
    EXPECT_TRUE(fenster.fehler.empty());
}

TEST_P(Pflege, AendernUpdatesTheShownNumberWithANewStampAndKeepsItShown) {
    starte(GetParam(), Drei);  // Berg, Zander, Adler
    klicke(1);
    // Must follow the click, which hides the button. Set earlier, it would be false again before
    // the change runs.
    fenster.hinzuSichtbar = true;
    fuelle({"", "Berta", "Zander-Neu", "80333 München", "Neuweg 9", "n@example.de", ""});
    // Text in the stamp field must not reach the file; the row expected below carries the clock's
    // time instead.
    fenster.feld(Feld::EditDatumEintrag) = "nicht gespeichert";
    uhr.zeit = {2018, 3, 1, 8, 0, 0};
    form->ButtonAendernClick();

    const Zeile geaendert{"2", "Berta", "Zander-Neu", "80333 München", "Neuweg 9", "n@example.de",
                          "01.03.2018 08:00:00"};
    // Comparing the whole table, and not just entry 2, also shows that the update touched no other
    // row.
    EXPECT_EQ(imFile(datei), nachNummer({Adler, Berg, geaendert}));
    EXPECT_EQ(fenster.nummern(), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(fenster.auswahl, 1);
    EXPECT_EQ(fenster.details(), alsFelder(geaendert));
    EXPECT_TRUE(fenster.hinzuSichtbar) << "changing leaves ButtonHinzu as it is";
}

TEST_P(Pflege, LoeschenAsksAndOnYesDeletesAndSelectsNothing) {
    starte(GetParam(), Drei);  // Berg, Zander, Adler
    klicke(1);
    // The fake window answers from this queue, so the reply has to be there before the handler
    // asks.
    fenster.antworten = {Knopf::Ja};
    form->ButtonLoeschenClick();

    ASSERT_EQ(fenster.fragen.size(), 1u);
    // The question names both number and surname, and its default button is No, so accepting the
    // default deletes nothing.
    const auto& f = fenster.fragen[0];
    EXPECT_EQ(f.titel, "Bestätigung");
    EXPECT_EQ(f.text, "Datensatz 2 (Zander) löschen?");
    EXPECT_EQ(f.knoepfe, (std::vector<Knopf>{Knopf::Ja, Knopf::Nein}));
    EXPECT_EQ(f.standard, Knopf::Nein);

    EXPECT_EQ(imFile(datei), nachNummer({Adler, Berg}));
    EXPECT_EQ(fenster.nummern(), (std::vector<std::string>{"1", "3"})) << "the order is kept";
    EXPECT_EQ(fenster.auswahl, -1);
    EXPECT_EQ(fenster.details(), alsFelder(Zander)) << "the deleted entry stays in the fields";
    EXPECT_EQ(form->anzahlDatensaetze(), 2);
}

TEST_P(Pflege, NoOrEscapeOnTheDeleteQuestionChangesNothing) {
    const Zeile berg12{
        "12", "Anna", "Berg", "50667 Köln", "Domweg 1", "a@example.de", "07.02.2018 14:03:59"};
    starte(GetParam(), {Adler, berg12, Zander});
    // By number "12" comes before "2" as text, after it as an integer.
    const auto nummern = fenster.nummern();
    // The position depends on the schema: the untyped table gives 12, 2, 3 and so index 0, the
    // integer key gives 2, 3, 12 and so index 2.
    const int eintrag =
        static_cast<int>(std::find(nummern.begin(), nummern.end(), "12") - nummern.begin());
    klicke(eintrag);
    // Makes sure the right entry is shown before the delete; a wrong index would otherwise make
    // the checks below meaningless.
    ASSERT_EQ(fenster.details(), alsFelder(berg12));
    const auto liste = fenster.liste;
    // Both refusals run on the same program. The second works only if the first left selection and
    // fields intact, because the question's text comes from them.
    for (Knopf antwort : {Knopf::Nein, Knopf::Abbrechen}) {
        fenster.antworten = {antwort};
        form->ButtonLoeschenClick();
        EXPECT_EQ(fenster.fragen.back().text, "Datensatz 12 (Berg) löschen?");
        EXPECT_EQ(imFile(datei), nachNummer({Adler, berg12, Zander}));
        EXPECT_EQ(fenster.liste, liste);
        EXPECT_EQ(fenster.auswahl, eintrag);
        EXPECT_EQ(fenster.details(), alsFelder(berg12));
    }
    EXPECT_EQ(fenster.fragen.size(), 2u);
}

TEST_P(Pflege, AnEmptyNumberChangesAndDeletesNothing) {
    starte(GetParam(), Drei);
    fenster.setzeDetails({"", "Neu", "Neu", "Neu", "Neu", "Neu", ""});
    form->ButtonAendernClick();
    EXPECT_EQ(imFile(datei), nachNummer(Drei));
    EXPECT_EQ(fenster.auswahl, 0) << "the list is still reloaded with the first selected";
    // The start showed the list by number with Berg first. Adler at index 0 means that this
    // reload, having no saved entry to return to, runs by surname ascending.
    EXPECT_EQ(fenster.details(), alsFelder(Adler));

    fenster.feld(Feld::EditNummer) = "";
    fenster.antworten = {Knopf::Ja};
    form->ButtonLoeschenClick();
    // The two blanks are what is left around the missing number. The question is still asked and
    // answered Yes, so the delete does reach the table and must match no row there.
    EXPECT_EQ(fenster.fragen.back().text, "Datensatz  (Adler) löschen?");
    EXPECT_EQ(imFile(datei), nachNummer(Drei));
    EXPECT_EQ(fenster.liste.size(), 3u);
    EXPECT_TRUE(fenster.fehler.empty());
}

TEST_P(Pflege, AwkwardValuesAreStoredAndShownExactlyAsTyped) {
    // Covers single and double quotes, fragments that would change a statement if pasted into its
    // text, the LIKE wildcards % and _, umlauts, a backslash with a tab, and a long value.
    const std::string werte[] = {
        "O'Brien",
        "Der \"Alte\"",
        "'); DROP TABLE Namen; --",
        "\" OR \"1\"=\"1",
        "100% sicher",
        "a_b",
        "Ärger über Öl, Übel, Maß",
        "C:\\Pfad\tmit Tab",
        std::string(10000, 'x'),
    };
    starte(GetParam(), {Berg});
    // Berg is number 1, so the increment before use gives 2 for the first value and 10 for the
    // ninth.
    int nummer = 1;
    for (const std::string& wert : werte) {
        // The trace is cut short because the last value is 10000 characters long.
        SCOPED_TRACE(wert.substr(0, 30));
        const std::string neu = std::to_string(++nummer);
        form->ButtonNeuClick();
        ASSERT_EQ(fenster.text(Feld::EditNummer), neu);
        for (Feld f : Eingaben)
            fenster.feld(f) = wert;
        form->ButtonHinzuClick();

        // And the same value over entry 1 by a change.
        const auto liste = fenster.nummern();
        // Adding has just selected the new entry, so entry 1 must be clicked again before the
        // change; its line is looked up instead of assuming a position.
        klicke(static_cast<int>(std::find(liste.begin(), liste.end(), "1") - liste.begin()));
        for (Feld f : Eingaben)
            fenster.feld(f) = wert;
        form->ButtonAendernClick();

        // The clock is not set in this test, so both rows carry its starting time. Berg's original
        // stamp is the same text; that a change renews the stamp is checked by the tests that move
        // the clock.
        const std::string stempel = "07.02.2018 14:03:59";
        for (const std::string& n : {neu, std::string("1")}) {
            SCOPED_TRACE(n);
            EXPECT_EQ(mitNummer(datei, n), (Zeile{n, wert, wert, wert, wert, wert, stempel}));
            // Read back into the list and, on a click, into the fields.
            const auto nummern = fenster.nummern();
            const auto it = std::find(nummern.begin(), nummern.end(), n);
            ASSERT_NE(it, nummern.end());
            const int eintrag = static_cast<int>(it - nummern.begin());
            // The line must hold the value uncut and unescaped, even with 10000 characters or a
            // tab in it.
            EXPECT_EQ(fenster.liste[static_cast<std::size_t>(eintrag)],
                      n + " " + wert + ", " + wert);
            klicke(eintrag);
            EXPECT_EQ(fenster.details(), alsFelder({n, wert, wert, wert, wert, wert, stempel}));
        }
    }
    EXPECT_TRUE(fenster.fehler.empty());
}

TEST_P(Pflege, TheStampAfterMidnightCarriesTheNewDateAndTheDateLabelStays) {
    // Set before the start because the date label is filled then; the checks below show that later
    // clock changes do not reach it.
    uhr.zeit = {2018, 2, 7, 23, 59, 59};
    starte(GetParam(), Drei);
    ASSERT_EQ(fenster.labelDatum, "07.02.2018");
    uhr.zeit = {2018, 2, 8, 0, 0, 5};
    form->ButtonAendernClick();  // Berg, unedited
    form->ButtonNeuClick();
    fuelle({"", "Dora", "Bauer", "", "", "", ""});
    form->ButtonHinzuClick();

    // Only the stamp differs from the original row. An unedited change therefore still writes, and
    // both date and time come from the new day.
    EXPECT_EQ(mitNummer(datei, "1"), (Zeile{"1", "Anna", "Berg", "50667 Köln", "Domweg 1",
                                            "anna@example.de", "08.02.2018 00:00:05"}));
    EXPECT_EQ(mitNummer(datei, "4")[6], "08.02.2018 00:00:05");
    EXPECT_EQ(fenster.labelDatum, "07.02.2018");
}

// Closing asks only when the fields hold typing never saved; any answer but Yes keeps the
// window open with the typing.
TEST(Schliessen, AsksOnlyAboutTypingNeverSaved) {
    // `vorher` brings a started program into the state to be closed, and `frage` tells whether
    // closing must then ask.
    struct Fall {
        const char* name;
        std::function<void(Programm&)> vorher;
        bool frage;
    };
    const Fall faelle[] = {
        {"entry shown, untouched", [](Programm&) {}, false},
        {"entry shown, edited", [](Programm& p) { p.tippen(Feld::EditOrt, "Bonn"); }, true},
        {"after Neuer Eintrag, nothing typed", [](Programm& p) { p.tun(&TForm1::ButtonNeuClick); },
         false},
        {"after Neuer Eintrag, a surname typed",
         [](Programm& p) {
             p.tun(&TForm1::ButtonNeuClick);
             p.tippen(Feld::EditNachname, "Eck");
         },
         true},
        {"after Hinzufügen",
         [](Programm& p) {
             p.hinzufuegen({"Dora", "Eck", "", "", ""});
         },
         false},
        {"the deleted entry still in the fields",
         [](Programm& p) {
             p.klicken(1);
             p.loeschen(Knopf::Ja);
         },
         false},
        {"a change refused, the typing kept",
         [](Programm& p) {
             p.klicken(1);
             // Alters the stored row behind the program's back, so that the change attempted next
             // no longer meets the row it was shown and is refused with a message.
             testhilfen::sql(p.datei, "UPDATE Namen SET Strasse = 'x'");
             p.tippen(Feld::EditVorname, "Neu");
             p.tun(&TForm1::ButtonAendernClick);
             // A failing ASSERT inside the lambda returns from the lambda only; the loop below
             // still goes on to close the window.
             ASSERT_EQ(p.fenster.nachrichten.size(), 1u);
         },
         true},
    };
    for (const Fall& f : faelle) {
        // Every answer is also tried where no question is expected. There it stays in the queue
        // and must have no influence on closing.
        for (const Knopf antwort : {Knopf::Ja, Knopf::Nein, Knopf::Abbrechen}) {
            SCOPED_TRACE(f.name);
            Programm p;
            p.starte(Schema::IntegerPrimaryKey, Drei);
            f.vorher(p);
            const auto felder = p.fenster.felder;
            // The case with the deleted entry has already asked its own question, so only the
            // difference counts. With an absolute count, that case would wrongly appear to ask on
            // closing.
            const std::size_t fragenVorher = p.fenster.fragen.size();
            p.fenster.antworten = {antwort};
            const bool zu = p.form->FormClose();
            ASSERT_EQ(p.fenster.fragen.size() - fragenVorher, f.frage ? 1u : 0u);
            if (f.frage) {
                EXPECT_EQ(p.fenster.fragen.back().text,
                          "Die Eingaben in den Feldern sind nicht gespeichert.\r\n"
                          "Verwerfen und das Programm beenden?");
                EXPECT_EQ(p.fenster.fragen.back().standard, Knopf::Nein);
            }
            // Closing succeeds when nothing was asked or the answer was Yes. For "entry shown,
            // edited", No and Abbrechen both give false.
            EXPECT_EQ(zu, !f.frage || antwort == Knopf::Ja);
            // The fields are compared after each answer: even a confirmed close does not clear
            // them.
            EXPECT_EQ(p.fenster.felder, felder);
            EXPECT_TRUE(p.fenster.fehler.empty()) << p.fenster.fehler.front();
        }
    }
}

TEST(Zeitstempel, UsesTheLocaleSeparatorAndOneReadingOfTheClock) {
    // Each reading one second later: a stamp put together from two readings would mix
    // 07.02.2018 with 00:00:00, or 08.02.2018 with 23:59:59.
    struct Ablesungen : Uhr {
        // Mutable because jetzt() is const in the Uhr interface but has to use up readings.
        mutable std::deque<Zeitpunkt> folge;
        Zeitpunkt jetzt() const override {
            // Hands out the readings in order and keeps repeating the last one, so a caller may
            // ask any number of times. The queue must hold at least one reading before the first
            // call, as front() on an empty deque is undefined.
            const Zeitpunkt t = folge.front();
            if (folge.size() > 1)
                folge.pop_front();
            return t;
        }
    };
    for (const std::string trenner : {":", "."}) {
        SCOPED_TRACE(trenner);
        testhilfen::TempVerzeichnis tmp;
        const std::string datei = tmp.datei("Adressen.db");
        testhilfen::erzeugeDatenbank(datei, Schema::IntegerPrimaryKey, Drei);
        FakeHauptfenster fenster;
        Ablesungen uhr;
        // A single reading is repeated for as long as the start needs the clock, so the number of
        // readings taken there does not matter.
        uhr.folge = {{2018, 2, 7, 12, 0, 0}};
        TForm1 form(fenster, uhr, trenner, datei);
        form.FormCreate();
        // Replaced right before the click, so that the change takes the reading at 23:59:59 first.
        // Any second reading would already be midnight of the next day.
        uhr.folge = {{2018, 2, 7, 23, 59, 59}, {2018, 2, 8, 0, 0, 0}};
        form.ButtonAendernClick();
        // The separator applies to the time alone. With "." the stamp is "07.02.2018 23.59.59",
        // the date keeping its dots in both runs.
        EXPECT_EQ(mitNummer(datei, "1")[6], "07.02.2018 23" + trenner + "59" + trenner + "59");
    }
}

// One case for the number proposed for a new entry. `name` becomes part of the test name, so
// GoogleTest allows only letters and digits in it here. `vorher` may be left empty, and `nummer`
// is text because it is compared with the field.
struct Vorschlag {
    const char* name;
    Schema schema;
    std::vector<Zeile> zeilen;
    std::function<void(Programm&)> vorher;
    const char* nummer;
};

Zeile eintrag(const std::string& nummer, const std::string& nachname = "Muster") {
    return {
        nummer, "Vorname", nachname, "50667 Köln", "Weg 1", "m@example.de", "07.02.2018 14:03:59"};
}

// Both ends are included: nummern(1, 5) gives five rows. If bis is below von, the result is empty.
std::vector<Zeile> nummern(int von, int bis) {
    std::vector<Zeile> z;
    for (int i = von; i <= bis; ++i)
        z.push_back(eintrag(std::to_string(i)));
    return z;
}

class NeueNummer : public ::testing::TestWithParam<Vorschlag> {};

TEST_P(NeueNummer, IsOneMoreThanTheHighestNumberInTheTable) {
    const Vorschlag& v = GetParam();
    Programm p;
    p.starte(v.schema, v.zeilen);
    // Most cases have no preparation, and calling an empty std::function would throw.
    if (v.vorher)
        v.vorher(p);
    // The markers make sure that the empty fields expected below were really cleared by the
    // handler.
    p.fenster.setzeDetails(Vorher);
    p.form->ButtonNeuClick();
    EXPECT_EQ(p.fenster.details(), (std::vector<std::string>{v.nummer, "", "", "", "", "", ""}));
    EXPECT_TRUE(p.fenster.hinzuSichtbar);
    EXPECT_TRUE(p.fenster.fehler.empty());
}

// The highest number counts, not gaps or the number of rows: 100, 5 and 99 give 101, and an empty
// table gives 1. In the last case "10" wins as a number although "9" is greater as text, so 11
// follows. "12x" and "3.5e2" must be ignored, since they would otherwise lead to 13 or 351.
INSTANTIATE_TEST_SUITE_P(
    Faelle, NeueNummer,
    ::testing::Values(
        Vorschlag{"EntriesOneToFive", Schema::IntegerPrimaryKey, nummern(1, 5), {}, "6"},
        Vorschlag{"EntriesOneToFiveUntyped", Schema::OhneTypen, nummern(1, 5), {}, "6"},
        Vorschlag{"EmptyTable", Schema::IntegerPrimaryKey, {}, {}, "1"},
        Vorschlag{"EmptyTableUntyped", Schema::OhneTypen, {}, {}, "1"},
        Vorschlag{"AfterDeletingTwoOfOneTwoThree", Schema::IntegerPrimaryKey, nummern(1, 3),
                  [](Programm& p) {
                      // Index 1 is entry 2 in the list by number. After its deletion the highest
                      // number is still 3, so 4 is expected and the gap is not filled.
                      p.fenster.auswahl = 1;
                      p.form->ListBox1Click();
                      ASSERT_EQ(p.fenster.text(Feld::EditNummer), "2");
                      p.fenster.antworten = {Knopf::Ja};
                      p.form->ButtonLoeschenClick();
                      ASSERT_EQ(p.form->anzahlDatensaetze(), 2);
                  },
                  "4"},
        Vorschlag{"AfterASearchWithTwoHits", Schema::OhneTypen,
                  [] {
                      // Turns entries 5 and 18 into the two hits, one in capitals, which the
                      // search must find as well. The proposal still has to be 31, from the whole
                      // table and not from the two rows shown.
                      auto z = nummern(1, 30);
                      z[4][2] = "Berg";
                      z[17][2] = "BERG";
                      return z;
                  }(),
                  [](Programm& p) {
                      p.fenster.feld(Feld::EditSuchfeld) = "Berg";
                      p.form->ButtonSuchenAlleClick();
                      ASSERT_EQ(p.form->anzahlDatensaetze(), 2);
                  },
                  "31"},
        Vorschlag{"GapsAndOrder",
                  Schema::IntegerPrimaryKey,
                  {eintrag("100"), eintrag("5"), eintrag("99")},
                  {},
                  "101"},
        Vorschlag{"TextNumbersCountAsNumbersOthersNot",
                  Schema::OhneTypen,
                  {eintrag("9"), eintrag("10"), eintrag("abc"), eintrag("12x"), eintrag(""),
                   eintrag("-50"), eintrag("3.5e2"), eintrag("007")},
                  {},
                  "11"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Hinzufuegen, AFailingInsertLeavesTheFieldsAndTheButtonForAnotherTry) {
    Programm p;
    p.starte(Schema::IntegerPrimaryKey, Drei);
    // A rule of the file that refuses this entry.
    testhilfen::sql(p.datei,
                    "CREATE TRIGGER keinBauer BEFORE INSERT ON Namen "
                    "WHEN NEW.Nachname = 'Bauer' BEGIN SELECT RAISE(ABORT, 'kein Bauer'); END");
    // Clicked after the trigger exists; preparing the entry inserts nothing, so the rule does not
    // act until ButtonHinzuClick.
    p.form->ButtonNeuClick();
    const Zeile eingabe{"4", "Dora", "Bauer", "51105 Köln", "Ring 4", "d@example.de", ""};
    p.fenster.setzeDetails(eingabe);
    const auto liste = p.fenster.liste;
    abgesichert(p.fenster, [&] { p.form->ButtonHinzuClick(); });

    // The text raised by the trigger reaches the user behind the connection's name.
    EXPECT_EQ(p.fenster.fehler, std::vector<std::string>{"SQLite3Connection1 : kein Bauer"});
    EXPECT_EQ(p.fenster.details(), alsFelder(eingabe));
    EXPECT_TRUE(p.fenster.hinzuSichtbar);
    EXPECT_EQ(p.fenster.liste, liste);
    EXPECT_EQ(imFile(p.datei), nachNummer(Drei));

    // Changing the surname alone is enough for the second try, because number, other fields and
    // button survived the failure. The error count below stays at one.
    p.fenster.feld(Feld::EditNachname) = "Baumann";
    p.form->ButtonHinzuClick();
    EXPECT_EQ(zeilen(p.datei).size(), 4u);
    EXPECT_FALSE(p.fenster.hinzuSichtbar);
    EXPECT_EQ(p.fenster.fehler.size(), 1u);
}

// Here the INSERT itself succeeds and only the commit fails. Unlike a refused insert, this clears
// the fields, and the row waits in the open transaction.
TEST(Hinzufuegen, AFailingCommitLeavesTheFieldsClearedAndTheChangeForTheNextCommit) {
    Programm p;
    p.starte(Schema::IntegerPrimaryKey, Drei);
    // Another program reads the file and keeps it shared, so it cannot be written.
    testhilfen::Fremdverbindung fremd(p.datei);
    // In SQLite a plain BEGIN takes no lock yet. The SELECT after it takes the shared lock, which
    // is then held until the COMMIT below.
    ASSERT_EQ(fremd.ausfuehren("BEGIN"), "");
    ASSERT_EQ(fremd.ausfuehren("SELECT count(*) FROM Namen"), "");

    p.form->ButtonNeuClick();
    // The last value marks the stamp field: clearing covers the number and the five inputs but
    // leaves the stamp, so "bleibt" is still there afterwards.
    p.fenster.setzeDetails(
        {"4", "Dora", "Bauer", "51105 Köln", "Ring 4", "d@example.de", "bleibt"});
    const auto liste = p.fenster.liste;
    abgesichert(p.fenster, [&] { p.form->ButtonHinzuClick(); });
    EXPECT_EQ(p.fenster.fehler, std::vector<std::string>{"database is locked"});
    EXPECT_EQ(p.fenster.details(), (std::vector<std::string>{"", "", "", "", "", "", "bleibt"}));
    EXPECT_TRUE(p.fenster.hinzuSichtbar);
    EXPECT_EQ(p.fenster.liste, liste);

    // Readers are shut out while the program waits to write; the entry reaches the file
    // with the next commit.
    ASSERT_EQ(fremd.ausfuehren("COMMIT"), "");
    p.form->ButtonAendernClick();  // empty number: changes nothing, but commits
    // Four rows although the second handler added none: the waiting insert went into the file with
    // its commit.
    EXPECT_EQ(imFile(p.datei).size(), 4u);
    EXPECT_EQ(mitNummer(p.datei, "4")[2], "Bauer");
}

}  // namespace

// The next change must not go to another entry: after a change, an addition or a deletion the
// list keeps the order the user chose (or the search it showed), and the saved entry stays
// selected and shown. A saved entry the search no longer finds stays in the fields.
TEST_P(Pflege, NachDerAenderungBleibenOrdnungUndEintrag) {
    enum class Tat { Aendern, Hinzufuegen, Loeschen };
    using Handler = void (TForm1::*)();
    // One view, chosen by a sort or search handler, combined with one act on entry 1 or the
    // addition of entry 5.
    struct Fall {
        const char* was;
        Handler ansicht;
        const char* muster;  // for a search
        Tat tat;
        // The list afterwards; empty: the search's list as before, without a deleted entry.
        std::vector<std::string> nummern;
        std::string ausgewaehlt;  // the number selected afterwards; empty: none
        std::string nachname;     // what the fields show afterwards
    };
    // Berg becomes Mahler, which sorts between Adler and Meier, so "Z -> A" gives 2, 4, 1, 3.
    // Mahler still matches "*er*" and stays selected, but no longer matches "B*", where the list
    // ends up empty and only the fields keep the entry.
    const std::vector<Fall> faelle = {
        {"Z -> A, ändern", &TForm1::ButtonZAClick, "", Tat::Aendern, {"2", "4", "1", "3"}, "1",
         "Mahler"},
        {"A -> Z, ändern", &TForm1::ButtonAZClick, "", Tat::Aendern, {"3", "1", "4", "2"}, "1",
         "Mahler"},
        {"1 ... ∞, ändern", &TForm1::ButtonNummerClick, "", Tat::Aendern, {"1", "2", "3", "4"},
         "1", "Mahler"},
        {"Suche, ändern, noch gefunden", &TForm1::ButtonSucheNameClick, "*er*", Tat::Aendern, {},
         "1", "Mahler"},
        {"Suche, ändern, nicht mehr gefunden", &TForm1::ButtonSucheNameClick, "B*", Tat::Aendern,
         {}, "", "Mahler"},
        {"Z -> A, hinzufügen", &TForm1::ButtonZAClick, "", Tat::Hinzufuegen,
         {"2", "5", "4", "1", "3"}, "5", "Neu"},
        {"Z -> A, löschen", &TForm1::ButtonZAClick, "", Tat::Loeschen, {"2", "4", "3"}, "",
         "Berg"},
        {"Suche, löschen", &TForm1::ButtonSucheNameClick, "*er*", Tat::Loeschen, {}, "", "Berg"},
    };
    const Zeile meier{"4", "Dora", "Meier", "", "", "", "01.01.2019 10:00:00"};
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        // A new program and file for each case, since the acts change the table and the expected
        // numbers assume four untouched entries.
        Programm p;
        erzeugeDatenbank(p.datei, GetParam(), {Adler, Berg, Zander, meier});
        p.starten();
        p.tippen(Feld::EditSuchfeld, f.muster);
        p.tun(f.ansicht);
        std::vector<std::string> erwartet = f.nummern;
        // For searches the expected list is read before the act, so the test fixes no order for
        // the hits, only that the act keeps it.
        if (erwartet.empty()) {
            erwartet = p.fenster.nummern();
            if (f.tat == Tat::Loeschen)
                std::erase(erwartet, "1");
            // This pattern finds Berg alone, and the change to Mahler takes away that only hit.
            if (std::string(f.muster) == "B*")
                erwartet.clear();
        }
        p.klicken(p.zeileMitNummer("1"));  // Berg, wherever the list has her
        if (f.tat == Tat::Aendern) {
            p.tippen(Feld::EditNachname, "Mahler");
            p.tun(&TForm1::ButtonAendernClick);
        } else if (f.tat == Tat::Hinzufuegen) {
            p.hinzufuegen({"Nina", "Neu", "", "", ""});
        } else {
            p.loeschen(Knopf::Ja);
        }
        EXPECT_EQ(p.fenster.nummern(), erwartet);
        // The expected selection is looked up by number after the act, because the entry may have
        // moved: under "Z -> A" the changed entry is at index 2.
        EXPECT_EQ(p.fenster.auswahl, f.ausgewaehlt.empty() ? -1 : p.zeileMitNummer(f.ausgewaehlt));
        EXPECT_EQ(p.fenster.feld(Feld::EditNachname), f.nachname);
        EXPECT_TRUE(p.fenster.fehler.empty()) << p.fenster.fehler.front();
    }
}
