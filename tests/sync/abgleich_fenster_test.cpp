// The real window open on a book while the real program syncs it with a real Radicale: the
// window's next reload shows what the sync brought, and a change saved in the window while the
// sync talks to the server is neither overwritten nor lost.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "dav.h"
#include "fensterhilfen.h"
#include "kartenabgleich.h"
#include "listbox.h"
#include "radicale.h"

namespace {

const std::vector<testhilfen::Zeile> Eintraege = {
    {"1", "Anna", "Schmidt", "50667 Köln", "Domstraße 1", "anna@example.de", "07.02.2018 14:03:59"},
    {"2", "Bernd", "Berg", "10115 Berlin", "Invalidenstraße 4", "bernd@example.de",
     "01.03.2019 08:00:00"},
    {"3", "Carla", "Schulz", "51063 Köln", "Berliner Straße 9", "c.schulz@example.de",
     "23.11.2016 09:41:12"},
};

// `adressen --sync ...` started without a display; its process id.
pid_t starten(const std::vector<std::string>& argumente) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int leer = ::open("/dev/null", O_WRONLY);
        ::dup2(leer, 1);
        ::unsetenv("DISPLAY");
        std::vector<char*> argv{const_cast<char*>(ADRESSEN_PROGRAMM)};
        for (const std::string& a : argumente)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(ADRESSEN_PROGRAMM, argv.data());
        ::_exit(127);
    }
    return pid;
}

int warten(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The server's cards by href, as another client sees them.
std::map<std::string, abgleich::Mitglied> karten(testhilfen::Radicale& server,
                                                 const std::string& url) {
    const auto a = server.verbindung().anfrage("REPORT", url, abgleich::syncAnfrage("", true),
                                               {"Depth: 1", "Content-Type: application/xml"});
    std::map<std::string, abgleich::Mitglied> k;
    for (abgleich::Mitglied& m : abgleich::mehrfachstatusLesen(a.text).mitglieder)
        if (m.status != 404)
            k[m.href] = std::move(m);
    return k;
}

// The server's entry with that surname as "Vorname|Nachname|Wohnort|Strasse|EMail".
std::string aufDemServer(testhilfen::Radicale& server, const std::string& url,
                         const std::string& nachname) {
    for (const auto& [href, m] : karten(server, url))
        if (const auto i = abgleich::karteLesen(m.karte); i && i->eintrag.nachname == nachname)
            return i->eintrag.vorname + "|" + i->eintrag.nachname + "|" + i->eintrag.wohnort +
                   "|" + i->eintrag.strasse + "|" + i->eintrag.email;
    return {};
}

int zeileMit(const QtHauptfenster& fenster, const QString& nachname) {
    const ListBox& liste = *fenster.listBox();
    for (int i = 0; i < liste.model()->rowCount(); ++i)
        if (liste.model()->index(i, 0).data().toString().contains(nachname))
            return i;
    return -1;
}

// A click on the list line of that entry, a new street typed, "Ändern".
void strasseAendern(FormFenster& f, const QString& nachname, const QString& strasse) {
    ListBox& liste = *f.fenster.listBox();
    const int zeile = zeileMit(f.fenster, nachname);
    QVERIFY(zeile >= 0);
    QTest::mouseClick(liste.viewport(), Qt::LeftButton, {},
                      liste.visualRect(liste.model()->index(zeile, 0)).center());
    QCOMPARE(f.kind<QLineEdit>("EditNachname")->text(), nachname);
    f.kind<QLineEdit>("EditStrasse")->setText(strasse);
    Dialogantwort keiner(Dialogantwort::taste(Qt::Key_Escape));
    QTest::mouseClick(f.kind<QPushButton>("ButtonAendern"), Qt::LeftButton);
    QVERIFY(!keiner.gesehen().erschienen);
}

}  // namespace

class AbgleichFensterTest : public QObject {
    Q_OBJECT

