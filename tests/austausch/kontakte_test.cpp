// Contacts with identity and every property they carry: a rich phone card through import, a
// change in the window and export; the interface a sync uses.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "anweisungen.h"
#include "austausch.h"
#include "kontakte.h"
#include "programm.h"
#include "sqlite3connection.h"
#include "testhilfen.h"

using namespace austausch;
using testhilfen::Schema;

namespace {

// Runs the contact functions against a temporary database created for each test, with every test
// repeated for two table schemas. The first test sends a card through import, a change in the form
// and export, then compares the sorted content lines with the source card after swapping those
// that should differ. The other two call the functions a sync uses, first singly and then through
// one session object, with card changes made inside transactions the test opens and commits
// itself. The time stamp is passed in, so dates and revision lines can be compared exactly.
const std::string Stempel = "14.12.2026 11:30:00";
const std::string Daten = AUSTAUSCH_DATEN;

// The content lines of one card, unfolded, sorted: what must come back, order and folding aside.
std::vector<std::string> eigenschaften(const std::string& karte) {
    std::vector<std::string> zeilen;
    std::istringstream ein(karte);
    for (std::string z; std::getline(ein, z);) {
        // getline splits at the line feed only, so the carriage return of a CRLF ending is still
        // there. It goes first, so that a blank CRLF line counts as empty below.
        if (!z.empty() && z.back() == '\r')
            z.pop_back();
        // A leading space marks a continuation: the space is dropped and the rest joins the
        // previous line, so "NOTE:ab" and " c" become "NOTE:abc". This has to happen before the
        // sort, which would tear the pieces apart.
        if (!z.empty() && z.front() == ' ' && !zeilen.empty())
            zeilen.back() += z.substr(1);
        else if (!z.empty())
            zeilen.push_back(z);
    }
    std::sort(zeilen.begin(), zeilen.end());
    return zeilen;
}

// Takes out one occurrence per entry of weg, so a line present twice survives once. An absent line
// throws: a mistyped expectation then stops the test instead of quietly comparing with the
// untouched list. The list is a copy, so the caller can derive several expectations from it.
std::vector<std::string> ohne(std::vector<std::string> zeilen,
                              const std::vector<std::string>& weg) {
    for (const std::string& w : weg) {
        const auto i = std::find(zeilen.begin(), zeilen.end(), w);
        if (i == zeilen.end())
            throw std::logic_error("nicht da: " + w);
        zeilen.erase(i);
    }
    return zeilen;
}

std::vector<std::string> mit(std::vector<std::string> zeilen,
                             const std::vector<std::string>& dazu) {
    zeilen.insert(zeilen.end(), dazu.begin(), dazu.end());
    // Vector equality compares position by position, and eigenschaften() returns sorted lines, so
    // the expected list needs the same order again.
    std::sort(zeilen.begin(), zeilen.end());
    return zeilen;
}

class Kontakte : public ::testing::TestWithParam<Schema> {
  protected:
    Kontakte() { testhilfen::erzeugeDatenbank(datei, GetParam(), {}); }
    std::string exportiert() {
        // The counter gives each export in a test its own file, aus1.vcf and then aus2.vcf, so the
        // second does not meet the first one's target.
        const std::string ziel = ordner.datei("aus" + std::to_string(++exporte) + ".vcf");
        SQLite3Connection db;
        db.setDatabaseName(datei);
        exportieren(db, ziel, Format::VCard, false, 0600);
        // Kept for a person to read the card's way through, when asked for.
        if (const char* weg = std::getenv("KONTAKTE_WEG")) {
            // In a parameterised test the name has the form "Test/Parameter"; the slash would
            // otherwise be taken for a directory in the path below.
            std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            std::replace(name.begin(), name.end(), '/', '-');
            std::filesystem::copy_file(
                ziel, std::string(weg) + "/" + name + "-" + std::to_string(exporte) + ".vcf",
                std::filesystem::copy_options::overwrite_existing);
        }
        return testhilfen::dateiLesen(ziel);
    }
    // Must stay declared before datei, whose initialiser calls it: members are initialised in
    // declaration order, and both are ready when the constructor body creates the database.
    testhilfen::TempVerzeichnis ordner;
    std::string datei = ordner.datei("Adressen.db");
    int exporte = 0;
};

// The generator's names become part of the test names, where GoogleTest accepts only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(BeideTabellen, Kontakte,
                         ::testing::Values(Schema::IntegerPrimaryKey, Schema::OhneTypen),
                         [](const auto& info) {
                             return info.param == Schema::IntegerPrimaryKey ? "IntegerPrimaryKey"
                                                                            : "OhneTypen";
                         });

