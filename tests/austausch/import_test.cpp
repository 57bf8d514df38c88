// Taking files into and out of real SQLite files of both table kinds.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

#include <signal.h>
#include <sys/resource.h>

#include "austausch.h"
#include "csv.h"
#include "datenbankfehler.h"
#include "schwierigewerte.h"
#include "sqlite3connection.h"
#include "testhilfen.h"
#include "vcard.h"

using namespace austausch;
using testhilfen::Schema;
using testhilfen::Zeile;

namespace {

// Runs imports and exports against temporary SQLite files and checks both the returned counts and
// messages and the rows left on disk. A database test fills a fresh file through erzeuge, imports
// records taken from a fixture, from parsed text or from gelesenAus, and then reads the table
// back. Importing and reading each open a connection of their own, so the checks rest on what
// reached the file and not on state held by a connection. The plain tests at the end exercise
// writing and reading files without a database. The fixed stamp below goes into each import, so
// expected rows can name it exactly.
const std::string Stempel = "14.12.2026 11:30:00";

std::string lesen(const std::string& pfad) {
    return testhilfen::dateiLesen(pfad);
}

// The format follows from the file's ending and is dereferenced unchecked, so a fixture needs an
// ending that formatAusEndung knows.
Gelesen fixture(const std::string& name) {
    const std::string pfad = std::string(AUSTAUSCH_DATEN) + "/" + name;
    return einlesen(pfad, *formatAusEndung(pfad));
}

// The parameter picks the table kind, so each TEST_P body runs once per kind. GoogleTest builds a
// new fixture object for each run, which gives each one its own folder and an unused database
// path.
class ImportTest : public ::testing::TestWithParam<Schema> {
  protected:
    void erzeuge(const std::vector<Zeile>& zeilen) {
        testhilfen::erzeugeDatenbank(datei, GetParam(), zeilen);
    }
    // The connection lives only for this call, so a later step can delete, lock or compare the
    // file without this one in the way.
    ImportErgebnis importiere(const Gelesen& g) {
        SQLite3Connection db;
        db.setDatabaseName(datei);
        return importieren(db, g, Stempel);
    }
    // The entries come back ordered by number, not in the order they were inserted; the export
    // tests rely on that.
    std::vector<Eintrag> alle() {
        SQLite3Connection db;
        db.setDatabaseName(datei);
        return alleEintraege(db);
    }

    // Must stay above datei: members are initialised in the order they are declared, and the
    // database path is built from this folder.
    testhilfen::TempVerzeichnis ordner;
    std::string datei = ordner.datei("Adressen.db");
};

// Flattens each skipped record to "line: reason", such as "4: gleicher Eintrag wie in Zeile 2", so
// that one comparison covers the count, the order, the lines and the wording.
std::vector<std::string> gruende(const ImportErgebnis& e) {
    std::vector<std::string> g;
    for (const Uebersprungen& u : e.uebersprungen)
        g.push_back(std::to_string(u.zeile) + ": " + u.grund);
    return g;
}

Gelesen gelesenAus(std::vector<Eintrag> eintraege, bool eigene = false) {
    Gelesen g;
    g.eigeneDatei = eigene;
    int zeile = 1;
    for (Eintrag& e : eintraege)
        g.datensaetze.push_back({++zeile, std::move(e), {}, {}});
    return g;
}

}  // namespace

TEST_P(ImportTest, VCardBekommtDieNaechstenNummernUndDenStempel) {
    erzeuge({{"1", "Ute", "Berg", "89073 Ulm", "Weg 1", "", "01.01.2020 10:00:00"},
             {"2", "Jörg", "Müller", "Buxtehude", "Gartenweg 3", "joerg@privat.example",
              "01.01.2020 10:00:00"},
             {"10", "Eva", "Lang", "", "", "", "01.01.2020 10:00:00"}});
    const ImportErgebnis e = importiere(fixture("telefon.vcf"));
    EXPECT_EQ(e.hinzugefuegt, 1);
    // Jörg Müller's card brings a second mail address: entry 2 keeps it.
    EXPECT_EQ(e.aktualisiert, 1);
    EXPECT_EQ(e.doppelt, 0);
    // Handing out new numbers is the normal case for a vCard, so it does not count as renumbering.
    // The flag is for files of the program's own whose numbers could not be kept.
    EXPECT_FALSE(e.neuNummeriert);
    EXPECT_EQ(gruende(e), (std::vector<std::string>{
                              "26: Karte ohne Namen (weder N noch FN)",
                              "32: N in Zeile 34 ist nicht im Zeichensatz „UTF-8“ lesbar",
                          }));
    const auto z = testhilfen::zeilen(datei);
    // Three entries were there and one card is new; the updated entry adds no row. The highest
    // number was 10, so the new one gets 11 although 3 to 9 are free.
    ASSERT_EQ(z.size(), 4u);
    EXPECT_EQ(z[3], (Zeile{"11", "Günther", "Jürgens", "50667 Köln",
                           "Straße des 17. Juni 5\nHinterhaus", "guenther@example.org", Stempel}));
}

