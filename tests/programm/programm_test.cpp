// The real program as a user starts it: in a folder, on the X display the test command provides.

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <filesystem>

#include "testhilfen.h"
#include "xanzeige.h"

namespace {

// Start-up under the sanitizers takes seconds.
constexpr int Wartezeit = 30000;

// The program running in a folder of its own; a test that fails midway does not leave it behind.
class Programm {
  public:
    explicit Programm(const std::filesystem::path& ordner) {
        QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
        umgebung.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        prozess_.setProcessEnvironment(umgebung);
        prozess_.setWorkingDirectory(QString::fromStdString(ordner.string()));
        prozess_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        prozess_.start(QStringLiteral(ADRESSEN_PROGRAMM), {});
    }
    ~Programm() {
        if (prozess_.state() != QProcess::NotRunning) {
            prozess_.kill();
            prozess_.waitForFinished();
        }
    }

    QProcess& prozess() { return prozess_; }
    qint64 pid() const { return prozess_.processId(); }

    // The program's mapped window of that title, 0 when none came up in time.
    unsigned long warteAufFenster(const XAnzeige& x, const QString& titel) {
        const QDeadlineTimer frist(Wartezeit);
        while (!frist.hasExpired() && prozess_.state() != QProcess::NotRunning) {
            const auto gefunden = x.fenster(titel, pid());
            if (!gefunden.empty())
                return gefunden.front();
            QTest::qWait(50);
        }
        return 0;
    }

    bool endetMit(int* status) {
        if (!prozess_.waitForFinished(Wartezeit) || prozess_.exitStatus() != QProcess::NormalExit)
            return false;
        *status = prozess_.exitCode();
        return true;
    }

  private:
    QProcess prozess_;
};

const QString TitelFenster = QStringLiteral("Datenbank mit SQL");
// The message boxes carry the application title.
const QString TitelMeldung = QStringLiteral("Datenbank");

}  // namespace

class ProgrammTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        QVERIFY2(x_.verbunden(), "Keine X-Anzeige: die Tests laufen unter xvfb-run.");
    }

    void ohneDatenbankMeldungUndEndeMitFehlerstatus() {
        testhilfen::TempVerzeichnis ordner;
        const QString datei = QString::fromStdString(ordner.datei("Adressen.db"));
        Programm programm(ordner.pfad());

        const unsigned long box = programm.warteAufFenster(x_, TitelMeldung);
        QVERIFY2(box, "Die TitelMeldung über die fehlende Datenbank erschien nicht.");
        QVERIFY(x_.fenster(TitelFenster, programm.pid()).empty());
        // The box waits for the user.
        QTest::qWait(300);
        QCOMPARE(programm.prozess().state(), QProcess::Running);

        x_.taste(box, XAnzeige::Eingabe);
        int status = 0;
        QVERIFY2(programm.endetMit(&status), "Das Programm endete nach OK nicht.");
        QVERIFY2(status != 0, "Ein Start ohne Datenbank darf nicht als Erfolg enden.");
        QVERIFY(QFileInfo::exists(datei));
        QCOMPARE(QFileInfo(datei).size(), 0);
    }

    void mitDemoDatenbankFensterBisZumSchliessen() {
        testhilfen::TempVerzeichnis ordner;
        const std::string datei = ordner.datei("Adressen.db");
        QFile skript(QStringLiteral(ADRESSEN_DEMO_SQL));
        QVERIFY(skript.open(QIODevice::ReadOnly));
        testhilfen::sql(datei, skript.readAll().toStdString());
        const auto vorher = testhilfen::zeilen(datei);
        QVERIFY(!vorher.empty());

        Programm programm(ordner.pfad());
        const unsigned long fenster = programm.warteAufFenster(x_, TitelFenster);
        QVERIFY2(fenster, "Das TitelFenster erschien nicht.");
        QVERIFY(x_.fenster(TitelMeldung, programm.pid()).empty());
        QCOMPARE(x_.groesse(fenster), QSize(899, 733));
        QCOMPARE(x_.klasse(fenster), QStringLiteral("Datenbank"));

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
        testhilfen::sql(
            ordner.datei("Adressen.db"),
            "CREATE TABLE Namen (Nr, Vorname, Nachname, Wohnort, Strasse, EMail, Datum);"
            "INSERT INTO Namen VALUES ('1', 'Anna', 'Berg', '50667 Köln', '', '', '');");
        Programm programm(ordner.pfad());

        const unsigned long dialog = programm.warteAufFenster(x_, TitelMeldung);
        QVERIFY2(dialog, "Der Fehlerdialog erschien nicht.");
        QVERIFY(x_.fenster(TitelFenster, programm.pid()).empty());

        int status = -1;
        if (abbrechen) {
            // OK has the focus; the next button is Abort.
            x_.taste(dialog, XAnzeige::Tab);
            x_.taste(dialog, XAnzeige::Leertaste);
            QVERIFY2(programm.endetMit(&status), "Abort beendete das Programm nicht.");
            QVERIFY(status != 0);
            return;
        }
        x_.taste(dialog, XAnzeige::Eingabe);
        const unsigned long fenster = programm.warteAufFenster(x_, TitelFenster);
        QVERIFY2(fenster, "Nach OK erschien das TitelFenster nicht.");
        x_.schliessen(fenster);
        QVERIFY(programm.endetMit(&status));
        QCOMPARE(status, 0);
    }

  private:
    XAnzeige x_;
};

QTEST_GUILESS_MAIN(ProgrammTest)
#include "programm_test.moc"
