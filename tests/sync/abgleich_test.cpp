// The sync against a real Radicale on 127.0.0.1, started here with a configuration, users and
// collections in a temporary folder, and against vdirsyncer working on the same collection.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "abgleich.h"
#include "dav.h"
#include "http.h"
#include "kartenabgleich.h"
#include "radicale.h"
#include "sqlite3connection.h"
#include "sqlquery.h"
#include "sqltransaction.h"
#include "testhilfen.h"
#include "vcard.h"
#include "vorbereitet.h"

namespace fs = std::filesystem;
using testhilfen::Radicale;
using testhilfen::TempVerzeichnis;
using testhilfen::Zeile;

namespace {

struct Lauf {
    int status = -1;
    std::string aus, fehler;
};

// A program (the first word, found on PATH), without a display, with `heim` as HOME when given;
// killed once `toeten` returns.
Lauf ausfuehren(const std::vector<std::string>& woerter,
                const std::function<void()>& toeten = {}, const std::string& heim = "") {
    TempVerzeichnis ausgaben;
    const std::string aus = ausgaben.datei("aus"), fehler = ausgaben.datei("fehler");
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int a = ::open(aus.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int f = ::open(fehler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(a, 1);
        ::dup2(f, 2);
        ::unsetenv("DISPLAY");
        if (!heim.empty()) {
            ::setenv("HOME", heim.c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", heim.c_str(), 1);
        }
        std::vector<char*> argv;
        for (const std::string& s : woerter)
            argv.push_back(const_cast<char*>(s.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    if (toeten) {
        toeten();
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    Lauf l;
    l.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    l.aus = testhilfen::dateiLesen(aus);
    l.fehler = testhilfen::dateiLesen(fehler);
    return l;
}

Lauf programm(std::vector<std::string> argumente,
              std::optional<std::chrono::milliseconds> toeten = std::nullopt) {
    argumente.insert(argumente.begin(), ADRESSEN_PROGRAMM);
    if (!toeten)
        return ausfuehren(argumente);
    return ausfuehren(argumente, [&] { std::this_thread::sleep_for(*toeten); });
}

Radicale* server = nullptr;

class Umgebung : public ::testing::Environment {
  public:
    void SetUp() override { server = new Radicale; }
    void TearDown() override {
        delete server;
        server = nullptr;
    }
};
const auto* const umgebung = ::testing::AddGlobalTestEnvironment(new Umgebung);

// Another client on the same collection: cards by href, put and deleted directly.
struct Karte {
    std::string etag, text;
};

std::map<std::string, Karte> karten(const std::string& sammlung) {
    auto& v = server->verbindung();
    const auto liste = v.anfrage("REPORT", sammlung, abgleich::syncAnfrage(""),
                                 {"Depth: 1", "Content-Type: application/xml"});
    std::vector<std::string> hrefs;
    for (const auto& m : abgleich::mehrfachstatusLesen(liste.text).mitglieder)
        if (m.status != 404)
            hrefs.push_back(m.href);
    std::map<std::string, Karte> k;
    if (hrefs.empty())
        return k;
    const auto a = v.anfrage("REPORT", sammlung, abgleich::multigetAnfrage(hrefs),
                             {"Depth: 1", "Content-Type: application/xml"});
    for (const auto& m : abgleich::mehrfachstatusLesen(a.text).mitglieder)
        k[m.href] = {m.etag, m.karte};
    return k;
}

// The entries the server's cards are, as "Vorname|Nachname|Wohnort|Strasse|EMail", sorted.
std::multiset<std::string> serverInhalt(const std::string& sammlung) {
    std::multiset<std::string> s;
    for (const auto& [href, k] : karten(sammlung)) {
        const auto i = abgleich::karteLesen(k.text);
        s.insert(i ? i->eintrag.vorname + "|" + i->eintrag.nachname + "|" + i->eintrag.wohnort +
                         "|" + i->eintrag.strasse + "|" + i->eintrag.email
                   : "(unlesbar)");
    }
    return s;
}

std::multiset<std::string> buchInhalt(const std::string& datei) {
    std::multiset<std::string> s;
    for (const Zeile& z : testhilfen::zeilen(datei))
        s.insert(z[1] + "|" + z[2] + "|" + z[3] + "|" + z[4] + "|" + z[5]);
    return s;
}

std::string karteMit(const std::string& uid, const std::string& rumpf) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\n" + rumpf + "END:VCARD\r\n";
}

void anderenLegtAn(const std::string& sammlung, const std::string& uid, const std::string& rumpf) {
    const auto a =
        server->verbindung().anfrage("PUT", sammlung + uid + ".vcf", karteMit(uid, rumpf),
                                     {"Content-Type: text/vcard", "If-None-Match: *"});
    ASSERT_EQ(a.status, 201);
}

// Another client changes the card whose entry has this surname.
std::string hrefVon(const std::string& sammlung, const std::string& nachname) {
    for (const auto& [href, k] : karten(sammlung))
        if (abgleich::karteLesen(k.text)->eintrag.nachname == nachname)
            return href;
    return {};
}

void anderenAendert(const std::string& sammlung, const std::string& nachname,
                    const std::string& alt, const std::string& neu) {
    const std::string href = hrefVon(sammlung, nachname);
    Karte k = karten(sammlung).at(href);
    const auto pos = k.text.find(alt);
    ASSERT_NE(pos, std::string::npos) << k.text;
    k.text.replace(pos, alt.size(), neu);
    const auto a =
        server->verbindung().anfrage("PUT", abgleich::aufloesen(sammlung, href), k.text,
                                     {"Content-Type: text/vcard", "If-Match: " + k.etag});
    ASSERT_EQ(a.status / 100, 2);
}

void anderenLoescht(const std::string& sammlung, const std::string& nachname) {
    const std::string href = hrefVon(sammlung, nachname);
    ASSERT_FALSE(href.empty());
    server->verbindung().anfrage("DELETE", abgleich::aufloesen(sammlung, href), "", {});
}

abgleich::Ergebnis abgleichen(const std::string& datei, const std::string& url = "",
                              bool force = false) {
    abgleich::Abgleichauftrag a;
    a.datei = datei;
    a.url = url;
    a.erzwingen = force;
    return abgleich::abgleichen(a);
}

const std::vector<Zeile> Drei = {
    {"1", "Anna", "Berg", "10115 Berlin", "Lindenweg 3", "anna@example.org", "07.02.2018 14:03:59"},
    {"2", "Jörg", "Schäfer", "80331 München", "", "", "07.02.2018 14:05:10"},
    {"3", "Zoë", "Öztürk", "50667 Köln", "Hohe Straße 1; Hof", "zoe@example.de",
     "01.03.2019 10:00:00"}};

// Two address books on one collection, as a desk and a laptop would have it.
class Abgleich : public ::testing::Test {
  protected:
    void SetUp() override {
        static int n = 0;
        url = server->sammlung("buch" + std::to_string(++n));
        testhilfen::erzeugeDatenbank(a, testhilfen::Schema::IntegerPrimaryKey, Drei);
        testhilfen::erzeugeDatenbank(b, testhilfen::Schema::IntegerPrimaryKey);
        abgleichen(a, url);
        abgleichen(b, url);
    }
    void gleich() {
        EXPECT_EQ(buchInhalt(a), serverInhalt(url));
        EXPECT_EQ(buchInhalt(b), serverInhalt(url));
    }
    TempVerzeichnis ordner;
    const std::string a = ordner.datei("a.db"), b = ordner.datei("b.db");
    std::string url;
};

TEST_F(Abgleich, BeideBuecherHabenNachDemErstenAbgleichDieselbenEintraege) {
    EXPECT_EQ(buchInhalt(b), buchInhalt(a));
    gleich();
    // Nothing changed: nothing moves, also when the server's listing is taken whole again.
    testhilfen::sql(a, "UPDATE Abgleich SET Token = ''");
    for (const std::string& d : {a, b}) {
        const auto e = abgleichen(d);
        EXPECT_EQ(e.lokalNeu + e.lokalGeaendert + e.lokalGeloescht + e.serverNeu +
                      e.serverGeaendert + e.serverGeloescht,
                  0);
    }
}

TEST_F(Abgleich, AenderungenBeiderSeitenAnVerschiedenenEigenschaftenWerdenZusammengefuehrt) {
    testhilfen::sql(a, "UPDATE Namen SET EMail = 'anna@berg.de' WHERE Nachname = 'Berg'");
    testhilfen::sql(b, "UPDATE Namen SET Strasse = 'Neuer Weg 9' WHERE Nachname = 'Berg'");
    anderenAendert(url, "Schäfer", "80331", "80333");
    abgleichen(a);
    abgleichen(b);
    abgleichen(a);
    gleich();
    EXPECT_EQ(serverInhalt(url).count("Anna|Berg|10115 Berlin|Neuer Weg 9|anna@berg.de"), 1u);
    EXPECT_EQ(serverInhalt(url).count("Jörg|Schäfer|80333 München||"), 1u);
}

TEST_F(Abgleich, DieselbeEigenschaftAufBeidenSeitenGeaendertDieNeuereGiltDieAndereBleibtBewahrt) {
    // Here changed later than the server's card says: the address book wins.
    testhilfen::sql(a,
                    "UPDATE Namen SET EMail = 'hier@example.org', Datum = '01.01.2030 10:00:00' "
                    "WHERE Nachname = 'Berg'");
    anderenAendert(url, "Berg", "anna@example.org", "dort@example.org");
    // There changed later (REV): the server wins.
    testhilfen::sql(a,
                    "UPDATE Namen SET Wohnort = '80331 Hier', Datum = '01.01.2001 10:00:00' "
                    "WHERE Nachname = 'Schäfer'");
    anderenAendert(url, "Schäfer", "München", "Dort");
    anderenAendert(url, "Schäfer", "REV:", "REV:2029-01-01T00:00:00Z\r\nX-ALT-REV:");
    const auto e = abgleichen(a);
    ASSERT_EQ(e.konflikte.size(), 2u);
    std::map<std::string, abgleich::Konflikt> k;
    for (const auto& x : e.konflikte)
        k[x.eigenschaft] = x;
    EXPECT_EQ(k["E-Mail"].behalten, "hier@example.org");
    EXPECT_EQ(k["E-Mail"].anderer, "dort@example.org");
    EXPECT_FALSE(k["E-Mail"].serverGewinnt);
    EXPECT_EQ(k["Wohnort"].behalten, "80331 Dort");
    EXPECT_EQ(k["Wohnort"].anderer, "80331 Hier");
    EXPECT_TRUE(k["Wohnort"].serverGewinnt);
    EXPECT_EQ(testhilfen::abfrage(a, "SELECT Eigenschaft, Wert FROM AbgleichKonflikte ORDER BY 1"),
              (std::vector<std::vector<std::string>>{{"E-Mail", "dort@example.org"},
                                                     {"Wohnort", "80331 Hier"}}));
    abgleichen(b);
    gleich();
}

TEST_F(Abgleich, LoeschungenGehenInBeideRichtungenEineAenderungHolteinenGeloeschtenZurueck) {
    testhilfen::sql(a, "DELETE FROM Namen WHERE Nachname = 'Berg'");
    anderenLoescht(url, "Schäfer");
    // Deleted here, changed there, and the other way round: the change wins.
    testhilfen::sql(b, "DELETE FROM Namen WHERE Nachname = 'Öztürk'");
    testhilfen::sql(a, "UPDATE Namen SET Vorname = 'Zoe' WHERE Nachname = 'Öztürk'");
    abgleichen(a);
    const auto e = abgleichen(b);
    EXPECT_EQ(e.zurueck, 1);
    abgleichen(a);
    gleich();
    EXPECT_EQ(
        buchInhalt(a),
        (std::multiset<std::string>{"Zoe|Öztürk|50667 Köln|Hohe Straße 1; Hof|zoe@example.de"}));
}

TEST(AbgleichGrenzen, WerMehrAlsDieHaelfteLoeschenWuerdeHaeltAnBisForce) {
    TempVerzeichnis ordner;
    const std::string datei = ordner.datei("buch.db");
    std::vector<Zeile> viele;
    for (int i = 1; i <= 12; ++i)
        viele.push_back({std::to_string(i), "V" + std::to_string(i), "N" + std::to_string(i), "",
                         "", "", "01.01.2020 10:00:00"});
    testhilfen::erzeugeDatenbank(datei, testhilfen::Schema::IntegerPrimaryKey, viele);
    const std::string url = server->sammlung("massen");
    abgleichen(datei, url);
    for (int i = 1; i <= 11; ++i)
        anderenLoescht(url, "N" + std::to_string(i));
    auto grund = [&] {
        try {
            abgleichen(datei);
        } catch (const abgleich::AbgleichFehler& f) {
            EXPECT_EQ(std::string(f.what()).find("--force"), std::string::npos) << f.what();
            return f.grund();
        }
        return abgleich::AbgleichFehler::Grund::Allgemein;
    };
    EXPECT_EQ(grund(), abgleich::AbgleichFehler::Grund::ZuVielLoeschen);
    EXPECT_EQ(testhilfen::zeilen(datei).size(), 12u);
    abgleichen(datei, "", true);
    EXPECT_EQ(testhilfen::zeilen(datei).size(), 1u);
    // The same guard for the server's side.
    testhilfen::sql(datei, "DELETE FROM Namen");
    for (int i = 1; i <= 12; ++i)
        anderenLegtAn(url, "x" + std::to_string(i), "FN:X" + std::to_string(i) + "\r\n");
    abgleichen(datei);
    testhilfen::sql(datei, "DELETE FROM Namen");
    EXPECT_EQ(grund(), abgleich::AbgleichFehler::Grund::ZuVielLoeschen);
    EXPECT_EQ(karten(url).size(), 12u);
}

TEST(AbgleichGrenzen, AbgebrochenNachJederAnfrageUndWiederholtOhneDoppelteUndOhneVerlust) {
    // The run stops after the k-th request it reports (as if killed there); the next run must
    // end with both sides holding the same set.
    for (int k = 1; k <= 6; ++k) {
        SCOPED_TRACE(k);
        TempVerzeichnis ordner;
        const std::string datei = ordner.datei("buch.db"), zweites = ordner.datei("zwei.db");
        testhilfen::erzeugeDatenbank(datei, testhilfen::Schema::IntegerPrimaryKey, Drei);
        testhilfen::erzeugeDatenbank(zweites, testhilfen::Schema::IntegerPrimaryKey);
        const std::string url = server->sammlung("abbruch" + std::to_string(k));
        anderenLegtAn(url, "fremd-1", "N:Fremd;Fritz;;;\r\nFN:Fritz Fremd\r\nTEL:0221 1\r\n");
        abgleich::Abgleichauftrag auftrag;
        auftrag.datei = datei;
        auftrag.url = url;
        int anfragen = 0;
        auftrag.fortschritt = [&](std::size_t, std::size_t) {
            if (++anfragen == k)
                throw std::runtime_error("abgebrochen");
        };
        try {
            abgleich::abgleichen(auftrag);
        } catch (const std::runtime_error&) {
        }
        abgleichen(datei);
        abgleichen(zweites, url);
        EXPECT_EQ(buchInhalt(datei).size(), 4u);
        EXPECT_EQ(buchInhalt(datei), serverInhalt(url));
        EXPECT_EQ(buchInhalt(zweites), serverInhalt(url));
    }
}

TEST(AbgleichGrenzen, EinAbgelaufenerStandFuehrtZumVollstaendigenVergleichOhneDoppelte) {
    TempVerzeichnis ordner;
    const std::string datei = ordner.datei("buch.db");
    testhilfen::erzeugeDatenbank(datei, testhilfen::Schema::IntegerPrimaryKey, Drei);
    const std::string url = server->sammlung("token");
    abgleichen(datei, url);
    anderenLoescht(url, "Berg");
    testhilfen::sql(datei, "UPDATE Abgleich SET Token = 'http://radicale.org/ns/sync/unbekannt'");
    const auto e = abgleichen(datei);
    EXPECT_EQ(e.hinweise.size(), 1u);
    EXPECT_EQ(e.lokalGeloescht, 1);
    EXPECT_EQ(buchInhalt(datei), serverInhalt(url));
    EXPECT_EQ(buchInhalt(datei).size(), 2u);
}

TEST(AbgleichGrenzen, EinEintragVomServerBekommtNieDieNummerEinesGeloeschten) {
    TempVerzeichnis ordner;
    const std::string datei = ordner.datei("buch.db");
    testhilfen::erzeugeDatenbank(datei, testhilfen::Schema::IntegerPrimaryKey, Drei);
    const std::string url = server->sammlung("nummern");
    abgleichen(datei, url);
    testhilfen::sql(datei, "DELETE FROM Namen WHERE ID = 3");
    anderenLegtAn(url, "neu-1", "N:Neu;Nina;;;\r\nFN:Nina Neu\r\n");
    abgleichen(datei);
    EXPECT_EQ(
        testhilfen::abfrage(datei, "SELECT ID, Nachname FROM Namen ORDER BY ID"),
        (std::vector<std::vector<std::string>>{{"1", "Berg"}, {"2", "Schäfer"}, {"4", "Neu"}}));
    EXPECT_EQ(buchInhalt(datei), serverInhalt(url));
}

// A server card is the entry: the entry keeps its UID and every property Namen has no column
// for (the export shows them), changes of either side to them meet, and an entry made in the
// book goes to the server under the UID it has.
TEST(AbgleichGrenzen, EineKarteBleibtImAdressbuchGanzUndGehtGanzZurueck) {
    TempVerzeichnis ordner;
    const std::string datei = ordner.datei("buch.db"), export_ = ordner.datei("aus.vcf");
    testhilfen::erzeugeDatenbank(datei, testhilfen::Schema::IntegerPrimaryKey);
    const std::string url = server->sammlung("treue");
    anderenLegtAn(url, "voll",
                  "N:Voll;Vera;;;\r\nFN:Vera Voll\r\nTEL;TYPE=cell:+49 170 1\r\n"
                  "EMAIL;TYPE=work:arbeit@example.de\r\nEMAIL;TYPE=home,pref:privat@example.de\r\n"
                  "NOTE:Lange Notiz\\, mit Komma\r\nADR;TYPE=work:;;Werkstr. 1;Bonn;;53111;\r\n");
    abgleichen(datei, url);
    EXPECT_EQ(testhilfen::abfrage(datei, "SELECT UID FROM Kontaktdaten"),
              (std::vector<std::vector<std::string>>{{"voll"}}));
    auto exportiert = [&] {
        const Lauf l = programm({"--export", export_, datei, "--force"});
        EXPECT_EQ(l.status, 0) << l.fehler;
        return testhilfen::dateiLesen(export_);
    };
    std::string aus = exportiert();
    for (const char* teil : {"+49 170 1", "arbeit@example.de", "privat@example.de",
                             "Lange Notiz", "Werkstr. 1", "UID:voll"})
        EXPECT_NE(aus.find(teil), std::string::npos) << teil << "\n" << aus;

    // The book changes name and e-mail, the server the telephone number, at the same time.
    testhilfen::sql(datei, "UPDATE Namen SET EMail = 'neu@example.de', Vorname = 'Verena'");
    anderenAendert(url, "Voll", "+49 170 1", "+49 170 2");
    const auto e = abgleichen(datei);
    EXPECT_TRUE(e.konflikte.empty());
    EXPECT_EQ(karten(url).size(), 1u);
    const std::string k = karten(url).begin()->second.text;
    aus = exportiert();
    for (const std::string* karte : {&k, static_cast<const std::string*>(&aus)}) {
        for (const char* teil : {"+49 170 2", "arbeit@example.de", "neu@example.de",
                                 "Lange Notiz", "Werkstr. 1", "UID:voll", "Verena"})
            EXPECT_NE(karte->find(teil), std::string::npos) << teil << "\n" << *karte;
        for (const char* weg : {"privat@example.de", "+49 170 1"})
            EXPECT_EQ(karte->find(weg), std::string::npos) << weg << "\n" << *karte;
    }

    testhilfen::sql(datei, "INSERT INTO Namen VALUES (7, 'Nils', 'Neu', '', '', '', "
                           "'01.01.2026 10:00:00')");
    EXPECT_EQ(abgleichen(datei).serverNeu, 1);
    const std::string uid =
        testhilfen::abfrage(datei, "SELECT UID FROM Kontaktdaten WHERE Nummer = 7").at(0).at(0);
    EXPECT_EQ(uid.rfind("urn:uuid:", 0), 0u) << uid;
    const auto neu = karten(url).at(hrefVon(url, "Neu"));
    EXPECT_EQ(abgleich::karteLesen(neu.text)->uid, uid) << neu.text;
}

// A book synced before every entry had its UID knew its entries by number and named its own
// cards "<book>-<number>"; it goes on syncing with the same cards.
TEST(AbgleichGrenzen, EinBuchVomAbgleichVorDenUidsGleichtOhneDoppelteWeiterAb) {
    TempVerzeichnis ordner;
    const std::string datei = ordner.datei("buch.db"), zweites = ordner.datei("zwei.db");
    std::vector<Zeile> zeilen = Drei;
    zeilen.push_back({"4", "Fritz", "Fremd", "", "", "", "01.01.2020 10:00:00"});
    zeilen.push_back({"5", "Berta", "Spät", "", "", "berta@example.de", "01.01.2020 10:00:00"});
    testhilfen::erzeugeDatenbank(datei, testhilfen::Schema::IntegerPrimaryKey, zeilen);
    testhilfen::erzeugeDatenbank(zweites, testhilfen::Schema::IntegerPrimaryKey);
    const std::string url = server->sammlung("frueher");
    auto eigene = [&](const Zeile& z) {
        austausch::Eintrag e{z[0], z[1], z[2], z[3], z[4], z[5], z[6]};
        austausch::EintragSicht sicht = e;
        const std::string uid = "b00c-" + z[0];
        sicht.uid = uid;
        std::string karte;
        austausch::vcardEintragSchreiben(karte, sicht);
        const auto a = server->verbindung().anfrage("PUT", url + uid + ".vcf", karte,
                                                    {"Content-Type: text/vcard"});
        ASSERT_EQ(a.status, 201);
    };
    for (int i = 0; i < 3; ++i)
        eigene(zeilen[static_cast<std::size_t>(i)]);
    anderenLegtAn(url, "telefon-1", "N:Fremd;Fritz;;;\r\nFN:Fritz Fremd\r\nTEL:0221 1\r\n");
    // Sent, but stopped before the state was written.
    eigene(zeilen[4]);
    testhilfen::sql(
        datei,
        "CREATE TABLE Abgleich (Nr INTEGER PRIMARY KEY CHECK (Nr = 1), Angegeben TEXT NOT NULL, "
        "Url TEXT NOT NULL, Benutzer TEXT NOT NULL, Buch TEXT NOT NULL, Token TEXT NOT NULL "
        "DEFAULT ''); CREATE TABLE AbgleichKarten (Uid TEXT PRIMARY KEY, ID INTEGER, Href TEXT NOT "
        "NULL UNIQUE, ETag TEXT NOT NULL, Karte TEXT NOT NULL); CREATE TABLE AbgleichKonflikte (ID "
        "INTEGER, Eigenschaft TEXT, Wert TEXT, Zeit TEXT); INSERT INTO Abgleich VALUES (1, '" +
            url + "', '" + url + "', '', 'b00c', '')");
    for (const auto& [href, k] : karten(url)) {
        const auto i = abgleich::karteLesen(k.text);
        const std::string id = i->uid == "telefon-1" ? "4" : i->uid.substr(5);
        if (id != "5")
            testhilfen::sql(datei, "INSERT INTO AbgleichKarten VALUES ('" + i->uid + "', " + id +
                                       ", '" + abgleich::pfad(abgleich::aufloesen(url, href)) +
                                       "', '" + k.etag + "', '" + k.text + "')");
    }

    const auto e = abgleichen(datei);
    EXPECT_EQ(e.lokalNeu + e.lokalGeaendert + e.lokalGeloescht, 0);
    EXPECT_EQ(e.serverNeu + e.serverGeaendert + e.serverGeloescht, 0);
    EXPECT_EQ(testhilfen::abfrage(datei, "SELECT Nummer, UID FROM Kontaktdaten ORDER BY Nummer"),
              (std::vector<std::vector<std::string>>{{"1", "b00c-1"},
                                                     {"2", "b00c-2"},
                                                     {"3", "b00c-3"},
                                                     {"4", "telefon-1"},
                                                     {"5", "b00c-5"}}));
    // The further lines the state kept are now the entry's.
    EXPECT_EQ(testhilfen::abfrage(datei, "SELECT Eigenschaften LIKE '%TEL:0221 1%' FROM "
                                         "Kontaktdaten WHERE Nummer = 4"),
              (std::vector<std::vector<std::string>>{{"1"}}));

    testhilfen::sql(datei, "UPDATE Namen SET EMail = 'anna@berg.de' WHERE ID = 1;"
                           "UPDATE Namen SET Vorname = 'Fritzi' WHERE ID = 4");
    const auto f = abgleichen(datei);
    EXPECT_EQ(f.serverGeaendert, 2);
    EXPECT_EQ(f.serverNeu, 0);
    EXPECT_EQ(karten(url).size(), 5u);
    EXPECT_NE(karten(url).at(hrefVon(url, "Fremd")).text.find("TEL:0221 1"), std::string::npos);
    abgleichen(zweites, url);
    EXPECT_EQ(buchInhalt(datei), serverInhalt(url));
    EXPECT_EQ(buchInhalt(zweites), serverInhalt(url));
}

// The window keeps its connection open and saves a change while a sync talks to the server: the
// sync leaves that entry for its next run, and nothing of either side's change is lost.
TEST(AbgleichGrenzen, EineAenderungImFensterWaehrendDesAbgleichsGehtNichtVerloren) {
    TempVerzeichnis ordner;
    const std::string datei = ordner.datei("buch.db");
    testhilfen::erzeugeDatenbank(datei, testhilfen::Schema::IntegerPrimaryKey, Drei);
    const std::string url = server->sammlung("fenster");
    abgleichen(datei, url);
    anderenAendert(url, "Berg", "anna@example.org", "anna@berg.de");

    SQLite3Connection fenster;
    fenster.setDatabaseName(datei);
    SQLTransaction transaktion(fenster);
    SQLQuery abfrage(transaktion);
    static constexpr Anweisung Umzug{"UPDATE Namen SET Strasse = :strasse WHERE ID = 1", 0};
    abgleich::Abgleichauftrag a;
    a.datei = datei;
    bool gespeichert = false;
    a.fortschritt = [&](std::size_t, std::size_t) {
        if (std::exchange(gespeichert, true))
            return;
        abfrage.setSQL(Umzug, {{":strasse", "Neue Gasse 5"}});
        abfrage.execSQL();
        transaktion.commit();
    };
    const auto e = abgleich::abgleichen(a);
    ASSERT_TRUE(gespeichert);
    EXPECT_EQ(e.lokalGeaendert, 0);
    EXPECT_EQ(buchInhalt(datei).count("Anna|Berg|10115 Berlin|Neue Gasse 5|anna@example.org"), 1u);
    abgleichen(datei);
    EXPECT_EQ(buchInhalt(datei).count("Anna|Berg|10115 Berlin|Neue Gasse 5|anna@berg.de"), 1u);
    EXPECT_EQ(buchInhalt(datei), serverInhalt(url));
}

// ---- The call as the user makes it ---------------------------------------------------------

TEST(AbgleichAufruf, BerichtFehlerUndRueckgabewerte) {
    TempVerzeichnis ordner;
    const std::string datei = ordner.datei("buch.db");
    testhilfen::erzeugeDatenbank(datei, testhilfen::Schema::IntegerPrimaryKey, Drei);
    // bert has one address book, found from the server's root; his password is in .netrc too.
    const std::string url = server->sammlung("aufruf", "bert");

    Lauf l = programm({"--sync", datei});
    EXPECT_EQ(l.status, 1);
    EXPECT_NE(l.fehler.find("mit keinem Server verbunden; zuerst: adressen --sync URL"),
              std::string::npos)
        << l.fehler;

    // Found from the server's root (well-known, principal, home set).
    const std::string port = server->wurzel().substr(17);
    l = programm({"--sync", "http://bert@127.0.0.1:" + port, datei});
    EXPECT_EQ(l.status, 0) << l.fehler;
    EXPECT_EQ(l.aus, "Abgeglichen mit " + url +
                         ":\n"
                         "  vom Server: 0 neu, 0 geändert, 0 gelöscht\n"
                         "  zum Server: 3 neu, 0 geändert, 0 gelöscht\n");
    EXPECT_EQ(l.fehler, "");
    EXPECT_EQ(programm({"--sync", datei}).status, 0);
    // Found through /.well-known/carddav from a path the server does not know.
    const std::string zweites = ordner.datei("zwei.db");
    testhilfen::erzeugeDatenbank(zweites, testhilfen::Schema::IntegerPrimaryKey);
    l = programm({"--sync", "http://bert@127.0.0.1:" + port + "/gibt/es/nicht/", zweites});
    EXPECT_EQ(l.status, 0) << l.fehler;
    EXPECT_NE(l.aus.find("Abgeglichen mit " + url + ":\n  vom Server: 3 neu"), std::string::npos)
        << l.aus;

    const std::string anderer = server->sammlung("aufruf2", "bert");
    l = programm({"--sync", abgleich::mitBenutzer(anderer, "bert"), datei});
    EXPECT_EQ(l.status, 1);
    EXPECT_NE(l.fehler.find("mit --force"), std::string::npos) << l.fehler;
    EXPECT_EQ(programm({"--sync", abgleich::mitBenutzer(anderer, "bert"), datei, "--force"}).status,
              0);
    EXPECT_EQ(serverInhalt(abgleich::mitBenutzer(anderer, "bert")).size(), 3u);

    struct Fall {
        std::vector<std::string> argumente;
        int status;
        const char* meldung;
    };
    for (const Fall& f : std::vector<Fall>{
             {{"--sync", "http://example.org/dav/", datei}, 1, "nur zu diesem Rechner"},
             {{"--sync", "ftp://127.0.0.1/", datei}, 1, "Nur https://"},
             {{"--sync", "http://anna:geheim@127.0.0.1:" + port, datei}, 1, "~/.netrc"},
             {{"--sync", "http://carl@127.0.0.1:" + port, datei, "--force"}, 1, "abgelehnt (401)"},
             {{"--sync", "a", "b", "c"}, 2, "Nur eine DATEI"},
             {{"--sync", "--alle"}, 2, "--alle gilt nur"},
         }) {
        l = programm(f.argumente);
        EXPECT_EQ(l.status, f.status) << f.argumente[1];
        EXPECT_NE(l.fehler.find(f.meldung), std::string::npos) << l.fehler;
        EXPECT_EQ(l.fehler.find("geheim"), std::string::npos) << l.fehler;
    }

    // A .netrc others can read is not used.
    const std::string netrc = std::string(std::getenv("HOME")) + "/.netrc";
    ::chmod(netrc.c_str(), 0644);
    l = programm({"--sync", datei});
    ::chmod(netrc.c_str(), 0600);
    EXPECT_EQ(l.status, 1);
    EXPECT_NE(l.fehler.find("chmod 600"), std::string::npos) << l.fehler;
}

// Without a password in ~/.netrc the password comes from the desktop's keyring, for the user
// the URL names or, without one there, the login ~/.netrc gives: a real gnome-keyring on a
// session bus of its own, unlocked, holding what secret-tool put there.
TEST(AbgleichAufruf, DasPasswortKommtAusDemSchluesselbund) {
    struct Fall {
        const char* name;
        bool benutzerInDerAdresse;
        std::string netrc, imSchluesselbund;
        int status;
    };
    const Fall faelle[] = {
        {"Benutzer in der Adresse", true, "", "bertpw", 0},
        {"nichts im Schlüsselbund", true, "", "", 1},
        {"Benutzer nur in .netrc, ohne Passwort", false, "machine 127.0.0.1 login bert\n",
         "bertpw", 0},
    };
    TempVerzeichnis ordner;
    const std::string skript =
        "printf %s testpw | gnome-keyring-daemon --unlock --components=secrets >/dev/null\n"
        "[ -z \"$3\" ] || printf %s \"$3\" | secret-tool store --label='Adressen' protocol http "
        "server 127.0.0.1 user bert\n"
        "exec \"$0\" --sync \"$1\" \"$2\"\n";
    int n = 0;
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.name);
        const std::string sammlung = server->sammlung("schluessel" + std::to_string(++n), "bert");
        const std::string url =
            fall.benutzerInDerAdresse ? abgleich::mitBenutzer(sammlung, "bert") : sammlung;
        TempVerzeichnis heim;
        ::chmod(heim.datei("").c_str(), 0700);
        if (!fall.netrc.empty()) {
            testhilfen::dateiSchreiben(heim.datei(".netrc"), fall.netrc);
            ::chmod(heim.datei(".netrc").c_str(), 0600);
        }
        const std::string datei = ordner.datei("buch" + std::to_string(n) + ".db");
        testhilfen::erzeugeDatenbank(datei, testhilfen::Schema::IntegerPrimaryKey, Drei);
        const Lauf l = ausfuehren({"dbus-run-session", "--", "sh", "-c", skript, ADRESSEN_PROGRAMM,
                                   url, datei, fall.imSchluesselbund},
                                  {}, heim.datei(""));
        EXPECT_EQ(l.status, fall.status) << l.fehler;
        if (fall.status == 0)
            EXPECT_NE(l.aus.find("zum Server: 3 neu"), std::string::npos) << l.aus;
        else
            EXPECT_NE(l.fehler.find("abgelehnt (401)"), std::string::npos) << l.fehler;
        for (const std::string& text : {l.aus, l.fehler, testhilfen::dateiLesen(datei)})
            EXPECT_EQ(text.find("bertpw"), std::string::npos);
    }
}

TEST(AbgleichAufruf, DieMenueaktionGleichtDasStandardbuchAb) {
    const std::string standard = std::string(std::getenv("HOME")) + "/Adressen.db";
    Lauf l = programm({"--menu-sync"});
    EXPECT_EQ(l.status, 1);
    EXPECT_NE(l.fehler.find("Adressen.db"), std::string::npos) << l.fehler;
    testhilfen::erzeugeDatenbank(standard, testhilfen::Schema::IntegerPrimaryKey, Drei);
    const std::string url = server->sammlung("menue");
    ASSERT_EQ(programm({"--sync", url, standard}).status, 0);
    testhilfen::sql(standard, "UPDATE Namen SET Vorname = 'Anne' WHERE ID = 1");
    l = programm({"--menu-sync"});
    fs::remove(standard);
    EXPECT_EQ(l.status, 0) << l.fehler;
    EXPECT_NE(l.aus.find("zum Server: 0 neu, 1 geändert, 0 gelöscht"), std::string::npos) << l.aus;
}

TEST(AbgleichAufruf, GetoetetUndWiederholtOhneDoppelte) {
    std::vector<Zeile> viele;
    for (int i = 1; i <= 100; ++i)
        viele.push_back({std::to_string(i), "V" + std::to_string(i), "N" + std::to_string(i), "",
                         "", "", "01.01.2020 10:00:00"});
    // Killed once the server holds that many of the cards it sends: after the first, half-way,
    // with most sent.
    for (std::size_t gesendet : {1u, 30u, 60u}) {
        SCOPED_TRACE(gesendet);
        TempVerzeichnis ordner;
        const std::string datei = ordner.datei("buch.db");
        testhilfen::erzeugeDatenbank(datei, testhilfen::Schema::IntegerPrimaryKey, viele);
        const std::string name = "getoetet" + std::to_string(gesendet);
        const std::string url = server->sammlung(name);
        const fs::path ablage = server->ablage("anna", name);
        const Lauf getoetet = ausfuehren({ADRESSEN_PROGRAMM, "--sync", url, datei}, [&] {
            const auto bis = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            auto karten = [&] {
                std::error_code f;
                std::size_t n = 0;
                for (const auto& e : fs::directory_iterator(ablage, f))
                    n += e.path().extension() == ".vcf" ? 1 : 0;
                return n;
            };
            while (karten() < gesendet && std::chrono::steady_clock::now() < bis)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        EXPECT_EQ(getoetet.status, -1) << getoetet.fehler;
        const Lauf l = programm({"--sync", url, datei});
        EXPECT_EQ(l.status, 0) << l.fehler;
        EXPECT_EQ(buchInhalt(datei).size(), 100u);
        EXPECT_EQ(buchInhalt(datei), serverInhalt(url));
    }
}

// Killed while it commits: a reader keeps the file, so the sync's commit waits with its changes
// in the journal. The kill leaves a hot journal that the next opening rolls back; the next run
// brings everything once.
TEST(AbgleichAufruf, GetoetetBeimFestschreibenUndWiederholtOhneDoppelte) {
    TempVerzeichnis ordner;
    const std::string datei = ordner.datei("buch.db");
    testhilfen::erzeugeDatenbank(datei, testhilfen::Schema::IntegerPrimaryKey, Drei);
    const std::string url = server->sammlung("festschreiben");
    ASSERT_EQ(programm({"--sync", url, datei}).status, 0);
    for (int i = 1; i <= 20; ++i)
        anderenLegtAn(url, "neu-" + std::to_string(i),
                      "N:Neu" + std::to_string(i) + ";Nina;;;\r\nFN:Nina Neu\r\n");
    anderenAendert(url, "Berg", "anna@example.org", "anna@berg.de");
    {
        SQLite3Connection leser;
        leser.setDatabaseName(datei);
        leser.execute("BEGIN");
        Vorbereitet lesen(leser, "SELECT count(*) FROM Namen");
        ASSERT_TRUE(lesen.schritt());
        const Lauf l = ausfuehren({ADRESSEN_PROGRAMM, "--sync", datei}, [&] {
            const auto bis = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!fs::exists(datei + "-journal") && std::chrono::steady_clock::now() < bis)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        });
        EXPECT_EQ(l.status, -1) << l.fehler;
        EXPECT_TRUE(fs::exists(datei + "-journal"));
    }
    EXPECT_EQ(buchInhalt(datei).size(), 3u);
    EXPECT_EQ(testhilfen::abfrage(datei, "PRAGMA integrity_check"),
              (std::vector<std::vector<std::string>>{{"ok"}}));
    const Lauf l = programm({"--sync", datei});
    EXPECT_EQ(l.status, 0) << l.fehler;
    EXPECT_EQ(buchInhalt(datei).size(), 23u);
    EXPECT_EQ(buchInhalt(datei), serverInhalt(url));
    EXPECT_EQ(buchInhalt(datei).count("Anna|Berg|10115 Berlin|Lindenweg 3|anna@berg.de"), 1u);
}

// The count goes to a person watching only: on a terminal, on one line that is cleared before
// the report.
TEST(AbgleichAufruf, FortschrittNurAufEinemTerminal) {
    TempVerzeichnis ordner;
    const std::string datei = ordner.datei("buch.db"), zweites = ordner.datei("zwei.db");
    testhilfen::erzeugeDatenbank(datei, testhilfen::Schema::IntegerPrimaryKey, Drei);
    testhilfen::erzeugeDatenbank(zweites, testhilfen::Schema::IntegerPrimaryKey);
    const std::string url = server->sammlung("fortschritt");
    // script gives the program a terminal and writes what it shows to its own output.
    const Lauf l = ausfuehren({"script", "-qec",
                               std::string(ADRESSEN_PROGRAMM) + " --sync " + url + " " + datei,
                               "/dev/null"});
    EXPECT_EQ(l.status, 0) << l.fehler;
    EXPECT_NE(l.aus.find("\rAbgleich: 3 von 3 \033[K"), std::string::npos) << l.aus;
    EXPECT_NE(l.aus.find("\r\033[KAbgeglichen mit " + url), std::string::npos) << l.aus;
    const Lauf ohne = programm({"--sync", url, zweites});
    EXPECT_EQ(ohne.status, 0);
    EXPECT_EQ(ohne.fehler, "");
}

// ---- vdirsyncer on the same collection -----------------------------------------------------

using testhilfen::Vdirsyncer;

TEST(AbgleichVdirsyncer, JedeSeiteSiehtDieAenderungenDerAnderen) {
    TempVerzeichnis ordner;
    const std::string datei = ordner.datei("buch.db");
    testhilfen::erzeugeDatenbank(datei, testhilfen::Schema::IntegerPrimaryKey);
    const std::string url = server->sammlung("vdir");
    Vdirsyncer v(url);
    v.sync();
    testhilfen::dateiSchreiben(v.karten() / "eins.vcf",
                               karteMit("eins",
                                        "N:Eins;Erika;;;\r\nFN:Erika Eins\r\n"
                                        "EMAIL:erika@example.de\r\n"));
    testhilfen::dateiSchreiben(v.karten() / "zwei.vcf",
                               karteMit("zwei", "N:Zwei;Zora;;;\r\nFN:Zora Zwei\r\n"));
    v.sync();
    abgleichen(datei, url);
    EXPECT_EQ(buchInhalt(datei), v.inhalt());

    // A change on each side, a conflict (the newer, the file's REV, wins) and a deletion.
    testhilfen::sql(datei,
                    "INSERT INTO Namen (Vorname, Nachname, Datum) "
                    "VALUES ('Dora', 'Drei', '01.01.2020 10:00:00')");
    testhilfen::sql(datei,
                    "UPDATE Namen SET EMail = 'alt@example.de', "
                    "Datum = '01.01.2020 10:00:00' WHERE Nachname = 'Eins'");
    std::string eins = testhilfen::dateiLesen(v.dateiVon("Eins"));
    eins.replace(eins.find("erika@example.de"), 16, "neu@example.de");
    eins.insert(eins.find("END:VCARD"), "REV:2025-06-01T12:00:00Z\r\n");
    testhilfen::dateiSchreiben(v.dateiVon("Eins"), eins);
    fs::remove(v.dateiVon("Zwei"));
    v.sync();
    const auto e = abgleichen(datei);
    ASSERT_EQ(e.konflikte.size(), 1u);
    EXPECT_EQ(e.konflikte[0].behalten, "neu@example.de");
    EXPECT_EQ(e.lokalGeloescht, 1);
    v.sync();
    EXPECT_EQ(buchInhalt(datei), v.inhalt());
    EXPECT_EQ(buchInhalt(datei),
              (std::multiset<std::string>{"Dora|Drei|||", "Erika|Eins|||neu@example.de"}));
    // And a deletion here reaches vdirsyncer's folder.
    testhilfen::sql(datei, "DELETE FROM Namen WHERE Nachname = 'Drei'");
    abgleichen(datei);
    v.sync();
    EXPECT_EQ(v.inhalt(), (std::multiset<std::string>{"Erika|Eins|||neu@example.de"}));
}

}  // namespace