// The file remembers the numbers it gave: an entry imported again after its deletion gets a new
// number, not the deleted one.
TEST_P(ImportTest, EineGeloeschteNummerWirdNichtWiederVergeben) {
    // Jörg Müller is not in this table, so here both usable cards are added, as 11 and 12.
    erzeuge({{"1", "Ute", "Berg", "", "", "", ""}, {"10", "Eva", "Lang", "", "", "", ""}});
    importiere(fixture("telefon.vcf"));
    ASSERT_EQ(testhilfen::zeilen(datei).back()[0], "12");
    // Names 12 as integer and as text, because SQLite treats the two as different values in a
    // column without a type.
    testhilfen::sql(datei, "DELETE FROM Namen WHERE ID IN (12, '12')");
    // The first card still matches entry 11 and is skipped. The highest number left is 11, so
    // counting on from the table alone would give 12 again; 13 shows that the number given earlier
    // is remembered.
    EXPECT_EQ(importiere(fixture("telefon.vcf")).ersteNummer, "13");
    EXPECT_EQ(testhilfen::zeilen(datei).back()[0], "13");
}

TEST_P(ImportTest, GleicheEintraegeWerdenUebersprungenAuchInDerselbenDatei) {
    erzeuge({});
    const Gelesen g = gelesenAus({
        {"", "Ute", "Berg", "Ulm", "", "", ""},
        {"", "Ute", "Berg", "Ulm", "", "u@x", ""},
        {"", "Ute", "Berg", "Ulm", "", "", ""},
    });
    const ImportErgebnis erst = importiere(g);
    EXPECT_EQ(erst.hinzugefuegt, 2);
    EXPECT_EQ(gruende(erst), (std::vector<std::string>{"4: gleicher Eintrag wie in Zeile 2"}));
    // The stored rows now have a number and a stamp, which the records still lack. They count as
    // equal all the same, so neither takes part in the comparison.
    const ImportErgebnis nochmal = importiere(g);
    EXPECT_EQ(nochmal.hinzugefuegt, 0);
    EXPECT_EQ(nochmal.doppelt, 3);
    EXPECT_EQ(gruende(nochmal), (std::vector<std::string>{
                                    "2: gleicher Eintrag schon vorhanden (Nummer 1)",
                                    "3: gleicher Eintrag schon vorhanden (Nummer 2)",
                                    "4: gleicher Eintrag wie in Zeile 2",
                                }));
    EXPECT_EQ(testhilfen::zeilen(datei).size(), 2u);
}

TEST_P(ImportTest, NullUndZahlenInTextspaltenGeltenAlsIhrText) {
    erzeuge({});
    // Written by plain SQL, since the program's own rows would hold text here. For the comparison
    // NULL has to count as the empty string and 42 as "42", or the import would add a second
    // entry.
    testhilfen::sql(datei, "INSERT INTO Namen VALUES (5, NULL, 42, NULL, NULL, NULL, NULL)");
    const ImportErgebnis e = importiere(gelesenAus({{"", "", "42", "", "", "", ""}}));
    EXPECT_EQ(e.hinzugefuegt, 0);
    EXPECT_EQ(gruende(e),
              (std::vector<std::string>{"2: gleicher Eintrag schon vorhanden (Nummer 5)"}));
}

TEST_P(ImportTest, EigeneCsvBehaeltFreieNummernUndStempel) {
    erzeuge({{"1", "Ute", "Berg", "", "", "", "01.01.2020 10:00:00"}});
    const ImportErgebnis e = importiere(fixture("eigene.csv"));
    EXPECT_EQ(e.hinzugefuegt, 2);
    EXPECT_FALSE(e.neuNummeriert);
    // 3 and 7 were free and are kept, with the gaps around them. The stamps are those from the
    // CSV, not the one passed to the import.
    EXPECT_EQ(testhilfen::zeilen(datei),
              (std::vector<Zeile>{
                  {"1", "Ute", "Berg", "", "", "", "01.01.2020 10:00:00"},
                  {"3", "Hans", "Schmidt", "01067 Dresden", "Pragerstr. 1; Eingang C",
                   "hans@example.de", "07.02.2018 14:03:59"},
                  {"7", "Eva \"Evi\"", "Kołodziej", "04109 Leipzig", "Markt 2\n3. Stock", "",
                   "01.03.2020 08:00:00"},
              }));
}

