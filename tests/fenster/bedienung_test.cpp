// Using the real window: the list's events, the dialogs, the error guard, the search field and
// the help picture, with Qt Test mouse and keyboard.

#include <QApplication>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

#include <memory>

#include "fensterhilfen.h"
#include "klickbild.h"
#include "listbox.h"

namespace {

// Fixture for most tests. The list index is the entry number minus one: index 2 is entry 3, Carla
// Schulz. The last name stands at position 2 of a row, and two last names begin with "Sch", which
// the search test relies on. Changing a row here changes expected lists, counts and detail
// comparisons further down.
const std::vector<testhilfen::Zeile> Eintraege = {
    {"1", "Anna", "Schmidt", "50667 Köln", "Domstraße 1", "anna@example.de", "07.02.2018 14:03:59"},
    {"2", "Bernd", "Berg", "10115 Berlin", "Invalidenstraße 4", "", "01.03.2019 08:00:00"},
    {"3", "Carla", "Schulz", "51063 Köln", "Berliner Straße 9", "c.schulz@example.de",
     "23.11.2016 09:41:12"},
    {"4", "Dieter", "Bergmann", "80331 München", "Sendlinger Straße 7", "", "02.06.2017 11:15:48"},
    {"5", "Eva", "Klein", "20095 Hamburg", "Mönckebergstraße 11", "eva@example.org",
     "19.09.2015 16:04:22"},
};

// What the table column `wert` means depends on this value: a list index for the clicks on a row
// and for ProgrammWaehlt, a Qt key code for Taste. KlickUnterDieEintraege and ProgrammLeert do not
// read it; their rows carry -1.
enum class Aktion {
    Klick,
    KlickUnterDieEintraege,
    StrgKlick,
    Doppelklick,
    Rechtsklick,
    Taste,
    ProgrammWaehlt,
    ProgrammLeert,
};

// A statement through another program's connection: "" or SQLite's message.
QString ausfuehren(testhilfen::Fremdverbindung& andere, const char* sql) {
    // As a QString the result can be compared with QString(), so a failing statement shows
    // SQLite's message in the test log.
    return QString::fromStdString(andere.ausfuehren(sql));
}

// Reads the display text of column 0 through the model, so it sees what the list offers, not what
// the database holds. The result is a copy and can be kept to compare with a later state.
QStringList listenzeilen(const ListBox& liste) {
    QStringList zeilen;
    for (int i = 0; i < liste.model()->rowCount(); ++i)
        zeilen << liste.model()->index(i, 0).data().toString();
    return zeilen;
}

enum class Knoepfe { JaNein, Ok, JaNeinOk };

// The text goes in with "\r\n", while frage() expects the dialog to show a plain "\n". For
// JaNeinOk the buttons are passed as OK, Nein, Ja, the reverse of the expected display order, so
// the test notices if the window merely kept the caller's order.
Knopf fragen(QtHauptfenster& f, Knoepfe knoepfe, Knopf standard) {
    const char* text = "Zeile eins\r\nZeile zwei";
    switch (knoepfe) {
        case Knoepfe::JaNein:
            return f.frage("Bestätigung", text, {Knopf::Ja, Knopf::Nein}, standard);
        case Knoepfe::Ok:
            return f.frage("Bestätigung", text, {Knopf::OK}, standard);
        case Knoepfe::JaNeinOk:
            return f.frage("Bestätigung", text, {Knopf::OK, Knopf::Nein, Knopf::Ja}, standard);
    }
    // Each enumerator returns inside the switch; this line only gives the function a value on the
    // remaining path.
    return Knopf::Abbrechen;
}

enum class Antwort { Enter, Escape, Rahmen, Klick };

// Turns a table value into the object that answers the next dialog. `knopf` is the visible label,
// including its "&", and counts only for Klick; the other three ways ignore it.
Dialogantwort::Antwort antwort(Antwort a, const QString& knopf = {}) {
    switch (a) {
        case Antwort::Enter:
            return Dialogantwort::taste(Qt::Key_Return);
        case Antwort::Escape:
            return Dialogantwort::taste(Qt::Key_Escape);
        case Antwort::Rahmen:
            return Dialogantwort::rahmenSchliessen();
        case Antwort::Klick:
            return Dialogantwort::klick(knopf);
    }
    return {};
}

// The error dialog puts this after the message and its closing period. The text is English
// although the program's own messages are German, so the expected strings are built as message +
// "." + FehlerZusatz.
const QString FehlerZusatz = QStringLiteral(
    "\n\nPress OK to ignore and risk data corruption.\nPress Abort to kill the program.");

}  // namespace