  private slots:
    void einAbgleichBeiOffenemFenster() {
        testhilfen::Radicale server(true);
        const std::string url = server.sammlung("fenster");
        FormFenster f(Eintraege);
        f.fenster.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.fenster));
        QCOMPARE(warten(starten({"--sync", url, f.datei})), 0);
        QCOMPARE(karten(server, url).size(), std::size_t(3));

        // Meanwhile on the server: a new card, and Bernd Berg's e-mail changed.
        auto& v = server.verbindung();
        for (const auto& [href, m] : karten(server, url)) {
            if (m.karte.find("N:Berg;") == std::string::npos)
                continue;
            std::string karte = m.karte;
            karte.replace(karte.find("bernd@example.de"), 16, "bernd@berg.example");
            QCOMPARE(v.anfrage("PUT", abgleich::aufloesen(url, href), karte,
                               {"Content-Type: text/vcard", "If-Match: " + m.etag})
                         .status / 100,
                     2L);
        }
        QCOMPARE(v.anfrage("PUT", url + "neu.vcf",
                           "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:neu-1\r\nN:Neumann;Nina;;;\r\n"
                           "FN:Nina Neumann\r\nTEL:+49 30 1234\r\nEND:VCARD\r\n",
                           {"Content-Type: text/vcard", "If-None-Match: *"})
                     .status / 100,
                 2L);
        // And in the window, before the sync: Carla Schulz moves.
        strasseAendern(f, "Schulz", "Ringstraße 2");

        // The next sync reads the book, fetches Berg's card and sends Schulz's; the server's
        // storage is held, so that the sending waits (Radicale writes under an exclusive lock
        // of that file and reads under a shared one). The sync's process must not inherit the
        // lock, or it would wait for itself.
        const int sperre =
            ::open(server.ordner().datei("sammlungen/.Radicale.lock").c_str(),
                   O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(sperre >= 0);
        QCOMPARE(::flock(sperre, LOCK_SH), 0);
        const std::string protokoll = server.ordner().datei("log");
        const std::size_t bisher = testhilfen::dateiLesen(protokoll).size();
        const pid_t abgleich = starten({"--sync", f.datei});
        QVERIFY(QTest::qWaitFor(
            [&] {
                return testhilfen::dateiLesen(protokoll).find("PUT request", bisher) !=
                       std::string::npos;
            },
            60000));
        // While it waits, the user saves a change to Berg in the window.
        strasseAendern(f, "Berg", "Neue Gasse 5");
        ::close(sperre);
        QCOMPARE(warten(abgleich), 0);

        // The sync left Berg to the next one: the window's street stands.
        auto zeilen = testhilfen::zeilen(f.datei);
        QCOMPARE(zeilen.size(), std::size_t(4));
        QCOMPARE(zeilen[1][4], std::string("Neue Gasse 5"));
        QCOMPARE(aufDemServer(server, url, "Schulz"),
                 std::string("Carla|Schulz|51063 Köln|Ringstraße 2|c.schulz@example.de"));
        // The window's reload shows the server's new entry.
        QTest::mouseClick(f.kind<QPushButton>("ButtonSuchenAlle"), Qt::LeftButton);
        QCOMPARE(f.fenster.listeAnzahl(), 4);
        QVERIFY(zeileMit(f.fenster, "Neumann") >= 0);

        // The next sync brings both changes to both sides.
        QCOMPARE(warten(starten({"--sync", f.datei})), 0);
        QCOMPARE(aufDemServer(server, url, "Berg"),
                 std::string("Bernd|Berg|10115 Berlin|Neue Gasse 5|bernd@berg.example"));
        QTest::mouseClick(f.kind<QPushButton>("ButtonSuchenAlle"), Qt::LeftButton);
        ListBox& liste = *f.fenster.listBox();
        QTest::mouseClick(liste.viewport(), Qt::LeftButton, {},
                          liste.visualRect(liste.model()->index(zeileMit(f.fenster, "Berg"), 0))
                              .center());
        QCOMPARE(f.kind<QLineEdit>("EditStrasse")->text(), QStringLiteral("Neue Gasse 5"));
        QCOMPARE(f.kind<QLineEdit>("EditMail")->text(), QStringLiteral("bernd@berg.example"));
    }
};

QTEST_MAIN(AbgleichFensterTest)
#include "abgleich_fenster_test.moc"