TEST_P(ImportTest, EigeneCsvMitBelegterNummerBekommtNeueNummern) {
    // nummern holds the numbers the file brings, erste the first number expected instead. One
    // unusable number renumbers the whole file, so the records get erste, erste + 1 and so on, in
    // file order.
    struct Fall {
        const char* was;
        std::vector<Zeile> vorhanden;
        std::vector<std::string> nummern;
        std::string erste;
    };
    // In the first case 3 is free but 7 is taken, so both records move behind the highest number
    // present and become 8 and 9. With an empty table counting starts at 1. The three cases with
    // doubles differ in position: comparing only with the previous number would miss 9, 3, 9, and
    // comparing only with the highest so far would miss 9, 3, 3.
    const std::vector<Fall> faelle{
        {"Nummer belegt", {{"7", "Max", "Ernst", "", "", "", ""}}, {"3", "7"}, "8"},
        {"Nummer mit führender Null", {{"3", "Max", "Ernst", "", "", "", ""}}, {"003", "9"}, "4"},
        {"Nummer doppelt in der Datei", {}, {"5", "5"}, "1"},
        {"Nummer doppelt, nicht aufsteigend", {}, {"9", "3", "9"}, "1"},
        {"Nummer doppelt nach einer kleineren", {}, {"9", "3", "3"}, "1"},
        {"keine ganze Zahl", {}, {"5", "x"}, "1"},
        {"leere Nummer", {{"2", "Max", "Ernst", "", "", "", ""}}, {"", "9"}, "3"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        // Each case needs a new file. The old one would bring its entries along and also remember
        // the numbers already given, and the expected first number would no longer hold.
        std::filesystem::remove(datei);
        erzeuge(f.vorhanden);
        std::vector<Eintrag> datensaetze;
        std::vector<Zeile> erwartet;
        const auto n = std::stoi(f.erste);
        for (std::size_t i = 0; i < f.nummern.size(); ++i) {
            // The names A, B, C keep the records from counting as equal to each other, which would
            // get them skipped.
            const std::string name(1, static_cast<char>('A' + i));
            const std::string stempel = "0" + std::to_string(i + 1) + ".01.2001 01:01:01";
            // A different stamp for each record shows that the stamps from the file survive even
            // when its numbers do not.
            datensaetze.push_back({f.nummern[i], name, "", "", "", "", stempel});
            erwartet.push_back(
                {std::to_string(n + static_cast<int>(i)), name, "", "", "", "", stempel});
        }
        const ImportErgebnis e = importiere(gelesenAus(datensaetze, true));
        EXPECT_TRUE(e.neuNummeriert);
        EXPECT_EQ(e.ersteNummer, f.erste);
        const auto z = testhilfen::zeilen(datei);
        ASSERT_EQ(z.size(), f.vorhanden.size() + erwartet.size());
        // Only the tail is compared, because the new numbers lie above the ones already present
        // and their rows therefore come last.
        EXPECT_EQ(std::vector<Zeile>(z.end() - static_cast<std::ptrdiff_t>(erwartet.size()), z.end()),
                  erwartet);
    }
}

TEST_P(ImportTest, EigeneCsvMitFreienNummernInBeliebigerFolgeBehaeltSie) {
    erzeuge({});
    // 3 and 5 come after the higher 9. That alone is no reason to renumber, as long as no number
    // is taken or repeated.
    const ImportErgebnis e =
        importiere(gelesenAus({{"9", "A", "", "", "", "", ""}, {"3", "B", "", "", "", "", ""},
                               {"5", "C", "", "", "", "", ""}, {"12", "D", "", "", "", "", ""}},
                              true));
    EXPECT_FALSE(e.neuNummeriert);
    EXPECT_EQ(e.hinzugefuegt, 4);
    std::vector<std::string> nummern;
    for (const Zeile& z : testhilfen::zeilen(datei))
        nummern.push_back(z[0]);
    // Sorted as text, so "12" stands before "3" in the expected list. It only makes the comparison
    // independent of the row order.
    std::sort(nummern.begin(), nummern.end());
    EXPECT_EQ(nummern, (std::vector<std::string>{"12", "3", "5", "9"}));
}

TEST_P(ImportTest, CsvRundreiseGibtJedeZeileGenauZurueck) {
    const std::vector<Zeile> vorher = schwierigeZeilen();
    erzeuge(vorher);
    // The CSV is held in memory, so the database can be deleted and created again empty. That
    // leaves 1, 2, 10 and 11 free, and the import can keep them.
    const std::string csv = csvSchreiben(alle());
    std::filesystem::remove(datei);
    erzeuge({});
    const ImportErgebnis e = importiere(csvLesen(csv));
    EXPECT_EQ(e.hinzugefuegt, 4);
    EXPECT_FALSE(e.neuNummeriert);
    // Compares all seven columns, number and stamp included, so a lost blank or a changed line
    // break in any value shows up here.
    EXPECT_EQ(testhilfen::zeilen(datei), vorher);
}

TEST_P(ImportTest, VCardRundreiseGibtDieFuenfTexteZurueck) {
    // Semicolon, comma, backslash and line break have a meaning of their own in a vCard value and
    // must be escaped. The surname of 5000 letters is far longer than one vCard line should be and
    // has to come back in one piece.
    const std::vector<Zeile> vorher{
        {"4", "Zoë 😀", "O'Brien \"der Ältere\"", "01067 Dresden", "Straße 1; Hof\nlinks",
         "a\\b,c@example.org", "01.01.2020 00:00:00"},
        {"9", "", std::string(5000, 'v') + "ß", "Dresden", "", "", ""},
        {"12", "a;b,c", "", "12345  Doppelt", "", "x@y", ""},
    };
    erzeuge(vorher);
    const std::string vcf = vcardSchreiben(alle());
    std::filesystem::remove(datei);
    // The new book already has an entry 1, so the imported ones cannot get their old numbers by
    // chance.
    erzeuge({{"1", "Alt", "", "", "", "", ""}});
    EXPECT_EQ(importiere(vcardLesen(vcf)).hinzugefuegt, 3);
    const auto z = testhilfen::zeilen(datei);
    ASSERT_EQ(z.size(), 4u);
    for (std::size_t i = 0; i < vorher.size(); ++i) {
        Zeile erwartet = vorher[i];
        // Number and stamp do not travel in the vCard. The old entry 4 is vorher[0]; it comes back
        // as number 2 in z[1], behind the entry that was there, with the stamp of this import.
        erwartet[0] = std::to_string(i + 2);
        erwartet[6] = Stempel;
        EXPECT_EQ(z[i + 1], erwartet);
    }
}

TEST_P(ImportTest, SperreMittendrinLaesstDieDateiUnveraendert) {
    erzeuge({{"1", "Ute", "Berg", "", "", "", ""}});
    // The whole file as bytes, so the later comparisons cover tables and header as well as the
    // entries.
    const std::string vorher = lesen(datei);
    const Gelesen g = fixture("gefaltet.vcf");
    {
        // A reader that stays in its transaction lets the inserts through and blocks the commit.
        testhilfen::Fremdverbindung leser(datei);
        // BEGIN alone takes no lock in SQLite. The SELECT takes the shared lock, and the open
        // transaction holds on to it.
        ASSERT_EQ(leser.ausfuehren("BEGIN; SELECT count(*) FROM Namen;"), "");
        try {
            importiere(g);
            ADD_FAILURE() << "Import trotz Sperre";
        } catch (const DatenbankFehler& f) {
            EXPECT_EQ(std::string(f.what()), "database is locked");
        }
        EXPECT_EQ(lesen(datei), vorher);
        // The failed import has to end its transaction too: a journal left beside the database
        // would mean that it was never rolled back.
        EXPECT_FALSE(std::filesystem::exists(datei + "-journal"));
    }
    {
        testhilfen::Fremdverbindung schreiber(datei);
        // Takes the write lock at once, so this time the import cannot write at all, while above
        // it got as far as the commit.
        ASSERT_EQ(schreiber.ausfuehren("BEGIN IMMEDIATE"), "");
        EXPECT_THROW(importiere(g), DatenbankFehler);
        EXPECT_EQ(lesen(datei), vorher);
    }
    // Both foreign connections are closed by now, and the same records go in: 1 entry plus 2 makes
    // 3. The failed attempts left nothing behind that hinders a retry.
    EXPECT_EQ(importiere(g).hinzugefuegt, 2);
    EXPECT_EQ(testhilfen::zeilen(datei).size(), 3u);
}

TEST_P(ImportTest, FehlerBeimDrittenEintragNimmtAuchDieErstenZurueck) {
    erzeuge({{"1", "Ute", "Berg", "", "", "", ""}});
    // Stands in for a full disk or a damaged page met on the way.
    testhilfen::sql(datei,
                    "CREATE TRIGGER halt BEFORE INSERT ON Namen WHEN NEW.Nachname = 'Halt' "
                    "BEGIN SELECT RAISE(ABORT, 'kein Platz'); END");
    // Read after the trigger was created, since creating it changes the file.
    const std::string vorher = lesen(datei);
    try {
        importiere(gelesenAus({{"", "A", "Eins", "", "", "", ""},
                               {"", "B", "Zwei", "", "", "", ""},
                               {"", "C", "Halt", "", "", "", ""}}));
        ADD_FAILURE() << "kein Fehler";
    } catch (const DatenbankFehler& f) {
        // The text given to RAISE arrives unchanged as the message of the exception.
        EXPECT_EQ(std::string(f.what()), "kein Platz");
    }
    // RAISE(ABORT) undoes only the statement that failed and leaves the transaction open. That A
    // and B are gone as well is therefore the work of the import, which has to roll back the
    // whole.
    EXPECT_EQ(lesen(datei), vorher);
    EXPECT_EQ(testhilfen::zeilen(datei).size(), 1u);
}

TEST_P(ImportTest, AusgabeNachNummerGeordnet) {
    const bool text = GetParam() == Schema::OhneTypen;
    std::vector<Zeile> zeilen{{"10", "c", "", "", "", "", ""},
                              {"2", "b", "", "", "", "", ""},
                              {"1", "a", "", "", "", "", ""}};
    // Only the table without types can hold such a number; an INTEGER PRIMARY KEY refuses text
    // that is not a whole number.
    if (text)
        zeilen.push_back({"x7", "d", "", "", "", "", ""});
    erzeuge(zeilen);
    std::vector<std::string> reihenfolge;
    for (const Eintrag& e : alle())
        reihenfolge.push_back(e.nummer);
    // 2 stands before 10, so numbers kept as text are ordered by value; as text, 10 would come
    // before 2. What is no number goes last.
    const std::vector<std::string> erwartet = text ? std::vector<std::string>{"1", "2", "10", "x7"}
                                                   : std::vector<std::string>{"1", "2", "10"};
    EXPECT_EQ(reihenfolge, erwartet);
}

// The export walks the table by rowid where it can; the order is the same as the statement
// that sorts, negative numbers and those of 19 digits included.
TEST_P(ImportTest, ExportInDerselbenOrdnungWieSortiert) {
    erzeuge({{"10", "c", "", "", "", "", ""},
             {"-5", "e", "", "", "", "", ""},
             {"1000000000000000000", "f", "", "", "", "", ""},
             {"0", "g", "", "", "", "", ""},
             {"2", "b", "", "", "", "", ""}});
    // Taken before the export, which stores UIDs in the book; the entries themselves must come out
    // the same.
    std::vector<Eintrag> sortiert = alle();
    const std::string ziel = ordner.datei("aus.csv");
    {
        SQLite3Connection db;
        db.setDatabaseName(datei);
        EXPECT_EQ(exportieren(db, ziel, Format::Csv, false, 0600).anzahl, 5u);
    }
    // The same rows in the same order, each with its UID.
    const Gelesen zurueck = csvLesen(lesen(ziel));
    std::vector<Eintrag> exportiert;
    for (const Datensatz& d : zurueck.datensaetze) {
        exportiert.push_back(d.eintrag);
        EXPECT_TRUE(d.uid.starts_with("urn:uuid:")) << d.eintrag.nummer;
    }
    EXPECT_EQ(exportiert, sortiert);
    std::vector<std::string> nummern;
    for (const Eintrag& e : sortiert)
        nummern.push_back(e.nummer);
    // This is not plain numeric order, in which -5 would come first: it stands behind 0, 2 and 10,
    // and ahead of the number with 19 digits. A bare walk by rowid would therefore get it wrong.
    EXPECT_EQ(nummern, (std::vector<std::string>{"0", "2", "10", "-5", "1000000000000000000"}));
}

// A book that cannot be written is still exported: the entries go out without the UIDs that
// could not be stored, the result says so, and the book stays as it was.
TEST_P(ImportTest, ExportEinesSchreibgeschuetztenBuchs) {
    erzeuge({{"1", "Anna", "", "", "", "", ""}, {"2", "Bert", "", "", "", "", ""}});
    const std::string ziel = ordner.datei("aus.csv");
    {
        SQLite3Connection db;
        db.setDatabaseName(datei);
        // SQLite then refuses every write on this connection. Unlike file permissions, this also
        // works when the tests run as root.
        db.execute("PRAGMA query_only = ON");
        const Export e = exportieren(db, ziel, Format::Csv, false, 0600);
        EXPECT_EQ(e.anzahl, 2u);
        EXPECT_TRUE(e.ohneUid);
    }
    const Gelesen zurueck = csvLesen(lesen(ziel));
    ASSERT_EQ(zurueck.datensaetze.size(), 2u);
    for (const Datensatz& d : zurueck.datensaetze)
        EXPECT_EQ(d.uid, "") << d.eintrag.nummer;
    // The count is 0 only if the export did not leave its table behind, not even an empty one.
    EXPECT_EQ(testhilfen::abfrage(datei, "SELECT count(*) FROM sqlite_master WHERE name = "
                                         "'Kontaktdaten'"),
              (std::vector<std::vector<std::string>>{{"0"}}));
}

// Each number with its UID, as the file holds them.
std::map<std::string, std::string> kennungen(const std::string& datei) {
    std::map<std::string, std::string> k;
    for (const auto& z : testhilfen::abfrage(datei, "SELECT Nummer, UID FROM Kontaktdaten"))
        k[z[0]] = z[1];
    return k;
}

// Identity rows and entries that do not meet: a number held with another type than in Namen
// (text '3' beside integer 3) counts on both sides.
long long ohneGegenstueck(const std::string& datei) {
    return std::stoll(testhilfen::abfrage(
                          datei,
                          "SELECT (SELECT count(*) FROM Kontaktdaten WHERE NOT EXISTS (SELECT 1 "
                          "FROM Namen WHERE ID = +Nummer AND typeof(ID) = typeof(Nummer))) + "
                          "(SELECT count(*) FROM Namen WHERE NOT EXISTS (SELECT 1 FROM "
                          "Kontaktdaten WHERE Nummer = +ID AND typeof(ID) = typeof(Nummer)))")
                          .at(0)
                          .at(0));
}

// Every entry gets a UID, whoever writes it, and keeps it: through another client's inserts,
// renumbering and deletes, and through VACUUM, which may renumber rowids.
TEST_P(ImportTest, JederEintragBehaeltSeineUidWerImmerSchreibt) {
    erzeuge({{"1", "Ute", "Berg", "", "", "", ""}, {"2", "Eva", "Lang", "", "", "", ""}});
    const std::string vorher = lesen(datei);
    EXPECT_EQ(alle().size(), 2u);
    EXPECT_EQ(lesen(datei), vorher) << "reading changed the file";
    // Reading creates nothing; the table for the UIDs first appears with a write by the program.
    // The pattern also covers other objects whose names begin the same way.
    EXPECT_TRUE(testhilfen::abfrage(datei,
                                    "SELECT name FROM sqlite_master WHERE name LIKE "
                                    "'Kontaktdaten%'")
                    .empty());

    Gelesen g = gelesenAus(
        {Eintrag{"", "Max", "Ernst", "", "", "", ""}, Eintrag{"", "Ida", "Roth", "", "", "", ""}});
    g.datensaetze[0].uid = "urn:uuid:6f1c1d3e-0000-4000-8000-000000000001";
    ASSERT_EQ(importiere(g).hinzugefuegt, 2);
    auto k = kennungen(datei);
    // Two records were added, yet there are four UIDs: the import also gives one to each entry
    // that was there before.
    ASSERT_EQ(k.size(), 4u);
    EXPECT_EQ(k["3"], "urn:uuid:6f1c1d3e-0000-4000-8000-000000000001");
    // Random ones from the trigger for the rows there before; a time-ordered one from the
    // program for its own.
    const std::regex form(
        "urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
        "[0-9a-f]{12}");
    const std::regex zeitlich(
        "urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
        "[0-9a-f]{12}");
    for (const char* n : {"1", "2"})
        EXPECT_TRUE(std::regex_match(k[n], form)) << n << ": " << k[n];
    EXPECT_TRUE(std::regex_match(k["4"], zeitlich)) << k["4"];
    // A set drops repeats, so a size of 4 means that no two entries share a UID.
    EXPECT_EQ(std::set<std::string>({k["1"], k["2"], k["3"], k["4"]}).size(), 4u);
    EXPECT_EQ(ohneGegenstueck(datei), 0);

    // Another client, knowing nothing of the program's tables.
    testhilfen::sql(datei, "INSERT INTO Namen VALUES (10, 'Neu', 'Fremd', '', '', '', '')");
    const std::string fremd = kennungen(datei)["10"];
    EXPECT_TRUE(std::regex_match(fremd, form));
    // The UID of 10 has to move along to 11, and that of the deleted 2 has to go. Afterwards 1, 3,
    // 4 and 11 are left, each with the UID it had before.
    testhilfen::sql(datei, "UPDATE Namen SET ID = 11 WHERE ID = 10");
    testhilfen::sql(datei, "DELETE FROM Namen WHERE ID = '2'");
    testhilfen::sql(datei, "VACUUM");
    EXPECT_EQ(ohneGegenstueck(datei), 0);
    auto danach = kennungen(datei);
    EXPECT_EQ(danach, (std::map<std::string, std::string>{
                          {"1", k["1"]}, {"3", k["3"]}, {"4", k["4"]}, {"11", fremd}}));

    // The export hands out the same UIDs.
    {
        SQLite3Connection db;
        db.setDatabaseName(datei);
        exportieren(db, ordner.datei("aus.vcf"), Format::VCard, false, 0600);
    }
    const Gelesen zurueck = einlesen(ordner.datei("aus.vcf"), Format::VCard);
    std::set<std::string> uids;
    for (const Datensatz& d : zurueck.datensaetze)
        uids.insert(d.uid);
    EXPECT_EQ(uids, (std::set<std::string>{k["1"], k["3"], k["4"], fremd}));
}

// A card whose UID an entry has updates that entry instead of adding another.
TEST_P(ImportTest, BekannteUidAktualisiertDenEintrag) {
    erzeuge({{"1", "Ute", "Berg", "", "", "", ""}});
    Gelesen g = gelesenAus({Eintrag{"", "Max", "Ernst", "", "", "", ""}});
    g.datensaetze[0].uid = "urn:uuid:karte-1";
    ASSERT_EQ(importiere(g).hinzugefuegt, 1);

    // The texts no longer equal those of entry 2, so only the UID can lead to it. Without that the
    // card would become a third entry.
    g.datensaetze[0].eintrag.email = "max@neu.example";
    const ImportErgebnis e = importiere(g);
    EXPECT_EQ(e.hinzugefuegt, 0);
    EXPECT_EQ(e.aktualisiert, 1);
    EXPECT_EQ(alle(),
              (std::vector<Eintrag>{{"1", "Ute", "Berg", "", "", "", ""},
                                    {"2", "Max", "Ernst", "", "", "max@neu.example", Stempel}}));

    // Nothing changed: skipped as there already; the same UID twice in one file: skipped too.
    g.datensaetze.push_back(g.datensaetze[0]);
    g.datensaetze[1].zeile = 9;
    g.datensaetze[1].eintrag.vorname = "Maximilian";
    const ImportErgebnis nochmal = importiere(g);
    EXPECT_EQ(nochmal.aktualisiert, 0);
    EXPECT_EQ(gruende(nochmal),
              (std::vector<std::string>{"2: gleicher Eintrag schon vorhanden (Nummer 2)",
                                        "9: gleiche UID wie in Zeile 2"}));

    // The CSV column UID works the same.
    const Gelesen csv = csvLesen("Vorname;Nachname;UID\nMax;Ernst-Roth;urn:uuid:karte-1\n");
    // The surname differs from the stored one, so again the UID alone finds entry 2, and the entry
    // keeps that UID.
    EXPECT_EQ(importiere(csv).aktualisiert, 1);
    EXPECT_EQ(alle().at(1).nachname, "Ernst-Roth");
    EXPECT_EQ(kennungen(datei)["2"], "urn:uuid:karte-1");
}

// Two entries with the same texts and no further lines, and two cards with those texts and
// different further lines: each entry takes one card's lines, and importing the file again
// meets each card at its own entry; nothing is added either time.
TEST_P(ImportTest, GleicheEintraegeNehmenJeEineKarteMitWeiterenZeilen) {
    erzeuge({{"1", "Ute", "Berg", "", "", "", ""}, {"2", "Ute", "Berg", "", "", "", ""}});
    const std::string karten =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Berg;Ute;;;\r\nFN:Ute Berg\r\nTEL:111\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Berg;Ute;;;\r\nFN:Ute Berg\r\nTEL:222\r\nEND:VCARD\r\n";
    // The first card takes entry 1. The second has the same texts and must pass over the entry
    // already taken, which leads it to entry 2. Only further lines change, and that counts as an
    // update.
    const ImportErgebnis erst = importiere(vcardLesen(karten));
    EXPECT_EQ(erst.hinzugefuegt, 0);
    EXPECT_EQ(erst.aktualisiert, 2);
    const auto telefone = [this] {
        return testhilfen::abfrage(datei,
                                   "SELECT Nummer, instr(Eigenschaften, 'TEL:111') > 0, "
                                   "instr(Eigenschaften, 'TEL:222') > 0 FROM Kontaktdaten "
                                   "ORDER BY Nummer");
    };
    // Each row is the number, then 1 or 0 for each telephone line: entry 1 has only 111, entry 2
    // only 222.
    EXPECT_EQ(telefone(), (std::vector<std::vector<std::string>>{{"1", "1", "0"}, {"2", "0", "1"}}));
    const ImportErgebnis nochmal = importiere(vcardLesen(karten));
    EXPECT_EQ(nochmal.hinzugefuegt, 0);
    EXPECT_EQ(nochmal.aktualisiert, 0);
    // Both cards count as already present. If the further lines were not compared, the second card
    // could be matched to entry 1 and change it.
    EXPECT_EQ(nochmal.doppelt, 2);
    EXPECT_EQ(alle().size(), 2u);
}

// A UID met a second time in one file names the line that met it first, however that line took
// its entry (already equal, brought up to date, added, only its lines changed), also when records
// without a UID met the same entry in between.
TEST_P(ImportTest, GleicheUidZweimalInEinerDateiNenntDieErsteZeile) {
    erzeuge({{"1", "Ute", "Berg", "", "", "", ""}});
    // The surname is the same throughout, so only first name, UID and further lines tell the
    // records apart.
    const auto datensatz = [](int zeile, std::string vorname, std::string uid,
                              std::string eigenschaften = "") {
        return Datensatz{zeile, Eintrag{"", std::move(vorname), "Test", "", "", "", ""},
                         std::move(uid), std::move(eigenschaften)};
    };
    Gelesen vorher;
    // Ute holds number 1, so Max, Lena, Jo, Kai and Otto become 2 to 6; the messages below name
    // these numbers.
    vorher.datensaetze = {datensatz(2, "Max", "urn:uuid:a"), datensatz(3, "Lena", "urn:uuid:c"),
                          datensatz(4, "Jo", "urn:uuid:d", "TEL:1\r\n"),
                          datensatz(5, "Kai", "urn:uuid:e"), datensatz(6, "Otto", "urn:uuid:f")};
    ASSERT_EQ(importiere(vorher).hinzugefuegt, 5);

    Gelesen g;
    g.datensaetze = {
        datensatz(2, "Max", "urn:uuid:a"),   datensatz(3, "Max", ""),
        datensatz(4, "Maxi", "urn:uuid:a"),  datensatz(5, "Max", ""),
        datensatz(6, "Eva", "urn:uuid:b"),   datensatz(7, "Eva", "urn:uuid:b"),
        datensatz(8, "Lene", "urn:uuid:c"),  datensatz(9, "Lena", "urn:uuid:c"),
        datensatz(10, "Lene", ""),           datensatz(11, "Jo", "urn:uuid:d", "TEL:2\r\n"),
        datensatz(12, "Jo", "urn:uuid:d"),   datensatz(13, "Kai", "urn:uuid:e"),
        datensatz(14, "Kai", "", "TEL:3\r\n"), datensatz(15, "Kai", "urn:uuid:e"),
        datensatz(16, "Otto", ""),           datensatz(17, "Otto", "urn:uuid:f"),
        datensatz(18, "Otto", ""),           datensatz(19, "Otto", "urn:uuid:f"),
    };
    const ImportErgebnis e = importiere(g);
    EXPECT_EQ(e.hinzugefuegt, 1);
    EXPECT_EQ(e.aktualisiert, 3);
    EXPECT_EQ(gruende(e), (std::vector<std::string>{
                              "2: gleicher Eintrag schon vorhanden (Nummer 2)",
                              "3: gleicher Eintrag schon vorhanden (Nummer 2)",
                              "4: gleiche UID wie in Zeile 2",
                              "5: gleicher Eintrag wie in Zeile 3",
                              "7: gleiche UID wie in Zeile 6",
                              "9: gleiche UID wie in Zeile 8",
                              "10: gleicher Eintrag wie in Zeile 8",
                              "12: gleiche UID wie in Zeile 11",
                              "13: gleicher Eintrag schon vorhanden (Nummer 5)",
                              "15: gleiche UID wie in Zeile 13",
                              "16: gleicher Eintrag schon vorhanden (Nummer 6)",
                              "17: gleicher Eintrag schon vorhanden (Nummer 6)",
                              "18: gleicher Eintrag wie in Zeile 16",
                              "19: gleiche UID wie in Zeile 17",
                          }));
}

// Supplies the two table kinds; without it the TEST_P bodies have nothing to run with. The
// function's result becomes part of the test name, so a failure shows which kind it hit.
INSTANTIATE_TEST_SUITE_P(BeideTabellen, ImportTest,
                         ::testing::Values(Schema::IntegerPrimaryKey, Schema::OhneTypen),
                         [](const auto& info) {
                             return info.param == Schema::IntegerPrimaryKey ? "IntegerPrimaryKey"
                                                                            : "OhneTypen";
                         });

TEST(DateiSchreiben, UeberschreibtNurMitErlaubnisUndLaesstNieEineHalbeDatei) {
    testhilfen::TempVerzeichnis ordner;
    const std::string ziel = ordner.datei("kontakte.csv");
    dateiSchreiben(ziel, "eins", false);
    EXPECT_EQ(lesen(ziel), "eins");
    try {
        dateiSchreiben(ziel, "zwei", false);
        ADD_FAILURE() << "überschrieben";
    } catch (const ZielVorhanden& f) {
        EXPECT_EQ(std::string(f.what()), "Die Datei „" + ziel + "“ gibt es schon.");
        EXPECT_EQ(f.ziel(), ziel);
        EXPECT_FALSE(f.keineDatei());
    }
    EXPECT_EQ(lesen(ziel), "eins");
    // The last argument is the permission to replace an existing file.
    dateiSchreiben(ziel, "zwei", true);
    EXPECT_EQ(lesen(ziel), "zwei");

    // A folder in the way, or a file where the folder should be: an error, nothing left behind.
    std::filesystem::create_directory(ordner.datei("ordner.vcf"));
    // The permission covers files only: a folder of that name is not replaced even with true.
    EXPECT_THROW(dateiSchreiben(ordner.datei("ordner.vcf"), "x", true), DateiFehler);
    try {
        dateiSchreiben(ziel + "/unter.csv", "x", false);
        ADD_FAILURE() << "geschrieben";
    } catch (const DateiFehler& f) {
        EXPECT_EQ(
            std::string(f.what()),
            "„" + ziel +
                "/unter.csv“ kann nicht geschrieben werden: ein Teil des Pfads ist kein Ordner");
    }
    // Lists what is really in the folder, so a temporary file left by a failed attempt would show.
    // The iterator promises no order, hence the sort.
    std::vector<std::string> namen;
    for (const auto& e : std::filesystem::directory_iterator(ordner.pfad()))
        namen.push_back(e.path().filename().string());
    std::sort(namen.begin(), namen.end());
    EXPECT_EQ(namen, (std::vector<std::string>{"kontakte.csv", "ordner.vcf"}));
}

TEST(DateiSchreiben, AbbruchBeimSchreibenLaesstDasAlteZiel) {
    testhilfen::TempVerzeichnis ordner;
    const std::string ziel = ordner.datei("kontakte.vcf");
    dateiSchreiben(ziel, "alt", false);
    // A file size limit makes write fail part-way, as a full disk does.
    rlimit vorher{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &vorher), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the program can report.
    const auto alterHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit eng = vorher;
    // Lowers only the soft limit. The hard limit stays, so the old value can be set again without
    // special rights.
    eng.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &eng), 0);
    std::string meldung;
    try {
        // 1 MiB against a limit of 64 KiB, so the write fails part of the way through.
        dateiSchreiben(ziel, std::string(1 << 20, 'x'), true);
    } catch (const DateiFehler& f) {
        meldung = f.what();
    }
    // Limit and signal handling hold for the whole process, so both are put back before anything
    // is checked. If nothing was thrown, meldung is still empty and the comparison below fails.
    setrlimit(RLIMIT_FSIZE, &vorher);
    signal(SIGXFSZ, alterHandler);
    EXPECT_EQ(meldung, "„" + ziel + "“ kann nicht geschrieben werden: Datei zu groß");
    EXPECT_EQ(lesen(ziel), "alt");
    // One name in the folder means the old target alone, with no half-written file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(ordner.pfad()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(Einlesen, Utf16MitBytemarke) {
    testhilfen::TempVerzeichnis ordner;
    const std::string karte = "BEGIN:VCARD\r\nFN:J\xC3\xB6rg\r\nEND:VCARD\r\n";
    // The same card as UTF-16, little- and big-endian: ASCII and "ö" (U+00F6) only.
    for (const bool klein : {true, false}) {
        std::string utf16 = klein ? "\xFF\xFE" : "\xFE\xFF";
        for (std::size_t i = 0; i < karte.size(); ++i) {
            char zeichen = karte[i];
            // In UTF-8 "ö" is the two bytes C3 B6, in UTF-16 the single unit 00F6. The first byte
            // is replaced by F6 and the second skipped.
            if (zeichen == '\xC3') {
                zeichen = '\xF6';
                ++i;
            }
            // The high byte is zero for each character here, so "ö" becomes F6 00 in little-endian
            // and 00 F6 in big-endian order. The braces build the string from two characters,
            // which keeps the zero byte; a C string would end there.
            utf16 += klein ? std::string{zeichen, '\0'} : std::string{'\0', zeichen};
        }
        const std::string pfad = ordner.datei("utf16.vcf");
        // The stream is a temporary and closes at the end of this statement, so the bytes are in
        // the file before it is read. The second round overwrites the first.
        std::ofstream(pfad, std::ios::binary) << utf16;
        const Gelesen g = einlesen(pfad, Format::VCard);
        ASSERT_EQ(g.datensaetze.size(), 1u);
        // The card has only FN and no N, and the whole name then goes into the surname.
        EXPECT_EQ(g.datensaetze[0].eintrag.nachname, "Jörg");
    }
}