// These four types are columns in the test tables, which store values as QVariant-like data by
// metatype. The macro specializes a Qt template and therefore stands at global scope, after the
// unnamed namespace has been closed.
Q_DECLARE_METATYPE(Aktion)
Q_DECLARE_METATYPE(Knoepfe)
Q_DECLARE_METATYPE(Knopf)
Q_DECLARE_METATYPE(Antwort)

class BedienungTest : public QObject {
    Q_OBJECT

  private slots:
    // The dialogs must keep their English labels also where Qt would speak German.
    void initTestCase() {
        // Needs Qt's German qtbase translation on the machine. If it cannot be loaded,
        // initTestCase fails and Qt Test does not run the test functions.
        QVERIFY(deutsch_.load(QLocale(QLocale::German), "qtbase", "_",
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
        // The application keeps only a pointer to the translator, hence a member of the test
        // object and not a local variable.
        QApplication::installTranslator(&deutsch_);
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // Proves that the translation has taken effect: an untreated Yes button now reads "&Ja".
        // Without this check the later comparisons with "&Yes" and "&No" would also pass in a
        // plain English environment and show nothing. The probe box is never opened.
        QMessageBox probe;
        QCOMPARE(probe.addButton(QMessageBox::Yes)->text(), QStringLiteral("&Ja"));
    }

    // One ListBox1Click per user click or keyboard change of the selection, none for the
    // program's own changes. Each case starts with entry `vorher` selected, unsaved text in a
    // detail field and ButtonHinzu visible: a click refills the fields and hides the button.
    void listenereignisse_data() {
        // The values in each row must follow the order of these columns, while QFETCH finds them
        // by name. `klicks` is the expected number of geklickt signals and `nachher` the expected
        // selection, with -1 for none.
        QTest::addColumn<Aktion>("aktion");
        QTest::addColumn<int>("vorher");
        QTest::addColumn<int>("wert");  // line clicked, key pressed or index selected
        QTest::addColumn<int>("klicks");
        QTest::addColumn<int>("nachher");
        QTest::newRow("Klick auf eine andere Zeile") << Aktion::Klick << 0 << 2 << 1 << 2;
        // A click counts even if the selection does not move: 2 stays 2, yet one event is
        // expected. An implementation that listened only for selection changes would fail here.
        QTest::newRow("Klick auf die gewählte Zeile") << Aktion::Klick << 2 << 2 << 1 << 2;
        // The empty area below the entries gives an event too, and the selection must survive it:
        // still index 2, not -1.
        QTest::newRow("Klick unter die Einträge")
            << Aktion::KlickUnterDieEintraege << 2 << -1 << 1 << 2;
        // Ctrl+click must not deselect the chosen row, so the expected selection stays at 2.
        QTest::newRow("Strg+Klick auf die gewählte Zeile") << Aktion::StrgKlick << 2 << 2 << 1 << 2;
        QTest::newRow("Doppelklick: zwei Klicks") << Aktion::Doppelklick << 0 << 3 << 2 << 3;
        // The right button neither selects nor reports: the selection stays at 0 although row 3
        // was hit.
        QTest::newRow("Rechtsklick") << Aktion::Rechtsklick << 0 << 3 << 0 << 0;
        QTest::newRow("Pfeil ab") << Aktion::Taste << 1 << int(Qt::Key_Down) << 1 << 2;
        QTest::newRow("Pfeil auf") << Aktion::Taste << 1 << int(Qt::Key_Up) << 1 << 0;
        QTest::newRow("Ende") << Aktion::Taste << 0 << int(Qt::Key_End) << 1 << 4;
        // The list text begins with the entry number, so typing 3 jumps to "3 Schulz, Carla",
        // which is index 2.
        QTest::newRow("Ziffer springt zur Zeile") << Aktion::Taste << 0 << int(Qt::Key_3) << 1 << 2;
        // Unlike the mouse, a key that cannot move the selection gives no event. Up on index 0 and
        // Down on index 4 leave everything as it was, including the unsaved text.
        QTest::newRow("Pfeil auf auf der ersten")
            << Aktion::Taste << 0 << int(Qt::Key_Up) << 0 << 0;
        QTest::newRow("Pfeil ab auf der letzten")
            << Aktion::Taste << 4 << int(Qt::Key_Down) << 0 << 4;
        QTest::newRow("Programm wählt") << Aktion::ProgrammWaehlt << 0 << 3 << 0 << 3;
        QTest::newRow("Programm leert") << Aktion::ProgrammLeert << 0 << -1 << 0 << -1;
    }
    void listenereignisse() {
        QFETCH(Aktion, aktion);
        QFETCH(int, vorher);
        QFETCH(int, wert);
        QFETCH(int, klicks);
        QFETCH(int, nachher);

        FormFenster f(Eintraege);
        f.fenster.show();
        // The click positions come from the laid-out list, so the window has to be on screen
        // before they are calculated.
        QVERIFY(QTest::qWaitForWindowExposed(&f.fenster));
        ListBox& liste = *f.fenster.listBox();
        QCOMPARE(f.fenster.listeAnzahl(), 5);
        f.fenster.listeAuswaehlen(vorher);
        // Serves as a marker: it survives if the click handler did not run and is overwritten by
        // the entry's first name if it did. The checks at the end depend on both outcomes.
        f.fenster.setzeText(Feld::EditVorname, "ungespeichert");
        f.fenster.hinzuZeigen(true);
        // Created after the setup, so that it counts signals from the tested action only and not
        // from preparing the selection.
        QSignalSpy ereignisse(&liste, &ListBox::geklickt);

        // An item view receives its mouse events on the viewport, and visualRect gives viewport
        // coordinates. Keys go to the list itself.
        QWidget* flaeche = liste.viewport();
        const auto zeile = [&](int i) {
            return liste.visualRect(liste.model()->index(i, 0)).center();
        };
        switch (aktion) {
            case Aktion::Klick:
                QTest::mouseClick(flaeche, Qt::LeftButton, {}, zeile(wert));
                break;
            case Aktion::KlickUnterDieEintraege: {
                const QPoint unten(10, flaeche->height() - 5);
                // Makes sure the point really lies below the last entry. In a list too low for
                // that, the case would turn into an ordinary click on a row.
                QVERIFY(!liste.indexAt(unten).isValid());
                QTest::mouseClick(flaeche, Qt::LeftButton, {}, unten);
                break;
            }
            case Aktion::StrgKlick:
                QTest::mouseClick(flaeche, Qt::LeftButton, Qt::ControlModifier, zeile(wert));
                break;
            case Aktion::Doppelklick:
                // What the toolkit delivers for a double click.
                QTest::mousePress(flaeche, Qt::LeftButton, {}, zeile(wert));
                // This release completes the first click; the second press, the double-click event
                // and the last release together make the second. The table expects exactly 2
                // signals for the whole sequence, so the extra double-click event must not count
                // as a third.
                QTest::mouseRelease(flaeche, Qt::LeftButton, {}, zeile(wert));
                QTest::mousePress(flaeche, Qt::LeftButton, {}, zeile(wert));
                QTest::mouseDClick(flaeche, Qt::LeftButton, {}, zeile(wert));
                QTest::mouseRelease(flaeche, Qt::LeftButton, {}, zeile(wert));
                break;
            case Aktion::Rechtsklick:
                QTest::mouseClick(flaeche, Qt::RightButton, {}, zeile(wert));
                break;
            case Aktion::Taste:
                QTest::keyClick(&liste, static_cast<Qt::Key>(wert));
                break;
            case Aktion::ProgrammWaehlt:
                f.fenster.listeAuswaehlen(wert);
                break;
            case Aktion::ProgrammLeert:
                f.fenster.listeLeeren();
                break;
        }
        // Lets events that are still queued run first, so a late extra signal is counted as well.
        QCoreApplication::processEvents();

        QCOMPARE(ereignisse.count(), klicks);
        QCOMPARE(f.fenster.listeAuswahl(), nachher);
        // The current row must move along with the selection, since the arrow keys start from it.
        // After ProgrammLeert there is no row to compare.
        if (nachher >= 0)
            QCOMPARE(liste.currentIndex().row(), nachher);
        // The number of events decides which state is right. With one or more, the handler has
        // replaced the marker text and hidden the button; with none, both are untouched, even
        // where the program itself moved the selection from 0 to 3. The rows with klicks > 0 all
        // have nachher >= 0, so the index below is valid.
        if (klicks > 0) {
            QVERIFY(f.details() == Eintraege[static_cast<std::size_t>(nachher)]);
            QVERIFY(!f.kind<QPushButton>("ButtonHinzu")->isVisible());
        } else {
            QCOMPARE(f.fenster.text(Feld::EditVorname), std::string("ungespeichert"));
            QVERIFY(f.kind<QPushButton>("ButtonHinzu")->isVisible());
        }
    }

    // Buttons in the order Yes, No, OK with English labels; Enter takes the default button,
    // Escape and the frame answer Abbrechen.
    void frage_data() {
        // `standard` is both an input and an expectation: the default button must also hold the
        // focus. `knopf` is filled only in the rows that answer by Klick.
        QTest::addColumn<Knoepfe>("knoepfe");
        QTest::addColumn<Knopf>("standard");
        QTest::addColumn<Antwort>("wie");
        QTest::addColumn<QString>("knopf");
        QTest::addColumn<QStringList>("beschriftungen");
        QTest::addColumn<Knopf>("ergebnis");
        const QStringList jaNein{"&Yes", "&No"};
        QTest::newRow("Ja/Nein, Enter nimmt Nein")
            << Knoepfe::JaNein << Knopf::Nein << Antwort::Enter << "" << jaNein << Knopf::Nein;
        QTest::newRow("Ja/Nein, Enter nimmt Ja")
            << Knoepfe::JaNein << Knopf::Ja << Antwort::Enter << "" << jaNein << Knopf::Ja;
        QTest::newRow("Ja/Nein, Klick auf Yes")
            << Knoepfe::JaNein << Knopf::Nein << Antwort::Klick << "&Yes" << jaNein << Knopf::Ja;
        // Escape gives Abbrechen, although the dialog has no such button and Nein is the default.
        // Callers must therefore expect an answer they did not offer.
        QTest::newRow("Ja/Nein, Escape") << Knoepfe::JaNein << Knopf::Nein << Antwort::Escape << ""
                                         << jaNein << Knopf::Abbrechen;
        QTest::newRow("Ja/Nein, Rahmen")
            << Knoepfe::JaNein << Knopf::Ja << Antwort::Rahmen << "" << jaNein << Knopf::Abbrechen;
        QTest::newRow("OK, Enter")
            << Knoepfe::Ok << Knopf::OK << Antwort::Enter << "" << QStringList{"OK"} << Knopf::OK;
        QTest::newRow("OK, Escape") << Knoepfe::Ok << Knopf::OK << Antwort::Escape << ""
                                    << QStringList{"OK"} << Knopf::Abbrechen;
        // Checks the order with all three buttons: passed as OK, Nein, Ja, shown as Yes, No, OK.
        QTest::newRow("Ja/Nein/OK, Klick auf No")
            << Knoepfe::JaNeinOk << Knopf::OK << Antwort::Klick << "&No"
            << QStringList{"&Yes", "&No", "OK"} << Knopf::Nein;
    }
    void frage() {
        QFETCH(Knoepfe, knoepfe);
        QFETCH(Knopf, standard);
        QFETCH(Antwort, wie);
        QFETCH(QString, knopf);
        QFETCH(QStringList, beschriftungen);
        QFETCH(Knopf, ergebnis);
        QtHauptfenster fenster;
        fenster.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fenster));

        // Must exist before the question is asked: fragen returns only when the dialog has been
        // answered, so nothing after that call could still answer it.
        Dialogantwort d(antwort(wie, knopf));
        const Knopf k = fragen(fenster, knoepfe, standard);
        const GesehenerDialog& g = d.gesehen();
        // Checked first, because title, text and buttons say something only if a dialog was seen.
        QVERIFY(g.erschienen);
        QVERIFY(!g.haengt);
        QCOMPARE(g.titel, QStringLiteral("Bestätigung"));
        QCOMPARE(g.text, QStringLiteral("Zeile eins\nZeile zwei"));
        QCOMPARE(g.symbol, QMessageBox::Question);
        QCOMPARE(g.knoepfe, beschriftungen);
        // Translates the expected default button into its label. The last branch stands for
        // Knopf::OK, the only other default in the table.
        const QString standardText = standard == Knopf::Ja     ? "&Yes"
                                     : standard == Knopf::Nein ? "&No"
                                                               : "OK";
        QCOMPARE(g.standard, standardText);
        QCOMPARE(g.fokus, standardText);
        QCOMPARE(k, ergebnis);
    }

