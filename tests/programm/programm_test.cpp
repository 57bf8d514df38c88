// The real program as a user starts it: in a folder, on the X display the test command provides.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <filesystem>
#include <functional>
#include <memory>

#include "testhilfen.h"
#include "xanzeige.h"

// An entry's UID in an expected export.
constexpr char Uid[] = "urn:uuid:(zufällig)";

namespace {

// Start-up under the sanitizers takes seconds.
constexpr int Wartezeit = 30000;

// The program running in a folder of its own; a test that fails midway does not leave it behind.
class Programm {
  public:
    // `heim`, when given, stands in for the home folder.
    explicit Programm(const std::filesystem::path& ordner, const QStringList& argumente = {},
                      const QString& heim = {}) {
        // Starts from the environment of the test run and changes only what matters. The platform
        // is fixed to xcb because the tests find and operate the windows through X; under another
        // platform plugin they would wait for a window that X does not know.
        QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
        umgebung.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        if (!heim.isEmpty())
            umgebung.insert(QStringLiteral("HOME"), heim);
        // Environment, folder and channel mode take effect at the start of the process, so they
        // have to be set before start().
        prozess_.setProcessEnvironment(umgebung);
        prozess_.setWorkingDirectory(QString::fromStdString(ordner.string()));
        // The program's error output goes straight to that of the test, where it helps to explain
        // a window that did not come up.
        prozess_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        prozess_.start(QStringLiteral(ADRESSEN_PROGRAMM), argumente);
    }
    // Killing alone is not enough: waiting makes sure the process has let go of its files. The
    // tests declare the temporary folder before the program, so this destructor runs while the
    // folder still exists.
    ~Programm() {
        if (prozess_.state() != QProcess::NotRunning) {
            prozess_.kill();
            prozess_.waitForFinished();
        }
    }

    QProcess& prozess() { return prozess_; }
    // Needed to tell windows apart, since two copies of the program carry the same titles. Qt
    // returns 0 once the process is no longer running.
    qint64 pid() const { return prozess_.processId(); }

    // The program's mapped window of that title, 0 when none came up in time.
    unsigned long warteAufFenster(const XAnzeige& x, const QString& titel) {
        const QDeadlineTimer frist(Wartezeit);
        // Stops early when the program has ended, so a failed start is reported at once and not
        // after the full 30 seconds. The 0 returned then counts as false in the callers' checks.
        while (!frist.hasExpired() && prozess_.state() != QProcess::NotRunning) {
            const auto gefunden = x.fenster(titel, pid());
            if (!gefunden.empty())
                return gefunden.front();
            // Waits with the event loop running. QProcess learns of the program's end through it,
            // so a plain sleep would leave state() at Running until the deadline.
            QTest::qWait(50);
        }
        return 0;
    }

    // Gives false on a timeout or a crash and then leaves *status as it was. waitForFinished is
    // also false for a process whose end has already been noticed, so call this once per program,
    // directly after the step that ends it and without a qWait in between.
    bool endetMit(int* status) {
        if (!prozess_.waitForFinished(Wartezeit) || prozess_.exitStatus() != QProcess::NormalExit)
            return false;
        *status = prozess_.exitCode();
        return true;
    }

  private:
    QProcess prozess_;
};

// A call that ends by itself: what it printed and its status.
struct Ergebnis {
    // Stays -1 when the call timed out, did not start or crashed, so it matches none of the
    // expected values 0, 1 and 2.
    int status = -1;
    QString ausgabe;
    QString fehler;
};

// Runs a call to its end, with the test display or with none at all (no DISPLAY, no
// platform chosen) as on a server or in a text console.
// `heim` stands in for the home folder; `programm` for the program built.
Ergebnis aufrufen(const std::filesystem::path& ordner, const QStringList& argumente, bool anzeige,
                  const QString& heim = {},
                  const QString& programm = QStringLiteral(ADRESSEN_PROGRAMM)) {
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    if (!heim.isEmpty())
        umgebung.insert(QStringLiteral("HOME"), heim);
    // Removed in both modes: with it, a run meant to have no display could still reach the desktop
    // of a Wayland session.
    umgebung.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (anzeige) {
        umgebung.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    } else {
        umgebung.remove(QStringLiteral("DISPLAY"));
        umgebung.remove(QStringLiteral("QT_QPA_PLATFORM"));
    }
    QProcess prozess;
    prozess.setProcessEnvironment(umgebung);
    prozess.setWorkingDirectory(QString::fromStdString(ordner.string()));
    prozess.start(programm, argumente);
    Ergebnis e;
    // A call that wrongly opens a window would not end by itself. After 30 seconds it is killed,
    // and the untouched result with status -1 makes the comparison fail instead of hanging the
    // test run.
    if (!prozess.waitForFinished(Wartezeit)) {
        prozess.kill();
        prozess.waitForFinished();
        return e;
    }
    if (prozess.exitStatus() == QProcess::NormalExit)
        e.status = prozess.exitCode();
    // Both channels are read only after the end, when the output is complete. They are kept apart
    // because the tests check which text goes to standard output and which to the error output.
    e.ausgabe = QString::fromUtf8(prozess.readAllStandardOutput());
    e.fehler = QString::fromUtf8(prozess.readAllStandardError());
    return e;
}

// QDir sorts by name unless told otherwise, so the result can be compared directly with a list
// written in that order. Hidden files are included so that no leftover escapes the comparison;
// folders are not listed.
QStringList dateiliste(const std::filesystem::path& ordner) {
    return QDir(QString::fromStdString(ordner.string())).entryList(QDir::Files | QDir::Hidden);
}

// The second entry has umlauts and two empty fields, so a comparison with these rows also covers
// the encoding and the empty columns. Several tests compare a whole file with them to show that
// nothing was changed or lost.
const std::vector<testhilfen::Zeile> Zwei = {
    {"1", "Anna", "Berg", "10115 Berlin", "Lindenweg 3", "anna@example.org", "07.02.2018 14:03:59"},
    {"2", "Jörg", "Schäfer", "80331 München", "", "", "07.02.2018 14:05:10"}};

// The title of the message boxes is the beginning of this one. Checks that no message is open
// while the main window stands there therefore need a search for the whole title.
const QString TitelFenster = QStringLiteral("Datenbank mit SQL");
// The message boxes carry the application title.
const QString TitelMeldung = QStringLiteral("Datenbank");

// The demo database in the folder.
std::string demoDatenbank(const testhilfen::TempVerzeichnis& ordner) {
    // The tests on this file rely on its 40 entries with 40 as the highest number: the next new
    // entry is expected as 41. Changing the demo script means adjusting those numbers.
    const std::string datei = ordner.datei("Adressen.db");
    QFile skript(QStringLiteral(ADRESSEN_DEMO_SQL));
    // QVERIFY returns without a value and so cannot be used in a function that returns a string;
    // the exception ends the test instead.
    if (!skript.open(QIODevice::ReadOnly))
        throw std::runtime_error("demo.sql not readable");
    testhilfen::sql(datei, skript.readAll().toStdString());
    return datei;
}

// Whether the condition comes true in time; polls, keeping this test's own events going.
bool wirdWahr(const std::function<bool()>& bedingung) {
    // Keys and clicks go to another process and take effect some time later, so their result has
    // to be waited for. A condition that comes true ends the wait at the next poll, at most about
    // 50 ms later, and the 30 seconds are spent only in the failing case.
    const QDeadlineTimer frist(Wartezeit);
    while (!frist.hasExpired()) {
        if (bedingung())
            return true;
        QTest::qWait(50);
    }
    return false;
}

// The numbers of the rows whose surname is this, "" when the file cannot be read just now.
std::string nummernVon(const std::string& datei, const std::string& nachname) {
    try {
        std::string nummern;
        // Column 2 is the surname, column 0 the number. Several matches are joined by a space, so
        // two rows would give "41 42"; a comparison with "41" thus also shows that the entry is
        // there only once. Upper and lower case differ: "eck" does not count as "Eck".
        for (const auto& z : testhilfen::zeilen(datei))
            if (z[2] == nachname)
                nummern += (nummern.empty() ? "" : " ") + z[0];
        return nummern;
    } catch (const std::runtime_error&) {
        // The program may hold a lock at the moment of reading. The caller polls, so this attempt
        // simply counts as not found and the next one reads again.
        return "";
    }
}

// From the list, where the focus is after the start: "Neuer Eintrag". The focus stays there.
void neuerEintragBeginnen(const XAnzeige& x, unsigned long fenster) {
    // The count follows the tab order of the window and starts at the list. A control added or
    // moved in between makes the Space below press something else, so this number has to change
    // along with the form.
    for (int i = 0; i < 9; ++i)  // the list, Löschen, five fields, Ändern, ... "Neuer Eintrag"
        x.taste(fenster, XAnzeige::Tab);
    x.taste(fenster, XAnzeige::Leertaste);
}

// From "Neuer Eintrag", which leaves the focus in "Vorname": the surname typed, "Hinzufügen".
// The focus stays on "Hinzufügen".
void neuerEintragSpeichern(const XAnzeige& x, unsigned long fenster, const QString& nachname) {
    // "Hinzufügen" lies between the two fields in the tab order: two steps forward skip it, and
    // one step back from "Nachname" reaches it again.
    for (int i = 0; i < 2; ++i)  // over "Hinzufügen", shown now, to "Nachname"
        x.taste(fenster, XAnzeige::Tab);
    x.tippen(fenster, nachname);
    x.taste(fenster, XAnzeige::Tab, XAnzeige::Umschalt);  // "Hinzufügen", shown now
    x.taste(fenster, XAnzeige::Leertaste);
}

// The two halves are separate functions so that a test can let both programs begin an entry before
// either one saves. The focus must be on the list when this is called.
void neuerEintrag(const XAnzeige& x, unsigned long fenster, const QString& nachname) {
    neuerEintragBeginnen(x, fenster);
    neuerEintragSpeichern(x, fenster, nachname);
}

}  // namespace