// A phone's card comes back with every property; a change in the window rewrites exactly the
// properties the entry's columns feed and keeps the rest.
TEST_P(Kontakte, ReicheKarteKommtDurchImportFensterUndExportUnverlorenZurueck) {
    const std::string karte = testhilfen::dateiLesen(Daten + "/reich.vcf");
    {
        // The inner scope ends this connection before the checks and the window open the same
        // file.
        SQLite3Connection db;
        db.setDatabaseName(datei);
        const ImportErgebnis e = importieren(
            db, [&](Leser& l) { austausch::lesen(karte, Format::VCard, l); }, Stempel);
        ASSERT_EQ(e.hinzugefuegt, 1);
        EXPECT_TRUE(e.hinweis.empty()) << e.hinweis;
    }
    EXPECT_EQ(
        testhilfen::zeilen(datei),
        (std::vector<testhilfen::Zeile>{{"1", "Marie-Luise Anna", "Schäfer", "02826 Görlitz",
                                         "Lunitz 7\nHinterhaus", "malu@privat.example", Stempel}}))
        << "the home address, the preferred mail";
    // Taken from the source card, not from an export, so both comparisons below measure against
    // what the phone wrote.
    const std::vector<std::string> vorher = eigenschaften(karte);
    // Only the revision may differ after a plain import and export: the stamp 14.12.2026 11:30:00
    // becomes REV:2026-12-14T11:30:00.
    EXPECT_EQ(eigenschaften(exportiert()),
              mit(ohne(vorher, {"REV:2024-11-30T18:22:05Z"}), {"REV:2026-12-14T11:30:00"}));

    // The window: surname, place and mail changed.
    testhilfen::Programm p(datei);
    p.starten();
    p.klicken(0);
    p.tippen(Feld::EditNachname, "Schäfer-Ott");
    p.tippen(Feld::EditOrt, "02827 Görlitz");
    p.tippen(Feld::EditMail, "malu@neu.example");
    // Set before the click, because the click stores the change with the current time, which
    // returns as REV:2026-12-15T09:00:00.
    p.uhr.zeit = {2026, 12, 15, 9, 0, 0};
    p.tun(&TForm1::ButtonAendernClick);
    ASSERT_TRUE(p.fenster.fehler.empty()) << p.fenster.fehler.front();

    // The table has one column for given names, so "Marie-Luise;Anna" in N becomes "Marie-Luise
    // Anna;". N keeps Dr. and MdB while FN is built anew without them. In ADR only the postcode
    // moves from 02826 to 02827; the box, region and country have no column and stay as they were.
    EXPECT_EQ(
        eigenschaften(exportiert()),
        mit(ohne(vorher, {"REV:2024-11-30T18:22:05Z", "N:Schäfer;Marie-Luise;Anna;Dr.;MdB",
                          "FN:Dr. Marie-Luise Anna Schäfer MdB",
                          "ADR;TYPE=HOME:Postfach 12;;Lunitz 7\\nHinterhaus;Görlitz;Sachsen;02826;"
                          "Deutschland",
                          "EMAIL;TYPE=INTERNET;TYPE=HOME;TYPE=pref:malu@privat.example"}),
            {"REV:2026-12-15T09:00:00", "N:Schäfer-Ott;Marie-Luise Anna;;Dr.;MdB",
             "FN:Marie-Luise Anna Schäfer-Ott",
             "ADR;TYPE=HOME:Postfach 12;;Lunitz 7\\nHinterhaus;Görlitz;Sachsen;02827;Deutschland",
             "EMAIL;TYPE=INTERNET;TYPE=HOME;TYPE=pref:malu@neu.example"}));
}