    void nachricht_data() {
        QTest::addColumn<Antwort>("wie");
        QTest::newRow("Enter") << Antwort::Enter;
        QTest::newRow("Escape") << Antwort::Escape;
        QTest::newRow("Rahmen") << Antwort::Rahmen;
    }
    // Here there is no answer to evaluate: Enter, Escape and the frame must each simply end the
    // message. The window itself is not shown, so the message has to work without a visible main
    // window.
    void nachricht() {
        QFETCH(Antwort, wie);
        QtHauptfenster fenster;
        Dialogantwort d(antwort(wie));
        fenster.nachricht(TForm1::Startfehler);
        const GesehenerDialog& g = d.gesehen();
        QVERIFY(g.erschienen);
        QVERIFY(!g.haengt);
        QCOMPARE(g.titel, QStringLiteral("Datenbank"));
        QCOMPARE(g.text,
                 QStringLiteral("Die Datenbank wurde nicht gefunden\nDas Programm wird beendet!"));
        QCOMPARE(g.symbol, QMessageBox::NoIcon);
        QCOMPARE(g.knoepfe, QStringList{"OK"});
        QCOMPARE(g.fokus, QStringLiteral("OK"));
    }

    // Every way of leaving the error dialog but Abort lets the program go on: the call returns.
    void fehlerDialog_data() {
        // `meldung` goes into the dialog and `text` is what it must show, which makes the rule for
        // the period visible.
        QTest::addColumn<QString>("meldung");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Antwort>("wie");
        const QString gesperrt = "SQLite3Connection1 : database is locked";
        QTest::newRow("Enter") << gesperrt << gesperrt + "." + FehlerZusatz << Antwort::Enter;
        QTest::newRow("Escape") << gesperrt << gesperrt + "." + FehlerZusatz << Antwort::Escape;
        QTest::newRow("Rahmen") << gesperrt << gesperrt + "." + FehlerZusatz << Antwort::Rahmen;
        // A message that already ends in a period gets no second one: "Kein Speicher." stays as it
        // is, whereas "database is locked" in the rows above becomes "database is locked.".
        QTest::newRow("Klick auf OK, Punkt schon da")
            << "Kein Speicher."
            << "Kein Speicher." + FehlerZusatz << Antwort::Klick;
    }
    void fehlerDialog() {
        QFETCH(QString, meldung);
        QFETCH(QString, text);
        QFETCH(Antwort, wie);
        QtHauptfenster fenster;
        // The label is passed for each row but matters only for Klick.
        Dialogantwort d(antwort(wie, "OK"));
        fenster.fehlerDialog(meldung.toStdString());
        const GesehenerDialog& g = d.gesehen();
        QVERIFY(g.erschienen);
        QVERIFY(!g.haengt);
        QCOMPARE(g.titel, QStringLiteral("Datenbank"));
        QCOMPARE(g.text, text);
        QCOMPARE(g.symbol, QMessageBox::Critical);
        QStringList knoepfe = g.knoepfe;
        // Sorted because the order of these two buttons is not part of the test, in contrast to
        // frage(), where the order is compared.
        knoepfe.sort();
        QCOMPARE(knoepfe, (QStringList{"Abort", "OK"}));
        QCOMPARE(g.standard, QStringLiteral("OK"));
        QCOMPARE(g.fokus, QStringLiteral("OK"));
    }