// QtTest runs the private slots one after the other on a single object, and a slot ending in _data
// supplies the rows for the slot of the same name. The tests share only the X connection; each
// sets up its own temporary folders, so their order does not matter.
class ProgrammTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        // A failure in initTestCase makes QtTest skip the remaining tests, so a missing display
        // gives one clear message instead of a long wait in each test.
        QVERIFY2(x_.verbunden(), "Keine X-Anzeige: die Tests laufen unter xvfb-run.");
    }

    void ohneDatenbankMeldungUndEndeMitFehlerstatus() {
        testhilfen::TempVerzeichnis ordner;
        const QString datei = QString::fromStdString(ordner.datei("Adressen.db"));
        Programm programm(ordner.pfad());

        const unsigned long box = programm.warteAufFenster(x_, TitelMeldung);
        QVERIFY2(box, "Die Meldung über die fehlende Datenbank erschien nicht.");
        // The message has to come instead of the main window, not on top of it.
        QVERIFY(x_.fenster(TitelFenster, programm.pid()).empty());
        // The box waits for the user.
        QTest::qWait(300);
        QCOMPARE(programm.prozess().state(), QProcess::Running);

        x_.taste(box, XAnzeige::Eingabe);
        // Preset to the value that would be wrong here, so that a status that was not filled in
        // cannot pass. Tests expecting success start from -1 for the same reason.
        int status = 0;
        QVERIFY2(programm.endetMit(&status), "Das Programm endete nach OK nicht.");
        QVERIFY2(status != 0, "Ein Start ohne Datenbank darf nicht als Erfolg enden.");
        // SQLite creates a missing file when it opens a database in its default mode, so a mere
        // attempt to open the address book could leave an empty one behind.
        QVERIFY2(!QFileInfo::exists(datei), "Eine leere Datei blieb zurück.");
    }

    // From the menu on a fresh account (working folder = home): the first start lands in a new,
    // empty address book without a dialog, a later one opens it, and a file the file manager
    // hands over is opened as it is.
    void ersterStartAusDemMenue() {
        testhilfen::TempVerzeichnis heim;
        const QString heimPfad = QString::fromStdString(heim.pfad().string());
        const std::string buch = heim.datei("Adressen.db");
        // The row is inserted during the first run, while the window is open. The second run meets
        // a file that already has content and must open it instead of creating the book anew.
        for (int start = 1; start <= 2; ++start) {
            Programm programm(heim.pfad(), {QStringLiteral("--menu")}, heimPfad);
            const unsigned long fenster = programm.warteAufFenster(x_, TitelFenster);
            QVERIFY2(fenster, "Das Fenster erschien nicht.");
            QVERIFY(x_.fenster(TitelMeldung, programm.pid()).empty());
            if (start == 1)
                testhilfen::sql(buch, "INSERT INTO Namen (ID, Nachname) VALUES (1, 'Berg')");
            x_.schliessen(fenster);
            int status = -1;
            QVERIFY(programm.endetMit(&status));
            QCOMPARE(status, 0);
        }
        // One row after two starts: the second start neither replaced the file nor added anything
        // to it.
        QCOMPARE(testhilfen::zeilen(buch).size(), 1u);

        testhilfen::TempVerzeichnis ablage;
        const std::string anderes = ablage.datei("Verein.db");
        testhilfen::erzeugeDatenbank(anderes, testhilfen::Schema::IntegerPrimaryKey, Zwei);
        // The home folder now has its own address book, yet the file named after --menu must win.
        // Both files are checked at the end: the named one is unchanged, and the one at home still
        // has its single row.
        Programm programm(heim.pfad(), {QStringLiteral("--menu"), QString::fromStdString(anderes)},
                          heimPfad);
        const unsigned long fenster = programm.warteAufFenster(x_, TitelFenster);
        QVERIFY2(fenster, "Das Fenster über der übergebenen Datei erschien nicht.");
        QVERIFY(x_.fenster(TitelMeldung, programm.pid()).empty());
        x_.schliessen(fenster);
        int status = -1;
        QVERIFY(programm.endetMit(&status));
        QVERIFY(testhilfen::zeilen(anderes) == Zwei);
        QCOMPARE(testhilfen::zeilen(buch).size(), 1u);
    }

    void mitDemoDatenbankFensterBisZumSchliessen() {
        testhilfen::TempVerzeichnis ordner;
        const std::string datei = ordner.datei("Adressen.db");
        QFile skript(QStringLiteral(ADRESSEN_DEMO_SQL));
        QVERIFY(skript.open(QIODevice::ReadOnly));
        testhilfen::sql(datei, skript.readAll().toStdString());
        // Read before the start so that the file can be compared row by row after the window has
        // closed. The check that it is not empty keeps that comparison from passing on two empty
        // lists.
        const auto vorher = testhilfen::zeilen(datei);
        QVERIFY(!vorher.empty());

        Programm programm(ordner.pfad());
        const unsigned long fenster = programm.warteAufFenster(x_, TitelFenster);
        QVERIFY2(fenster, "Das Hauptfenster erschien nicht.");
        QVERIFY(x_.fenster(TitelMeldung, programm.pid()).empty());
        QCOMPARE(x_.groesse(fenster), QSize(899, 733));
        // The task bar puts the window under its menu entry by this class.
        QFile eintrag(QStringLiteral(ADRESSEN_DESKTOP_EINTRAG));
        QVERIFY(eintrag.open(QIODevice::ReadOnly));
        // The pattern needs a line break before and after the entry, so a commented-out line or a
        // longer key does not match. Without a match captured(1) is empty and the comparison with
        // the window's class fails.
        const QString klasse = QRegularExpression(QStringLiteral("\nStartupWMClass=([^\n]+)\n"))
                                   .match(QString::fromUtf8(eintrag.readAll()))
                                   .captured(1);
        // The first comparison fixes the name itself, the second ties it to the desktop entry.
        // Changing the class means changing it in the program, in the desktop file and here.
        QCOMPARE(x_.klasse(fenster), QStringLiteral("Datenbank"));
        QCOMPARE(x_.klasse(fenster), klasse);

        x_.schliessen(fenster);
        int status = -1;
        QVERIFY2(programm.endetMit(&status), "Das Programm endete beim Schließen nicht.");
        QCOMPARE(status, 0);
        // The open read was rolled back and nothing written.
        QVERIFY(!QFileInfo::exists(QString::fromStdString(datei + "-journal")));
        QVERIFY(testhilfen::zeilen(datei) == vorher);
    }

    // The probe finds a table of seven columns, the first load then misses "ID": the error
    // dialog comes up before the window.
    void fehlerBeimErstenLaden_data() {
        QTest::addColumn<bool>("abbrechen");
        QTest::newRow("OK: das Programm läuft weiter") << false;
        QTest::newRow("Abort: das Programm endet sofort") << true;
    }
    void fehlerBeimErstenLaden() {
        QFETCH(bool, abbrechen);
        testhilfen::TempVerzeichnis ordner;
        // The first column is called Nr instead of ID. The number of columns is right, so the
        // failure shows only when the column is asked for by name.
        testhilfen::sql(
            ordner.datei("Adressen.db"),
            "CREATE TABLE Namen (Nr, Vorname, Nachname, Wohnort, Strasse, EMail, Datum);"
            "INSERT INTO Namen VALUES ('1', 'Anna', 'Berg', '50667 Köln', '', '', '');");
        Programm programm(ordner.pfad());

        const unsigned long dialog = programm.warteAufFenster(x_, TitelMeldung);
        QVERIFY2(dialog, "Der Fehlerdialog erschien nicht.");
        QVERIFY(x_.fenster(TitelFenster, programm.pid()).empty());

        int status = -1;
        // Enter would press OK, so Abort is reached with Tab and pressed with Space. The program
        // must then end with an error status without the main window being needed.
        if (abbrechen) {
            // OK has the focus; the next button is Abort.
            x_.taste(dialog, XAnzeige::Tab);
            x_.taste(dialog, XAnzeige::Leertaste);
            QVERIFY2(programm.endetMit(&status), "Abort beendete das Programm nicht.");
            QVERIFY(status != 0);
            return;
        }
        // After OK the program goes on in spite of the failed load: the window still comes up, and
        // closing it ends the program with status 0.
        x_.taste(dialog, XAnzeige::Eingabe);
        const unsigned long fenster = programm.warteAufFenster(x_, TitelFenster);
        QVERIFY2(fenster, "Nach OK erschien das TitelFenster nicht.");
        x_.schliessen(fenster);
        QVERIFY(programm.endetMit(&status));
        QCOMPARE(status, 0);
    }

    // Every call that ends by itself, with and without a display: status, both outputs, and
    // what is in the folder afterwards. The folder holds buch.db (two entries) and kopie.db.
    void aufrufe_data() {
        QTest::addColumn<QStringList>("argumente");
        QTest::addColumn<bool>("anzeige");
        // 0 stands for success, 1 for a call that was understood but failed, 2 for a call that was
        // wrong in itself. In the rows here the hint to --help follows only the errors with status
        // 2.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("ausgabe");  // its start; the whole text for short answers
        QTest::addColumn<QString>("fehler");
        QTest::addColumn<QStringList>("dateien");

        const QString hinweis = QStringLiteral(" (Übersicht: adressen --help)\n");
        const QStringList vorher{QStringLiteral("buch.db"), QStringLiteral("kopie.db")};
        const QString kopf = QStringLiteral("adressen – Adressbuch über der Tabelle Namen");
        // The same rows run with and without a display and expect the same result, because none of
        // these calls needs a window.
        for (const bool anzeige : {false, true}) {
            const char* mit = anzeige ? "mit Anzeige: " : "ohne Anzeige: ";
            // Joins the mode and the name of the call into the row's name. QtTest keeps its own
            // copy of that text, so the temporary QByteArray may go; the pointer returned leads to
            // the row inside QtTest's table, which the stream operators then fill.
            auto zeile = [&](const char* name) {
                return &QTest::newRow((QByteArray(mit) + name).constData());
            };
            *zeile("--help") << QStringList{"--help"} << anzeige << 0 << kopf << "" << vorher;
            *zeile("-h neben einem Fehler") << QStringList{"-h", "--new", "x.db", "y.db"} << anzeige
                                            << 0 << kopf << "" << vorher;
            *zeile("--version") << QStringList{"--version"} << anzeige << 0 << "adressen 1.0.0\n"
                                << "" << vorher;
            *zeile("--backup") << QStringList{"--backup", "sicher.db", "buch.db"} << anzeige << 0
                               << ""
                               << "" << QStringList{"buch.db", "kopie.db", "sicher.db"};
            *zeile("--backup auf Vorhandenes")
                << QStringList{"--backup", "kopie.db", "buch.db"} << anzeige << 1 << ""
                << "adressen: Die Sicherung „kopie.db“ gibt es schon; --force überschreibt sie.\n"
                << vorher;
            *zeile("--backup ohne Adressen.db")
                << QStringList{"--backup", "sicher.db"} << anzeige << 1 << ""
                << "adressen: Das Adressbuch „Adressen.db“ kann nicht gesichert werden: unable "
                   "to open database file\n"
                << vorher;
            *zeile("--new auf Vorhandenes")
                << QStringList{"--new", "buch.db"} << anzeige << 1 << ""
                << "adressen: Die Datei „buch.db“ gibt es schon; --new legt nur neue "
                   "Adressbücher an.\n"
                << vorher;
            *zeile("unbekannte Option")
                << QStringList{"--nummer"} << anzeige << 2 << ""
                << "adressen: Unbekannte Option „--nummer“." + hinweis << vorher;
            *zeile("--backup ohne ZIEL") << QStringList{"buch.db", "--backup"} << anzeige << 2 << ""
                                         << "adressen: Zu --backup fehlt ZIEL." + hinweis << vorher;
            *zeile("zwei Aufrufe")
                << QStringList{"--new", "neu.db", "--backup", "s.db"} << anzeige << 2 << ""
                << "adressen: --new und --backup gehen nicht zusammen." + hinweis << vorher;
            *zeile("--force ohne --backup")
                << QStringList{"--force", "buch.db"} << anzeige << 2 << ""
                << "adressen: --force gilt nur zusammen mit --backup oder --export oder --sync." + hinweis
                << vorher;
            *zeile("zwei Dateien") << QStringList{"buch.db", "kopie.db"} << anzeige << 2 << ""
                                   << "adressen: Nur eine DATEI ist möglich, nicht „buch.db“ und "
                                      "„kopie.db“." +
                                          hinweis
                                   << vorher;
        }
        // Without a display the window's part fails, and says so, instead of aborting in Qt.
        const QString keinBildschirm =
            QStringLiteral(": kein Bildschirm, DISPLAY ist nicht gesetzt.\n");
        // These rows exist only without a display. With one, the window would open and wait for a
        // user, and the call would not end by itself.
        QTest::newRow("ohne Anzeige: adressen")
            << QStringList{} << false << 1 << ""
            << "adressen: Das Adressbuch „Adressen.db“ kann nicht geöffnet werden" + keinBildschirm
            << vorher;
        QTest::newRow("ohne Anzeige: adressen DATEI")
            << QStringList{"buch.db"} << false << 1 << ""
            << "adressen: Das Adressbuch „buch.db“ kann nicht geöffnet werden" + keinBildschirm
            << vorher;
        // Here the failure comes after a step that succeeded: the book is created first and opened
        // afterwards. So neu.db is expected in the folder although the status is 1, and the
        // message names both facts.
        QTest::newRow("ohne Anzeige: --new")
            << QStringList{"--new", "neu.db"} << false << 1 << ""
            << "adressen: Das Adressbuch „neu.db“ ist angelegt, kann aber nicht geöffnet werden" +
                   keinBildschirm
            << QStringList{"buch.db", "kopie.db", "neu.db"};
    }

    void aufrufe() {
        QFETCH(QStringList, argumente);
        QFETCH(bool, anzeige);
        QFETCH(int, status);
        QFETCH(QString, ausgabe);
        QFETCH(QString, fehler);
        QFETCH(QStringList, dateien);
        testhilfen::TempVerzeichnis ordner;
        testhilfen::erzeugeDatenbank(ordner.datei("buch.db"), testhilfen::Schema::IntegerPrimaryKey,
                                     Zwei);
        // Created without rows, unlike buch.db. A backup that read the wrong file would therefore
        // be empty and not equal to Zwei.
        testhilfen::erzeugeDatenbank(ordner.datei("kopie.db"),
                                     testhilfen::Schema::IntegerPrimaryKey);

        const Ergebnis e = aufrufen(ordner.pfad(), argumente, anzeige);
        // The error text is compared before the status, because QCOMPARE ends the test at the
        // first difference and the text says more about the cause than a number.
        QCOMPARE(e.fehler, fehler);
        QCOMPARE(e.status, status);
        // Only the help text is checked by its beginning. The version line starts with "adressen"
        // too, but without the dash, so "adressen 1.0.0" is compared in full, as is an expected
        // empty output.
        if (ausgabe.isEmpty() || !ausgabe.startsWith(QStringLiteral("adressen – ")))
            QCOMPARE(e.ausgabe, ausgabe);
        else
            QVERIFY2(e.ausgabe.startsWith(ausgabe), qPrintable(e.ausgabe));
        // Comparing the whole listing also catches files that nobody expected, such as a
        // half-written target after a failed call.
        QCOMPARE(dateiliste(ordner.pfad()), dateien);
        if (dateien.contains(QStringLiteral("sicher.db")))
            QVERIFY(testhilfen::zeilen(ordner.datei("sicher.db")) == Zwei);
        if (dateien.contains(QStringLiteral("neu.db")))
            QCOMPARE(testhilfen::abfrage(ordner.datei("neu.db"), "SELECT count(*) FROM Namen"),
                     (std::vector<std::vector<std::string>>{{"0"}}));
    }

    // Import and export need no display. The folder holds buch.db (two entries), a phone's
    // vCard, a mail program's CSV, a damaged CSV and alt.csv.
    void austausch_data() {
        QTest::addColumn<QStringList>("argumente");
        QTest::addColumn<bool>("anzeige");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("ausgabe");
        QTest::addColumn<QString>("fehler");
        // The folder's book starts with two entries, so an import of three must give 5, and a call
        // that fails as a whole must leave 2.
        QTest::addColumn<int>("eintraege");    // in buch.db afterwards
        QTest::addColumn<QByteArray>("ziel");  // what aus.csv or alt.csv holds afterwards

        const QString hinweis = QStringLiteral(" (Übersicht: adressen --help)\n");
        const QString nichts = QStringLiteral("; nichts wurde importiert.\n");
        // The text begins with the UTF-8 byte order mark. The literal is split after \xA4 because
        // a hex escape takes in all the hex digits that follow: the f of "fer" would become part
        // of the number. After \xB6 and \xBC an r and an n follow, which are no hex digits, so no
        // split is needed there.
        const QByteArray zweiAlsCsv =
            QByteArray(
                "\xEF\xBB\xBFID;Vorname;Nachname;Wohnort;Strasse;EMail;Datum;UID\r\n"
                "1;Anna;Berg;10115 Berlin;Lindenweg 3;anna@example.org;07.02.2018 14:03:59;") +
            QByteArray(Uid) +
            QByteArray(
                "\r\n"
                "2;J\xC3\xB6rg;Sch\xC3\xA4"
                "fer;80331 M\xC3\xBCnchen;;;07.02.2018 14:05:10;") +
            QByteArray(Uid) + "\r\n";
        // Three added and one skipped still counts as success with status 0: a record without
        // content loses nothing. The skipped record and the columns not taken over are reported on
        // standard output, not as errors.
        const QString csvImport = QStringLiteral(
            "„mailprogramm.csv“: 3 Einträge in „buch.db“ hinzugefügt, 1 übersprungen.\n"
            "„mailprogramm.csv“: Die Spalten „Home Country“, „Notes“ wurden nicht übernommen.\n"
            "„mailprogramm.csv“, Zeile 5: übersprungen, Datensatz ohne Inhalt.\n");

        for (const bool anzeige : {false, true}) {
            const char* mit = anzeige ? "mit Anzeige: " : "ohne Anzeige: ";
            QTest::newRow((QByteArray(mit) + "CSV eines Mailprogramms").constData())
                << QStringList{"--import", "mailprogramm.csv", "buch.db"} << anzeige << 0
                << csvImport << "" << 5 << QByteArray("alt");
            // The file stands before the option here and after it in the row with --force, so both
            // orders are covered.
            QTest::newRow((QByteArray(mit) + "--export").constData())
                << QStringList{"buch.db", "--export", "aus.csv"} << anzeige << 0
                << "„buch.db“: 2 Einträge nach „aus.csv“ geschrieben.\n"
                << "" << 2 << zweiAlsCsv;
        }
        // Readable cards are kept although others fail: 2 entries plus 2 make 4. The status is 1
        // all the same, since data from the source is missing in the book, and the error output
        // says how many records that concerns.
        QTest::newRow("vCard mit unlesbaren Karten")
            << QStringList{"--import", "telefon.vcf", "buch.db"} << false << 1
            << "„telefon.vcf“: 2 Einträge in „buch.db“ hinzugefügt, 2 übersprungen.\n"
               "„telefon.vcf“, Zeile 26: übersprungen, Karte ohne Namen (weder N noch FN).\n"
               "„telefon.vcf“, Zeile 32: übersprungen, N in Zeile 34 ist nicht im Zeichensatz "
               "„UTF-8“ lesbar.\n"
            << "adressen: „telefon.vcf“: 2 Datensätze sind nicht lesbar und fehlen im "
               "Adressbuch.\n"
            << 4 << QByteArray("alt");
        QTest::newRow("beschädigte QUELLE")
            << QStringList{"--import", "kaputt.csv", "buch.db"} << false << 1 << ""
            << "adressen: „kaputt.csv“, Zeile 3: Anführungszeichen wird nicht geschlossen" + nichts
            << 2 << QByteArray("alt");
        QTest::newRow("fehlende QUELLE")
            << QStringList{"--import", "fehlt.vcf", "buch.db"} << false << 1 << ""
            << "adressen: „fehlt.vcf“ kann nicht gelesen werden: Datei oder Ordner nicht gefunden" +
                   nichts
            << 2 << QByteArray("alt");
        // Without DATEI the call means Adressen.db in the working folder, which is not there. The
        // import must not create it; the comparison of the folder's listing checks that.
        QTest::newRow("ohne Adressen.db")
            << QStringList{"--import", "telefon.vcf"} << false << 1 << ""
            << "adressen: Das Adressbuch „Adressen.db“ kann nicht ergänzt werden: unable to open "
               "database file\n"
            << 2 << QByteArray("alt");
        // This row and the next belong together: without --force the file keeps its old content
        // "alt", with it the same file holds the exported entries.
        QTest::newRow("--export auf Vorhandenes")
            << QStringList{"--export", "alt.csv", "buch.db"} << false << 1 << ""
            << "adressen: Die Datei „alt.csv“ gibt es schon; --force überschreibt sie.\n"
            << 2 << QByteArray("alt");
        QTest::newRow("--export --force")
            << QStringList{"--export", "alt.csv", "--force", "buch.db"} << false << 0
            << "„buch.db“: 2 Einträge nach „alt.csv“ geschrieben.\n"
            << "" << 2 << zweiAlsCsv;
        QTest::newRow("--import ohne QUELLE")
            << QStringList{"buch.db", "--import"} << false << 2 << ""
            << "adressen: Zu --import fehlt QUELLE." + hinweis << 2 << QByteArray("alt");
        // The word after --import is taken as QUELLE, so buch.db is judged by its ending here and
        // not used as the address book.
        QTest::newRow("QUELLE weder .vcf noch .csv")
            << QStringList{"--import", "buch.db"} << false << 2 << ""
            << "adressen: QUELLE muss auf .vcf oder .csv enden: „buch.db“." + hinweis << 2
            << QByteArray("alt");
        QTest::newRow("ZIEL weder .vcf noch .csv")
            << QStringList{"--export", "aus.pdf", "buch.db"} << false << 2 << ""
            << "adressen: ZIEL muss auf .vcf oder .csv enden: „aus.pdf“." + hinweis << 2
            << QByteArray("alt");
        QTest::newRow("--import und --export")
            << QStringList{"--import", "telefon.vcf", "--export", "aus.csv"} << false << 2 << ""
            << "adressen: --import und --export gehen nicht zusammen." + hinweis << 2
            << QByteArray("alt");
        QTest::newRow("--alle mit --export")
            << QStringList{"--export", "aus.csv", "--alle", "buch.db"} << false << 2 << ""
            << "adressen: --alle gilt nur zusammen mit --import." + hinweis << 2
            << QByteArray("alt");
        QTest::newRow("--force mit --import")
            << QStringList{"--import", "telefon.vcf", "--force", "buch.db"} << false << 2 << ""
            << "adressen: --force gilt nur zusammen mit --backup oder --export oder --sync." + hinweis << 2
            << QByteArray("alt");
    }

    void austausch() {
        QFETCH(QStringList, argumente);
        QFETCH(bool, anzeige);
        QFETCH(int, status);
        QFETCH(QString, ausgabe);
        QFETCH(QString, fehler);
        QFETCH(int, eintraege);
        QFETCH(QByteArray, ziel);
        testhilfen::TempVerzeichnis ordner;
        testhilfen::erzeugeDatenbank(ordner.datei("buch.db"), testhilfen::Schema::IntegerPrimaryKey,
                                     Zwei);
        const QDir daten(QStringLiteral(AUSTAUSCH_DATEN));
        // Works on copies, so a call that wrongly wrote to its source would not damage the test
        // data for later runs.
        for (const char* name : {"telefon.vcf", "mailprogramm.csv"})
            QVERIFY(QFile::copy(daten.filePath(QString::fromLatin1(name)),
                                QString::fromStdString(ordner.datei(name))));
        // The file is closed and its content written out when the lambda ends, in time for the
        // program to read it. QVERIFY returns only from the lambda here; a failed open is
        // recorded, but the test itself goes on.
        auto schreiben = [&](const char* name, const QByteArray& inhalt) {
            QFile datei(QString::fromStdString(ordner.datei(name)));
            QVERIFY(datei.open(QIODevice::WriteOnly));
            datei.write(inhalt);
        };
        schreiben("kaputt.csv",
                  "ID;Vorname;Nachname;Wohnort;Strasse;EMail;Datum\n"
                  "1;a;b;c;d;e;f\n2;\"a;b;c;d;e;f\n");
        schreiben("alt.csv", "alt");
        const QStringList vorher = dateiliste(ordner.pfad());

        const Ergebnis e = aufrufen(ordner.pfad(), argumente, anzeige);
        QCOMPARE(e.fehler, fehler);
        QCOMPARE(e.status, status);
        QCOMPARE(e.ausgabe, ausgabe);
        QCOMPARE(static_cast<int>(testhilfen::zeilen(ordner.datei("buch.db")).size()), eintraege);
        QStringList nachher = vorher;
        // A new file is expected only after a successful export. Rows that name aus.csv but fail
        // must leave the folder as it was.
        if (argumente.contains(QStringLiteral("aus.csv")) && status == 0) {
            nachher << QStringLiteral("aus.csv");
            // The name was appended at the end, while the listing from the folder is ordered by
            // name: aus.csv belongs right after alt.csv.
            nachher.sort();
        }
        QCOMPARE(dateiliste(ordner.pfad()), nachher);
        // Reads the export where one is expected. In the other rows alt.csv is read, either
        // replaced through --force or still holding "alt".
        QFile zielDatei(QString::fromStdString(
            ordner.datei(nachher.contains(QStringLiteral("aus.csv")) ? "aus.csv" : "alt.csv")));
        QVERIFY(zielDatei.open(QIODevice::ReadOnly));
        // Each entry's UID is random: its form is checked, then it stands as Uid.
        QByteArray inhalt = zielDatei.readAll();
        // The fixed 4 and the set [89ab] are the version and variant marks of a random UUID. The
        // whole is 45 characters long, 9 for "urn:uuid:" and 36 for the number with its hyphens,
        // which is the length cut out below.
        static const QRegularExpression form(QStringLiteral(
            "^urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
        // The placeholder itself begins with "urn:uuid:", so the search must go on behind the
        // current position; from i it would find the same place for ever. An identifier of the
        // wrong form is not replaced and makes the final comparison fail.
        for (qsizetype i = inhalt.indexOf("urn:uuid:"); i >= 0;
             i = inhalt.indexOf("urn:uuid:", i + 1))
            if (form.match(QString::fromLatin1(inhalt.mid(i, 45))).hasMatch())
                inhalt.replace(i, 45, Uid);
        QCOMPARE(inhalt, ziel);
    }

    // --help names every call the program accepts, each with its German line.
    void hilfeNenntJedenAufruf() {
        testhilfen::TempVerzeichnis ordner;
        const Ergebnis e = aufrufen(ordner.pfad(), {QStringLiteral("--help")}, false);
        QCOMPARE(e.status, 0);
        // Each call is looked for at the start of a line, after the indent of two spaces. The two
        // spaces at its end are the gap before the description, so a longer call or a line of
        // another shape does not pass for it.
        for (const char* aufruf :
             {"adressen [DATEI]  ", "adressen --new [DATEI]  ", "adressen --menu [DATEI]  ",
              "adressen --backup ZIEL [DATEI]  ", "adressen --import QUELLE [DATEI]  ",
              "adressen --export ZIEL [DATEI]  ", "adressen --help  ", "adressen --version  "})
            QVERIFY2(e.ausgabe.contains(QStringLiteral("\n  ") + QString::fromUtf8(aufruf)),
                     aufruf);
        // Keeps the text within a console of 80 columns. The length is counted in the characters
        // of a QString and not in bytes, so an umlaut counts as one.
        for (const QString& zeile : e.ausgabe.split(QLatin1Char('\n')))
            QVERIFY2(zeile.size() <= 79, qPrintable(zeile));
    }

    // The window is a module loaded only to be shown. An installation without it says so in
    // one German line and fails; the calls without a window still work.
    void ohneFenstermodulEineZeileUndDieAufrufeGehen() {
        testhilfen::TempVerzeichnis ordner;
        const QString kopie = QString::fromStdString(ordner.datei("adressen"));
        // Only the executable is copied, so the window's module does not lie beside it.
        // QFile::copy takes over the permissions, which keeps the copy executable.
        QVERIFY(QFile::copy(QStringLiteral(ADRESSEN_PROGRAMM), kopie));
        testhilfen::erzeugeDatenbank(ordner.datei("buch.db"), testhilfen::Schema::IntegerPrimaryKey,
                                     Zwei);
        // Runs with a display, so that the missing module is the only reason for the failure and
        // not the missing screen.
        const Ergebnis fenster = aufrufen(ordner.pfad(), {QStringLiteral("buch.db")}, true, {}, kopie);
        QCOMPARE(fenster.status, 1);
        // Only the beginning is compared: what follows the bracket is the loader's own reason and
        // depends on the system.
        QVERIFY2(fenster.fehler.contains(QStringLiteral(
                     "adressen: Das Fenster kann nicht geöffnet werden: adressen-fenster.so lässt "
                     "sich nicht laden (")),
                 qPrintable(fenster.fehler));
        // The same incomplete installation must still export. This call gets no display either, so
        // nothing of the window's part can have helped it.
        const Ergebnis export_ = aufrufen(
            ordner.pfad(), {QStringLiteral("--export"), QStringLiteral("aus.csv"), QStringLiteral("buch.db")},
            false, {}, kopie);
        QCOMPARE(export_.status, 0);
        QVERIFY(QFileInfo::exists(QString::fromStdString(ordner.datei("aus.csv"))));
    }

    // The menu's "Neues Adressbuch": the first click creates the address book in the home
    // folder, a later one opens it as it is (here the window's part fails for want of a display).
    void neuesStandardAdressbuch() {
        // The home folder and the folder of the start are different, so the last check on the
        // start folder can show that --new without a file name goes to the home folder and leaves
        // the current one empty.
        testhilfen::TempVerzeichnis heim;
        testhilfen::TempVerzeichnis start;
        const QString ort = QString::fromStdString(heim.datei("Adressen.db"));
        const QString keinBildschirm =
            QStringLiteral(": kein Bildschirm, DISPLAY ist nicht gesetzt.\n");

        Ergebnis e = aufrufen(start.pfad(), {QStringLiteral("--new")}, false,
                              QString::fromStdString(heim.pfad().string()));
        // The wording tells which way the program went: "ist angelegt" appears only when the book
        // was created. Status 1 comes from the missing display in both cases and would not tell
        // them apart.
        QCOMPARE(e.fehler, "adressen: Das Adressbuch „" + ort +
                               "“ ist angelegt, kann aber nicht geöffnet werden" + keinBildschirm);
        QCOMPARE(e.status, 1);
        // The row serves as a mark: were the book created anew by the second call, it would be
        // gone.
        testhilfen::sql(ort.toStdString(), "INSERT INTO Namen (ID, Nachname) VALUES (1, 'Berg')");

        e = aufrufen(start.pfad(), {QStringLiteral("--new")}, false,
                     QString::fromStdString(heim.pfad().string()));
        QCOMPARE(e.fehler, "adressen: Das Adressbuch „" + ort + "“ kann nicht geöffnet werden" +
                               keinBildschirm);
        QCOMPARE(e.status, 1);
        QCOMPARE(testhilfen::zeilen(ort.toStdString()).size(), 1u);
        QVERIFY(dateiliste(start.pfad()).isEmpty());

        // An empty file there, as an older version left it, becomes the address book; a file
        // with anything in it is not touched.
        QFile datei(ort);
        // Truncate cuts the existing book to zero bytes. The next call is expected to report it as
        // created and to leave a readable table without rows.
        QVERIFY(datei.open(QIODevice::WriteOnly | QIODevice::Truncate));
        datei.close();
        e = aufrufen(start.pfad(), {QStringLiteral("--new")}, false,
                     QString::fromStdString(heim.pfad().string()));
        QCOMPARE(e.fehler, "adressen: Das Adressbuch „" + ort +
                               "“ ist angelegt, kann aber nicht geöffnet werden" + keinBildschirm);
        QVERIFY(testhilfen::zeilen(ort.toStdString()).empty());
        QVERIFY(datei.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Content that is no database at all. The call must report that it cannot open the file,
        // without "ist angelegt", and the bytes read back afterwards must be the same.
        datei.write("Anna;Berg\n");
        datei.close();
        e = aufrufen(start.pfad(), {QStringLiteral("--new")}, false,
                     QString::fromStdString(heim.pfad().string()));
        QCOMPARE(e.fehler, "adressen: Das Adressbuch „" + ort + "“ kann nicht geöffnet werden" +
                               keinBildschirm);
        QVERIFY(datei.open(QIODevice::ReadOnly));
        QCOMPARE(datei.readAll(), QByteArray("Anna;Berg\n"));
    }

    // A file named on the command line from another folder: the window comes up over it (a
    // wrong file would have brought the start-up message) and nothing appears where it started.
    void dateiAusAnderemOrdner() {
        testhilfen::TempVerzeichnis ablage;
        testhilfen::TempVerzeichnis start;
        // The space in the name is deliberate material for the test: the path goes to the program
        // as one argument without a shell, and must be used as one path there.
        const std::string buch = ablage.datei("Meine Adressen.db");
        testhilfen::erzeugeDatenbank(buch, testhilfen::Schema::IntegerPrimaryKey, Zwei);

        Programm programm(start.pfad(), {QString::fromStdString(buch)});
        const unsigned long fenster = programm.warteAufFenster(x_, TitelFenster);
        QVERIFY2(fenster, "Das Fenster über der Datei erschien nicht.");
        QVERIFY(x_.fenster(TitelMeldung, programm.pid()).empty());
        x_.schliessen(fenster);
        int status = -1;
        QVERIFY(programm.endetMit(&status));
        QCOMPARE(status, 0);
        // Nothing may appear where the program was started, in particular no Adressen.db beside
        // the file that was named.
        QVERIFY(dateiliste(start.pfad()).isEmpty());
        QVERIFY(testhilfen::zeilen(buch) == Zwei);
    }

    // A mistyped name must not turn into a new, empty address book. The message appears as it does
    // without Adressen.db, the status is exactly 1, and the folder stays empty.
    void fehlendeDateiWirdNichtAngelegt() {
        testhilfen::TempVerzeichnis ordner;
        Programm programm(ordner.pfad(), {QStringLiteral("Tippfehler.db")});
        const unsigned long box = programm.warteAufFenster(x_, TitelMeldung);
        QVERIFY2(box, "Die Startmeldung erschien nicht.");
        x_.taste(box, XAnzeige::Eingabe);
        int status = 0;
        QVERIFY(programm.endetMit(&status));
        QCOMPARE(status, 1);
        QVERIFY(dateiliste(ordner.pfad()).isEmpty());
    }

    void neuesAdressbuchWirdGeoeffnet() {
        testhilfen::TempVerzeichnis ordner;
        Programm programm(ordner.pfad(), {QStringLiteral("--new"), QStringLiteral("neu.db")});
        const unsigned long fenster = programm.warteAufFenster(x_, TitelFenster);
        QVERIFY2(fenster, "Das Fenster über dem neuen Adressbuch erschien nicht.");
        x_.schliessen(fenster);
        int status = -1;
        QVERIFY(programm.endetMit(&status));
        QCOMPARE(status, 0);
        // The listing is taken after the program has ended, so it also shows that no journal or
        // other helper file stays beside the new book.
        QCOMPARE(dateiliste(ordner.pfad()), QStringList{QStringLiteral("neu.db")});
        QVERIFY(testhilfen::zeilen(ordner.datei("neu.db")).empty());
    }

    // The open window keeps a read transaction on the file; the copy reads beside it.
    void sicherungBeiOffenemFenster() {
        testhilfen::TempVerzeichnis ordner;
        testhilfen::erzeugeDatenbank(ordner.datei("Adressen.db"),
                                     testhilfen::Schema::IntegerPrimaryKey, Zwei);
        Programm programm(ordner.pfad());
        const unsigned long fenster = programm.warteAufFenster(x_, TitelFenster);
        QVERIFY2(fenster, "Das Hauptfenster erschien nicht.");

        // The window stays open during the whole call, and the backup has to succeed beside its
        // read lock. SQLite allows several readers at the same time, so the copy need not wait for
        // the window to close.
        const Ergebnis e = aufrufen(
            ordner.pfad(), {QStringLiteral("--backup"), QStringLiteral("sicher.db")}, false);
        QCOMPARE(e.fehler, QString());
        QCOMPARE(e.status, 0);
        QVERIFY(testhilfen::zeilen(ordner.datei("sicher.db")) == Zwei);
        QCOMPARE(programm.prozess().state(), QProcess::Running);
        x_.schliessen(fenster);
        int status = -1;
        QVERIFY(programm.endetMit(&status));
        QCOMPARE(status, 0);
    }

    // Two copies on one file, started twice from the menu: each adds an entry in turn, and
    // both entries are in the file, each with its own number.
    void zweiProgrammeFuegenNacheinanderEin() {
        testhilfen::TempVerzeichnis ordner;
        const std::string datei = demoDatenbank(ordner);
        Programm a(ordner.pfad());
        Programm b(ordner.pfad());
        const unsigned long fensterA = a.warteAufFenster(x_, TitelFenster);
        const unsigned long fensterB = b.warteAufFenster(x_, TitelFenster);
        // Both windows must be up before the first entry is typed. Otherwise the second program
        // could start only after the first had saved, and the test would not cover two copies at
        // work together.
        QVERIFY(fensterA && fensterB);

        neuerEintrag(x_, fensterA, QStringLiteral("eck"));
        // Waits for the first entry in the file before the second program gets its keys. That
        // fixes the order and with it the numbers: 40 entries, then 41, then 42.
        QVERIFY2(wirdWahr([&] { return nummernVon(datei, "eck") == "41"; }),
                 "Der Eintrag des ersten Programms kam nicht in die Datei.");
        neuerEintrag(x_, fensterB, QStringLiteral("fink"));
        QVERIFY2(wirdWahr([&] { return nummernVon(datei, "fink") == "42"; }),
                 "Der Eintrag des zweiten Programms kam nicht in die Datei.");
        QVERIFY(x_.fenster(TitelMeldung, a.pid()).empty());
        QVERIFY(x_.fenster(TitelMeldung, b.pid()).empty());
        // Read again at the end: the second entry must not have moved or replaced the first.
        QCOMPARE(nummernVon(datei, "eck"), std::string("41"));
        QCOMPARE(testhilfen::zeilen(datei).size(), std::size_t{42});
    }

    // One copy deletes an entry, the other adds one.
    void loeschenImEinenEinfuegenImAnderen() {
        testhilfen::TempVerzeichnis ordner;
        const std::string datei = demoDatenbank(ordner);
        // The surname is taken from the file instead of being written here, so other names in the
        // demo script do no harm. It has to belong to one entry only, or the wait for its
        // disappearance would not end in time.
        const std::string zweiter = testhilfen::zeilen(datei)[1][2];
        Programm a(ordner.pfad());
        Programm b(ordner.pfad());
        const unsigned long fensterA = a.warteAufFenster(x_, TitelFenster);
        const unsigned long fensterB = b.warteAufFenster(x_, TitelFenster);
        QVERIFY(fensterA && fensterB);

        x_.taste(fensterA, XAnzeige::PfeilAb);  // entry 2
        x_.taste(fensterA, XAnzeige::Tab);      // "Markierten Eintrag löschen"
        x_.taste(fensterA, XAnzeige::Leertaste);
        // The question carries a title of its own, so it cannot be confused with an error message,
        // which would have the application's title.
        const unsigned long frage = a.warteAufFenster(x_, QStringLiteral("Bestätigung"));
        QVERIFY2(frage, "Die Frage vor dem Löschen erschien nicht.");
        x_.tippen(frage, QStringLiteral("y"));
        QVERIFY2(wirdWahr([&] { return nummernVon(datei, zweiter).empty(); }),
                 "Der Eintrag wurde nicht gelöscht.");

        neuerEintrag(x_, fensterB, QStringLiteral("gans"));
        // After the deletion 39 entries are left, but the highest number is still 40. The new
        // entry gets 41, so the number follows the highest one and neither the count nor the gap
        // at 2.
        QVERIFY2(wirdWahr([&] { return nummernVon(datei, "gans") == "41"; }),
                 "Der neue Eintrag kam nicht in die Datei.");
        QVERIFY(x_.fenster(TitelMeldung, b.pid()).empty());
        QCOMPARE(testhilfen::zeilen(datei).size(), std::size_t{40});
    }

    // Both copies press "Neuer Eintrag" before either saves, so both propose 41: the second to
    // save gets 42, quietly.
    void zweiProgrammeSchlagenDieselbeNummerVor() {
        testhilfen::TempVerzeichnis ordner;
        const std::string datei = demoDatenbank(ordner);
        Programm a(ordner.pfad());
        Programm b(ordner.pfad());
        const unsigned long fensterA = a.warteAufFenster(x_, TitelFenster);
        const unsigned long fensterB = b.warteAufFenster(x_, TitelFenster);
        QVERIFY(fensterA && fensterB);

        // Neither program has saved yet when both begin, so the file gives them the same next
        // number.
        neuerEintragBeginnen(x_, fensterA);
        neuerEintragBeginnen(x_, fensterB);
        neuerEintragSpeichern(x_, fensterA, QStringLiteral("eck"));
        QVERIFY2(wirdWahr([&] { return nummernVon(datei, "eck") == "41"; }),
                 "Der Eintrag des ersten Programms kam nicht in die Datei.");
        // The second program still proposes 41, which the first has taken in the meantime. It has
        // to notice this while saving and move on to 42 by itself.
        neuerEintragSpeichern(x_, fensterB, QStringLiteral("fink"));
        QVERIFY2(wirdWahr([&] { return nummernVon(datei, "fink") == "42"; }),
                 "Der Eintrag des zweiten Programms kam nicht unter 42 in die Datei.");
        // An error message could come up a little after the write. The pause gives it time, so
        // that the checks for no message are not made too early.
        QTest::qWait(300);
        QVERIFY(x_.fenster(TitelMeldung, a.pid()).empty());
        QVERIFY(x_.fenster(TitelMeldung, b.pid()).empty());
        QCOMPARE(testhilfen::zeilen(datei).size(), std::size_t{42});
    }

    // A shows entry 2; B deletes it and another program puts another entry under number 2.
    // A's change does not overwrite that entry: a message says why, and nothing is written.
    void aendernEinesInzwischenErsetztenEintrags() {
        testhilfen::TempVerzeichnis ordner;
        const std::string datei = demoDatenbank(ordner);
        const std::string zweiter = testhilfen::zeilen(datei)[1][2];
        Programm a(ordner.pfad());
        Programm b(ordner.pfad());
        const unsigned long fensterA = a.warteAufFenster(x_, TitelFenster);
        const unsigned long fensterB = b.warteAufFenster(x_, TitelFenster);
        QVERIFY(fensterA && fensterB);
        x_.taste(fensterA, XAnzeige::PfeilAb);  // entry 2 shown

        x_.taste(fensterB, XAnzeige::PfeilAb);
        x_.taste(fensterB, XAnzeige::Tab);  // "Markierten Eintrag löschen"
        x_.taste(fensterB, XAnzeige::Leertaste);
        const unsigned long frage = b.warteAufFenster(x_, QStringLiteral("Bestätigung"));
        QVERIFY2(frage, "Die Frage vor dem Löschen erschien nicht.");
        x_.tippen(frage, QStringLiteral("y"));
        QVERIFY2(wirdWahr([&] { return nummernVon(datei, zweiter).empty(); }),
                 "Der Eintrag wurde nicht gelöscht.");
        // As another program would, once the copies let go of the file.
        QVERIFY(wirdWahr([&] {
            try {
                testhilfen::sql(datei,
                                "INSERT INTO Namen VALUES (2, 'Dora', 'Eck', '', '', '', '')");
                return true;
            } catch (const std::runtime_error&) {
                return false;
            }
        }));
        // Dora's surname is written with a capital E, and the search for it is exact. The
        // condition holds as long as number 2 still belongs to her.
        const auto dora = [&] { return nummernVon(datei, "Eck") == "2"; };

        x_.taste(fensterA, XAnzeige::Tab);  // Löschen
        x_.taste(fensterA, XAnzeige::Tab);  // Vorname
        // Changes the first name in A's fields, which still show the deleted entry 2. Saving by
        // number alone would now put this text into Dora's row.
        x_.tippen(fensterA, QStringLiteral("carl"));
        for (int i = 0; i < 4; ++i)  // Nachname, Nummer, Wohnort, "Eintrag ändern"
            x_.taste(fensterA, XAnzeige::Tab);
        x_.taste(fensterA, XAnzeige::Leertaste);
        const unsigned long meldung = a.warteAufFenster(x_, TitelMeldung);
        QVERIFY2(meldung, "Keine Meldung über den ersetzten Eintrag.");
        QVERIFY(wirdWahr(dora));
        x_.taste(meldung, XAnzeige::Eingabe);
        // The message has to be gone before the window is closed, since the close request is meant
        // for the main window and not for one that is blocked by a dialog.
        QVERIFY(wirdWahr([&] { return x_.fenster(TitelMeldung, a.pid()).empty(); }));
        // The typing is still there: closing asks before it is dropped.
        x_.schliessen(fensterA);
        const unsigned long verwerfen = a.warteAufFenster(x_, QStringLiteral("Bestätigung"));
        QVERIFY2(verwerfen, "Keine Frage vor dem Verwerfen der Eingaben.");
        x_.tippen(verwerfen, QStringLiteral("y"));
        x_.schliessen(fensterB);
        int status = -1;
        QVERIFY(a.endetMit(&status));
        QCOMPARE(status, 0);
        QVERIFY(b.endetMit(&status));
        // Compares the whole row: the surname alone would not reveal that "carl" had been written
        // over "Dora".
        QCOMPARE(testhilfen::zeilen(datei)[1],
                 (testhilfen::Zeile{"2", "Dora", "Eck", "", "", "", ""}));
    }

    // Another program keeps a write transaction open for longer than the program waits: the
    // error dialog comes up, the typing is kept, and once the other lets go the same button
    // saves it.
    void sperreLaengerAlsDieWartezeit() {
        testhilfen::TempVerzeichnis ordner;
        const std::string datei = demoDatenbank(ordner);
        Programm programm(ordner.pfad());
        const unsigned long fenster = programm.warteAufFenster(x_, TitelFenster);
        QVERIFY(fenster);

        testhilfen::Fremdverbindung andere(datei);
        // BEGIN IMMEDIATE takes the write lock at once, not only at the first change. Reading
        // stays possible for others, writing does not. The empty string returned means that the
        // statement succeeded.
        QCOMPARE(andere.ausfuehren("BEGIN IMMEDIATE"), std::string());
        neuerEintrag(x_, fenster, QStringLiteral("eck"));
        const unsigned long fehler = programm.warteAufFenster(x_, TitelMeldung);
        QVERIFY2(fehler, "Der Fehlerdialog erschien nicht.");
        // Released before the dialog is answered. The check that follows shows that the failed
        // attempt left nothing in the file and that the lock's end alone does not save the entry.
        QCOMPARE(andere.ausfuehren("ROLLBACK"), std::string());
        QCOMPARE(nummernVon(datei, "eck"), std::string());

        x_.taste(fehler, XAnzeige::Eingabe);
        QVERIFY(wirdWahr([&] { return x_.fenster(TitelMeldung, programm.pid()).empty(); }));
        // No Tab is needed: the focus is still on the button that was pressed before the dialog.
        // The surname is not typed again either, so an entry under 41 proves that the fields kept
        // their content.
        x_.taste(fenster, XAnzeige::Leertaste);  // "Hinzufügen" again
        QVERIFY2(wirdWahr([&] { return nummernVon(datei, "eck") == "41"; }),
                 "Der Eintrag kam nach dem Ende der Sperre nicht in die Datei.");
        QVERIFY(x_.fenster(TitelMeldung, programm.pid()).empty());
    }

    // The window closed while a change is pending (its commit failed because another program
    // was reading): the commit is tried once more, or a message says what is lost.
    void schliessenMitOffenerAenderung_data() {
        QTest::addColumn<bool>("leserBleibt");
        QTest::newRow("der Leser ist fort: gespeichert") << false;
        QTest::newRow("der Leser bleibt: Meldung vor dem Ende") << true;
    }
    void schliessenMitOffenerAenderung() {
        QFETCH(bool, leserBleibt);
        testhilfen::TempVerzeichnis ordner;
        const std::string datei = demoDatenbank(ordner);
        Programm programm(ordner.pfad());
        const unsigned long fenster = programm.warteAufFenster(x_, TitelFenster);
        QVERIFY(fenster);

        // Held by pointer so that the reader's connection can be closed in the middle of the test,
        // in one row before the window closes and in the other only after the program has ended.
        auto leser = std::make_unique<testhilfen::Fremdverbindung>(datei);
        // BEGIN alone takes no lock in SQLite; the SELECT takes the read lock, and the open
        // transaction keeps it. Another connection can then still prepare a change, but in
        // rollback journal mode it cannot commit it.
        QCOMPARE(leser->ausfuehren("BEGIN; SELECT count(*) FROM Namen"), std::string());
        neuerEintrag(x_, fenster, QStringLiteral("eck"));
        const unsigned long fehler = programm.warteAufFenster(x_, TitelMeldung);
        QVERIFY2(fehler, "Der Fehlerdialog erschien nicht.");
        x_.taste(fehler, XAnzeige::Eingabe);
        QVERIFY(wirdWahr([&] { return x_.fenster(TitelMeldung, programm.pid()).empty(); }));
        if (!leserBleibt)
            leser.reset();

        x_.schliessen(fenster);
        // While the reader stays, the second attempt to commit fails as well. The program must say
        // so and wait for the user; it may not simply disappear with the change.
        if (leserBleibt) {
            const unsigned long meldung = programm.warteAufFenster(x_, TitelMeldung);
            QVERIFY2(meldung, "Keine Meldung über die verlorene Änderung.");
            QCOMPARE(programm.prozess().state(), QProcess::Running);
            x_.taste(meldung, XAnzeige::Eingabe);
        }
        int status = -1;
        QVERIFY2(programm.endetMit(&status), "Das Programm endete beim Schließen nicht.");
        // The status is 0 in both rows: the user has been told about the lost change, and closing
        // the window counts as a normal end.
        QCOMPARE(status, 0);
        leser.reset();
        // With the reader gone, the commit on closing saves the entry as 41, which makes 41 rows.
        // With the reader still there the change is lost and the file keeps its 40 rows.
        QCOMPARE(nummernVon(datei, "eck"), std::string(leserBleibt ? "" : "41"));
        QCOMPARE(testhilfen::zeilen(datei).size(), std::size_t{leserBleibt ? 40u : 41u});
    }

  private:
    // One connection serves all the tests. It is opened with the test object, before initTestCase
    // asks whether it succeeded.
    XAnzeige x_;
};

// Creates only a QCoreApplication: the test opens no windows of its own, but needs the event loop
// for QProcess and qWait. The generated .moc is included below because the class with Q_OBJECT is
// declared in this source and not in a header.
QTEST_GUILESS_MAIN(ProgrammTest)
#include "programm_test.moc"