// What a sync asks: every entry's card with its UID, one card applied by UID inside the
// caller's transaction (added, updated, unchanged), an entry deleted by UID.
TEST_P(Kontakte, AbgleichLiestWendetKartenAnUndLoeschtNachUid) {
    // Inserted straight into the table and thus without a UID; reading the contacts has to supply
    // one, and the last comparison of UIDs checks that it stays the same.
    testhilfen::sql(datei, "INSERT INTO Namen VALUES (1, 'Ute', 'Berg', '', '', '', '')");
    SQLite3Connection db;
    db.setDatabaseName(datei);
    const std::vector<Kontakt> anfangs = alleKontakte(db);
    ASSERT_EQ(anfangs.size(), 1u);
    EXPECT_TRUE(anfangs[0].uid.starts_with("urn:uuid:"));
    // The line breaks on both sides pin the match to a whole property line, so a longer UID or
    // property name cannot satisfy it.
    EXPECT_NE(anfangs[0].vcard.find("\r\nUID:" + anfangs[0].uid + "\r\n"), std::string::npos);
    EXPECT_EQ(kontaktMitNummer(db, "1")->uid, anfangs[0].uid);
    // Numbers are matched as text: "01" does not find entry 1.
    EXPECT_FALSE(kontaktMitNummer(db, "01").has_value());

    const std::string karte = testhilfen::dateiLesen(Daten + "/reich.vcf");
    EXPECT_THROW(karteAnwenden(db, karte, Stempel), std::logic_error) << "needs a transaction";
    db.execute("BEGIN IMMEDIATE");
    const Angewendet neu = karteAnwenden(db, karte, Stempel);
    EXPECT_EQ(neu.was, Anwendung::Hinzugefuegt);
    EXPECT_EQ(neu.nummer, "2");
    EXPECT_EQ(neu.uid, "8d3e5f0a-6c1b-4f7e-9a2d-3b4c5d6e7f80");
    // The same card a second time, still before the commit: it finds the entry just added and
    // leaves it alone.
    EXPECT_EQ(karteAnwenden(db, karte, Stempel).was, Anwendung::Unveraendert);
    db.execute("COMMIT");
    const auto gelesen = kontaktMitUid(db, neu.uid);
    ASSERT_TRUE(gelesen.has_value());
    EXPECT_EQ(gelesen->nummer, "2");

    // The card as another program changed it: a new postcode, one phone less.
    std::string anders;
    // A fold is three characters long; i += 2 plus the loop's own step skips them. Unlike
    // eigenschaften() this keeps the real line ends, because the result is applied as a card
    // again.
    for (std::size_t i = 0; i < gelesen->vcard.size(); ++i)
        if (gelesen->vcard.compare(i, 3, "\r\n ") == 0)
            i += 2;  // unfolded
        else
            anders += gelesen->vcard[i];
    const std::string tel = "TEL;TYPE=HOME:+49 3581 40404\r\n";
    ASSERT_NE(anders.find(tel), std::string::npos);
    anders.erase(anders.find(tel), tel.size());
    // The search text runs on into the BDAY line to pick out this one address; only its first five
    // characters, the postcode, are replaced.
    anders.replace(anders.find("02826;Deutschland\r\nBDAY"), 5, "02827");
    db.execute("BEGIN IMMEDIATE");
    const Angewendet geaendert = karteAnwenden(db, anders, "15.12.2026 08:00:00");
    db.execute("COMMIT");
    EXPECT_EQ(geaendert.was, Anwendung::Aktualisiert);
    EXPECT_EQ(geaendert.nummer, "2");
    EXPECT_EQ(kontaktMitUid(db, neu.uid)->vcard.find(tel), std::string::npos);
    EXPECT_EQ(testhilfen::zeilen(datei).at(1).at(3), "02827 Görlitz");
    EXPECT_EQ(testhilfen::zeilen(datei).at(1).at(6), "15.12.2026 08:00:00");

    // A card without UID gets one; its text is not a card: nothing is taken.
    db.execute("BEGIN IMMEDIATE");
    const Angewendet ohneUid =
        karteAnwenden(db, "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lang;Eva\r\nEND:VCARD\r\n", Stempel);
    EXPECT_EQ(ohneUid.nummer, "3");
    EXPECT_TRUE(ohneUid.uid.starts_with("urn:uuid:")) << ohneUid.uid;
    // The failed call leaves the transaction usable: the deletion and the commit after it still
    // succeed.
    EXPECT_THROW(karteAnwenden(db, "BEGIN:VCARD\r\nTEL:1\r\nEND:VCARD\r\n", Stempel), LeseFehler);
    EXPECT_TRUE(kontaktLoeschen(db, neu.uid));
    EXPECT_FALSE(kontaktLoeschen(db, neu.uid));
    db.execute("COMMIT");
    std::vector<std::string> uids;
    for (const Kontakt& k : alleKontakte(db))
        uids.push_back(k.uid);
    EXPECT_EQ(uids, (std::vector<std::string>{anfangs[0].uid, ohneUid.uid}));
    // Three entries were made and one deleted, and two rows remain here: the deletion removes the
    // contact's stored data along with its entry.
    EXPECT_EQ(testhilfen::abfrage(datei, "SELECT count(*) FROM Kontaktdaten"),
              (std::vector<std::vector<std::string>>{{"2"}}));
}