    // A handler that fails inside a real click ends in the error dialog; the window then works on.
    void fehlerImKlickBleibtImFenster() {
        FormFenster f(Eintraege);
        f.fenster.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.fenster));
        const testhilfen::Zeile angezeigt = f.details();

        testhilfen::Fremdverbindung andere(f.datei);
        // BEGIN IMMEDIATE takes SQLite's write lock at once, so the program can still read but its
        // next write fails with "database is locked". An empty result means that the lock was
        // obtained.
        QCOMPARE(ausfuehren(andere, "BEGIN IMMEDIATE"), QString());
        {
            // The inner block ends this object before keinFehler is created below, so only one of
            // them is waiting for a dialog at a time.
            Dialogantwort d(Dialogantwort::taste(Qt::Key_Escape));
            QTest::mouseClick(f.kind<QPushButton>("ButtonAendern"), Qt::LeftButton);
            QVERIFY(d.gesehen().erschienen);
            QCOMPARE(d.gesehen().text, "SQLite3Connection1 : database is locked." + FehlerZusatz);
            QCOMPARE(d.gesehen().symbol, QMessageBox::Critical);
        }
        // The handler stopped at the failing write: the fields were not cleared.
        QVERIFY(f.details() == angezeigt);
        // Releases the lock again. Without it the second half would run against a database that is
        // still locked.
        QCOMPARE(ausfuehren(andere, "ROLLBACK"), QString());

        // No dialog is expected now. Should one appear after all, Escape closes it and the test
        // fails at the check instead of waiting for a user.
        Dialogantwort keinFehler(Dialogantwort::taste(Qt::Key_Escape));
        QTest::mouseClick(f.kind<QPushButton>("ButtonSuchenAlle"), Qt::LeftButton);
        QVERIFY(!keinFehler.gesehen().erschienen);
        QCOMPARE(f.fenster.listeAnzahl(), 5);
        QCOMPARE(f.fenster.listeAuswahl(), 0);
    }

    // Closing with typing never saved asks first; "No" keeps the window open with the typing,
    // "Yes" closes it. Nothing typed: no question.
    void schliessenMitUngespeicherterEingabe() {
        FormFenster f(Eintraege);
        f.fenster.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.fenster));
        {
            // Enter takes the default button, which is No, so close() must return false. This also
            // shows that a hasty Enter does not discard the typing.
            Dialogantwort d(Dialogantwort::taste(Qt::Key_Return));
            QTest::mouseClick(f.kind<QPushButton>("ButtonNeu"), Qt::LeftButton);
            // Real key events, so the field changes as it does when a user types.
            QTest::keyClicks(f.kind<QLineEdit>("EditNachname"), QStringLiteral("Eck"));
            QVERIFY(!f.fenster.close());
            QVERIFY(d.gesehen().erschienen);
            QCOMPARE(d.gesehen().titel, QStringLiteral("Bestätigung"));
            QCOMPARE(d.gesehen().text, QStringLiteral("Die Eingaben in den Feldern sind nicht "
                                                      "gespeichert.\nVerwerfen und das Programm "
                                                      "beenden?"));
            QCOMPARE(d.gesehen().knoepfe, (QStringList{"&Yes", "&No"}));
            QCOMPARE(d.gesehen().standard, QStringLiteral("&No"));
        }
        QVERIFY(f.fenster.isVisible());
        QCOMPARE(f.kind<QLineEdit>("EditNachname")->text(), QStringLiteral("Eck"));
        {
            Dialogantwort d(Dialogantwort::klick(QStringLiteral("&Yes")));
            QVERIFY(f.fenster.close());
            QVERIFY(d.gesehen().erschienen);
        }
        // The discarded typing must not have reached the file: it still holds exactly the five
        // starting entries.
        QVERIFY(testhilfen::zeilen(f.datei) == Eintraege);

        // A fresh window without any typing. If it asked nevertheless, Enter would answer No and
        // close() would already fail.
        FormFenster g(Eintraege);
        g.fenster.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g.fenster));
        Dialogantwort d(Dialogantwort::taste(Qt::Key_Return));
        QVERIFY(g.fenster.close());
        QVERIFY(!d.gesehen().erschienen);
    }

    // Closing the window while a change is pending (its commit failed): the commit is tried
    // once more; if the other program still reads, the message names what is lost.
    void schliessenMitOffenerAenderung_data() {
        QTest::addColumn<bool>("leserBleibt");
        QTest::newRow("der Leser ist fort: gespeichert") << false;
        QTest::newRow("der Leser bleibt: Meldung") << true;
    }
    void schliessenMitOffenerAenderung() {
        QFETCH(bool, leserBleibt);
        FormFenster f(Eintraege);
        f.fenster.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.fenster));
        // Held by pointer so that the reader can be removed in the middle of the test, while the
        // window is still open.
        auto leser = std::make_unique<testhilfen::Fremdverbindung>(f.datei);
        // The open transaction keeps SQLite's read lock after the SELECT. A writer can then still
        // make its change but not commit it, which produces the pending change this test needs;
        // BEGIN IMMEDIATE would already stop the write itself.
        QCOMPARE(ausfuehren(*leser, "BEGIN; SELECT count(*) FROM Namen"), QString());

        QTest::mouseClick(f.kind<QPushButton>("ButtonNeu"), Qt::LeftButton);
        f.kind<QLineEdit>("EditNachname")->setText(QStringLiteral("Eck"));
        {
            Dialogantwort d(Dialogantwort::taste(Qt::Key_Return));
            QTest::mouseClick(f.kind<QPushButton>("ButtonHinzu"), Qt::LeftButton);
            // The failing commit reports SQLite's message without the "SQLite3Connection1 : "
            // prefix that the failing write has in fehlerImKlickBleibtImFenster.
            QCOMPARE(d.gesehen().text, "database is locked." + FehlerZusatz);
        }
        if (!leserBleibt)
            leser.reset();

        Dialogantwort d(Dialogantwort::taste(Qt::Key_Return));
        // The window closes in both cases; a change that cannot be saved is reported but does not
        // hold the program open.
        QVERIFY(f.fenster.close());
        QCOMPARE(d.gesehen().erschienen, leserBleibt);
        if (leserBleibt) {
            QCOMPARE(d.gesehen().titel, QStringLiteral("Datenbank"));
            // The new entry is number 6 because five exist. This message ends with SQLite's bare
            // text, without the added period and FehlerZusatz of the error dialog.
            QCOMPARE(d.gesehen().text,
                     QStringLiteral("Diese Änderung konnte nicht gespeichert werden und geht "
                                    "verloren:\nEintrag 6 (Eck) hinzufügen\n\ndatabase is locked"));
        } else {
            // Read back from the file, so it shows that the second commit succeeded: 5 + 1 rows,
            // the last one with "Eck" at position 2, the last name.
            const auto zeilen = testhilfen::zeilen(f.datei);
            QCOMPARE(zeilen.size(), Eintraege.size() + 1);
            QCOMPARE(zeilen.back()[2], std::string("Eck"));
        }
    }

    // Typing edits the field only; Enter runs the search over all columns.
    void enterImSuchfeld() {
        FormFenster f(Eintraege);
        f.fenster.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.fenster));
        auto* suchfeld = f.kind<QLineEdit>("EditSuchfeld");
        const QStringList alle = listenzeilen(*f.fenster.listBox());
        QCOMPARE(alle.size(), 5);

        // One Backspace has to empty the field; the comparison below with exactly "Sch*" would
        // fail if any earlier content were left.
        QTest::keyClick(suchfeld, Qt::Key_Backspace);
        QTest::keyClicks(suchfeld, "Sch*");
        QCOMPARE(suchfeld->text(), QStringLiteral("Sch*"));
        // The list is still complete, so no search has run while typing.
        QCOMPARE(listenzeilen(*f.fenster.listBox()), alle);

        Dialogantwort keinDialog(Dialogantwort::taste(Qt::Key_Escape));
        QTest::keyClick(suchfeld, Qt::Key_Return);
        QVERIFY(!keinDialog.gesehen().erschienen);
        // Of the five entries only Schmidt and Schulz match "Sch*". They keep their entry numbers
        // 1 and 3, so from here on a list index no longer equals the number minus one: Schulz is
        // now at index 1.
        QCOMPARE(listenzeilen(*f.fenster.listBox()),
                 (QStringList{"1 Schmidt, Anna", "3 Schulz, Carla"}));
        // The search selects its first hit and fills the detail fields from it, and the record
        // count follows the hits, not the table.
        QCOMPARE(f.fenster.listeAuswahl(), 0);
        QVERIFY(f.details() == Eintraege[0]);
        QCOMPARE(f.form->anzahlDatensaetze(), 2);
        QCOMPARE(suchfeld->text(), QStringLiteral("Sch*"));
        QVERIFY(!f.kind<QPushButton>("ButtonHinzu")->isVisible());
    }

    void hilfebild() {
        FormFenster f(Eintraege);
        f.fenster.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.fenster));
        Dialogantwort d(Dialogantwort::taste(Qt::Key_Return));
        // The click opens a modal box and returns only after it is closed, which is why the answer
        // is prepared one line earlier.
        QTest::mouseClick(f.kind<KlickBild>("ImageHilfe"), Qt::LeftButton, {}, QPoint(15, 15));
        const GesehenerDialog& g = d.gesehen();
        QVERIFY(g.erschienen);
        QVERIFY(!g.haengt);
        QCOMPARE(g.titel, QStringLiteral("Info"));
        // The help text carries the question icon although OK is the only button.
        QCOMPARE(g.symbol, QMessageBox::Question);
        QCOMPARE(g.text, QStringLiteral("Beispiele für Suchanfragen:\n"
                                        "\n"
                                        "Ber* -> Wohnort -> Alle Orte, die mit Ber anfangen\n"
                                        "\n"
                                        "Sch* -> Namen -> alle Namen, die mit Sch anfangen\n"
                                        "\n"
                                        "*.02.* -> Datum -> Monat Februar suchen\n"
                                        "\n"
                                        "51* -> PLZ -> alle PLZ, die mit 51 beginnen"));
        QCOMPARE(g.knoepfe, QStringList{"OK"});
        QCOMPARE(g.fokus, QStringLiteral("OK"));
    }

    // Timer1 ticks inside the event loop of a modal box as well; the date stays the start date.
    void uhrLaeuftWaehrendEinDialogOffenIst() {
        FormFenster f(Eintraege);
        QCOMPARE(f.beschriftung(Beschriftung::LabelZeit), std::string("14:03"));
        // Moves the test clock to the next day at 09:05. The label must follow to "09:05", while
        // the date label must still read "07.02.2018" at the end.
        f.uhr.zeit = {2018, 2, 8, 9, 5, 0};
        // Stays empty if the delayed reading never runs, and the comparison at the end then fails.
        std::string imDialog;
        // Runs while the box is open. The references it captures remain valid because nachricht
        // does not return before the box is closed.
        Dialogantwort d([&](QMessageBox& box) {
            // Leave the box open for more than a tick, then read the clock and close it.
            QTimer::singleShot(1300, &box, [&] {
                imDialog = f.beschriftung(Beschriftung::LabelZeit);
                QTest::keyClick(box.focusWidget(), Qt::Key_Return);
            });
        });
        f.fenster.nachricht("Bitte warten");
        QVERIFY(!d.gesehen().haengt);
        QCOMPARE(imDialog, std::string("09:05"));
        QCOMPARE(f.beschriftung(Beschriftung::LabelDatum), std::string("07.02.2018"));
    }

  private:
    // Must outlive the individual tests, since the application goes on using it after initTestCase
    // has returned.
    QTranslator deutsch_;
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(BedienungTest)
#include "bedienung_test.moc"