// Many cards in one transaction, as a sync's commit applies them: numbers follow each other and
// never come back after a deletion, also where single calls on the same transaction add entries
// between them, and a UID is found without reading every row.
TEST_P(Kontakte, EineSitzungGibtNummernWieEinzelneAufrufe) {
    // Starting at 7 makes 8 the first number the session may give.
    testhilfen::sql(datei, "INSERT INTO Namen VALUES (7, 'Ida', 'Alt', '', '', '', '')");
    auto karte = [](const std::string& uid, const std::string& name) {
        return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nN:" + name +
               ";Eva;;;\r\nTEL:1\r\nEND:VCARD\r\n";
    };
    SQLite3Connection db;
    db.setDatabaseName(datei);
    EXPECT_THROW(Kontaktsitzung{db}, std::logic_error) << "needs a transaction";
    db.execute("BEGIN IMMEDIATE");
    Kontaktsitzung sitzung(db);
    EXPECT_EQ(sitzung.karteAnwenden(karte("a", "Arm"), Stempel).nummer, "8");
    EXPECT_EQ(sitzung.karteAnwenden(karte("b", "Bohr"), Stempel).nummer, "9");
    EXPECT_TRUE(sitzung.kontaktLoeschen("b"));
    // With 9 deleted, the highest number in the table is 8 again; taking the maximum plus one
    // would hand out 9 a second time.
    EXPECT_EQ(sitzung.karteAnwenden(karte("c", "Clas"), Stempel).nummer, "10");
    EXPECT_EQ(karteAnwenden(db, karte("d", "Dorn"), Stempel).nummer, "11");
    // The plain call above took 11 behind the session's back, so the session has to notice it and
    // go on with 12.
    EXPECT_EQ(sitzung.karteAnwenden(karte("e", "Ehm"), Stempel).nummer, "12");
    const Angewendet wieder = sitzung.karteAnwenden(karte("a", "Arm"), Stempel);
    EXPECT_EQ(wieder.was, Anwendung::Unveraendert);
    EXPECT_EQ(wieder.nummer, "8");
    EXPECT_EQ(sitzung.karteAnwenden(karte("a", "Arnim"), Stempel).was, Anwendung::Aktualisiert);

    const auto d = sitzung.kontaktMitUid("d");
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->nummer, "11");
    EXPECT_NE(d->vcard.find("TEL:1\r\n"), std::string::npos);
    EXPECT_FALSE(sitzung.kontaktMitUid("b").has_value());
    EXPECT_EQ(sitzung.kontaktMitNummer("8")->uid, "a");
    EXPECT_NE(sitzung.kontaktMitNummer("8")->vcard.find("N:Arnim;Eva"), std::string::npos);
    // Entry 11 already holds "d", so entry 7 is refused and can still take "ida" next.
    EXPECT_FALSE(sitzung.uidUebernehmen("7", "d", "")) << "another entry has that UID";
    EXPECT_TRUE(sitzung.uidUebernehmen("7", "ida", ""));
    db.execute("COMMIT");
    std::vector<std::string> uids;
    for (const Kontakt& k : alleKontakte(db))
        uids.push_back(k.nummer + " " + k.uid);
    // The order is numeric: sorted as text, "10" would come before "7". The gap at 9 is the
    // deleted entry.
    EXPECT_EQ(uids, (std::vector<std::string>{"7 ida", "8 a", "10 c", "11 d", "12 e"}));

    if (GetParam() == Schema::IntegerPrimaryKey) {
        std::string plan;
        // The last column of SQLite's query plan holds the description; SCAN there means walking a
        // whole table or index, SEARCH a direct lookup.
        for (const auto& z : testhilfen::abfrage(
                 datei, std::string("EXPLAIN QUERY PLAN ") + Anweisungen::KontaktMitUid.sql))
            plan += z.back() + "\n";
        EXPECT_EQ(plan.find("SCAN"), std::string::npos) << plan;
    }
}

}  // namespace
