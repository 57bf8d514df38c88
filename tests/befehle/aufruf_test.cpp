// What the import and export calls report, on real files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "aufruf.h"
#include "befehlsfehler.h"
#include "testhilfen.h"

using namespace befehle;
using std::chrono::milliseconds;

namespace {

// Runs importAufruf and exportAufruf against an address book of one entry and compares their
// German reports word for word. A call that gets through returns a Bericht: zeilen opens with the
// counts, followed by remarks and reasons, and unvollstaendig is filled only when records of the
// source could not be read. A call that cannot do its work throws BefehlsFehler instead, and the
// book keeps its rows. Imports receive the fixed time below, so no result depends on the clock.
const std::string Stempel = "14.12.2026 11:30:00";

std::string daten(const std::string& name) {
    return std::string(AUSTAUSCH_DATEN) + "/" + name;
}

// Binary mode keeps "\r\n" and single bytes such as \xf6 exactly as given. The temporary stream is
// closed at the end of the statement, so the file is complete before a call reads it.
void schreiben(const std::string& pfad, const std::string& text) {
    std::ofstream(pfad, std::ios::binary) << text;
}

class AufrufTest : public ::testing::Test {
  protected:
    // Runs after the member initialisers, so datei is already set although it is declared further
    // down. Tests rely on this one row: number 1 is taken, and 2 is the next free one.
    void SetUp() override {
        testhilfen::erzeugeDatenbank(datei, testhilfen::Schema::IntegerPrimaryKey,
                                     {{"1", "Jörg", "Müller", "Buxtehude", "Gartenweg 3",
                                       "joerg@privat.example", "01.01.2020 10:00:00"}});
    }
    testhilfen::TempVerzeichnis ordner;
    std::string datei = ordner.datei("Adressen.db");
};

}  // namespace

TEST_F(AufrufTest, ImportBerichtetHinzugefuegteUndUebersprungene) {
    const std::string quelle = daten("telefon.vcf");
    const Bericht b = importAufruf(quelle, datei, Stempel, milliseconds(0));
    EXPECT_EQ(b.zeilen,
              (std::vector<std::string>{
                  "„" + quelle + "“: 1 Eintrag in „" + datei +
                      "“ hinzugefügt, 1 aktualisiert, 2 übersprungen.",
                  "„" + quelle + "“, Zeile 26: übersprungen, Karte ohne Namen (weder N noch FN).",
                  "„" + quelle +
                      "“, Zeile 32: übersprungen, N in Zeile 34 ist nicht im Zeichensatz „UTF-8“ "
                      "lesbar.",
              }));
    EXPECT_EQ(b.unvollstaendig,
              "„" + quelle + "“: 2 Datensätze sind nicht lesbar und fehlen im Adressbuch.");

    // Only entries already there: complete.
    const Bericht nochmal = importAufruf(quelle, datei, Stempel, milliseconds(0));
    // All four records of the first run (1 added, 1 updated, 2 unreadable) are now skipped. The
    // count of added entries is named even at 0, while the part about updated ones drops out.
    EXPECT_EQ(nochmal.zeilen.front(),
              "„" + quelle + "“: 0 Einträge in „" + datei + "“ hinzugefügt, 4 übersprungen.");
    // The two unreadable cards are reported anew on each run, whether or not anything was added.
    EXPECT_EQ(nochmal.unvollstaendig, b.unvollstaendig);

    // An empty row loses nothing.
    const Bericht csv = importAufruf(daten("mailprogramm.csv"), datei, Stempel, milliseconds(0));
    // ... and what the file holds beyond the entries is named.
    ASSERT_EQ(csv.zeilen.size(), 3u);
    // Columns that are not taken over get a line in the report but do not make the import
    // incomplete: unvollstaendig stays empty below.
    EXPECT_EQ(csv.zeilen[1], "„" + daten("mailprogramm.csv") +
                                 "“: Die Spalten „Home Country“, „Notes“ wurden nicht übernommen.");
    EXPECT_EQ(csv.unvollstaendig, "");
    // A card with neither N nor FN is unreadable even though it has an address. With a single one,
    // the sentence must switch to the singular throughout ("ist", "fehlt").
    schreiben(ordner.datei("eine.vcf"), "BEGIN:VCARD\nEMAIL:a@x\nEND:VCARD\n");
    EXPECT_EQ(
        importAufruf(ordner.datei("eine.vcf"), datei, Stempel, milliseconds(0)).unvollstaendig,
        "„" + ordner.datei("eine.vcf") +
            "“: 1 Datensatz ist nicht lesbar und fehlt im Adressbuch.");
}

TEST_F(AufrufTest, EigeneCsvMitBelegtenNummernSagtEs) {
    const std::string quelle = ordner.datei("alt.csv");
    // The file has the book's own columns, and its number 1 already belongs to Jörg Müller. Eva
    // Lang is another person, so she is added under the next number, 2, rather than skipped.
    schreiben(quelle, "ID;Vorname;Nachname;Wohnort;Strasse;EMail;Datum\r\n1;Eva;Lang;;;;\r\n");
    const Bericht b = importAufruf(quelle, datei, Stempel, milliseconds(0));
    EXPECT_EQ(b.zeilen, (std::vector<std::string>{
                            "„" + quelle + "“: 1 Eintrag in „" + datei + "“ hinzugefügt.",
                            "Die Nummern der Datei sind schon vergeben; die Einträge haben neue "
                            "Nummern ab 2 bekommen.",
                        }));
    // A changed number loses no data, so it does not count as incomplete.
    EXPECT_TRUE(b.unvollstaendig.empty());

    const std::string windows = ordner.datei("windows.csv");
    // \xf6 is "ö" in Windows-1252, but followed by "r" it is not valid UTF-8, which forces the
    // other reading. The escape ends by itself because "r" is no hex digit. Number 9 is free, so
    // the report has no line about new numbers.
    schreiben(windows, "ID;Vorname;Nachname;Wohnort;Strasse;EMail;Datum\r\n9;J\xf6rg;;;;;\r\n");
    EXPECT_EQ(
        importAufruf(windows, datei, Stempel, milliseconds(0)).zeilen,
        (std::vector<std::string>{
            "„" + windows + "“: 1 Eintrag in „" + datei + "“ hinzugefügt.",
            "„" + windows + "“: Die Datei ist nicht in UTF-8 und wurde als Windows-1252 gelesen.",
        }));
}

TEST_F(AufrufTest, FehlerInEinerZeile) {
    const std::string kaputt = ordner.datei("kaputt.csv");
    schreiben(kaputt, "ID;Vorname;Nachname;Wohnort;Strasse;EMail;Datum\n1;\"a;b;c;d;e;f\n");
    const std::string fremd = ordner.datei("fremd.csv");
    schreiben(fremd, "Given Name,Mail\nA,b\n");
    const std::string ohneTabelle = ordner.datei("leer.db");
    // A valid SQLite database without the table Namen: it opens, and the failure comes only with
    // the first access to the table.
    testhilfen::sql(ohneTabelle, "CREATE TABLE Andere (x)");
    const std::string gibtEsNicht = ordner.datei("fehlt.db");
    const std::string vcf = daten("karte40.vcf");
    // Ends the messages of imports that fail while reading the source or at the missing table. A
    // wrong file ending, a book that cannot be opened and the exports go without it.
    const std::string nichts = "; nichts wurde importiert.";

    struct Fall {
        std::function<void()> aufruf;
        std::string meldung;
    };
    // The lambdas capture by reference and run only in the loop below, so the paths above must
    // live until then. "x.txt" is never created, yet the message is about its ending: the ending
    // is judged before the file is opened. The two imports into unusable books use a card file
    // from the test data, so that the book is what fails.
    const std::vector<Fall> faelle{
        {[&] { importAufruf(ordner.datei("x.txt"), datei, Stempel, milliseconds(0)); },
         "„" + ordner.datei("x.txt") + "“ ist weder .vcf noch .csv."},
        {[&] { importAufruf(ordner.datei("fehlt.vcf"), datei, Stempel, milliseconds(0)); },
         "„" + ordner.datei("fehlt.vcf") +
             "“ kann nicht gelesen werden: Datei oder Ordner nicht gefunden" + nichts},
        {[&] { importAufruf(kaputt, datei, Stempel, milliseconds(0)); },
         "„" + kaputt + "“, Zeile 2: Anführungszeichen wird nicht geschlossen" + nichts},
        {[&] { importAufruf(fremd, datei, Stempel, milliseconds(0)); },
         "„" + fremd +
             "“, Zeile 1: Unbekannte Kopfzeile. Verstanden werden diese Spalten, in "
             "beliebiger Folge und ohne Rücksicht auf Groß- und Kleinschreibung: ID, Vorname, "
             "First Name, Nachname, Last Name, Name, Wohnort, Straße, Strasse, Street, "
             "Home Address, PLZ, Postleitzahl, ZIP, Home ZipCode, Ort, Stadt, City, Home City, "
             "E-Mail, EMail, Email, Primary Email, Datum, UID, Display Name" +
             nichts},
        {[&] { importAufruf(vcf, gibtEsNicht, Stempel, milliseconds(0)); },
         "Das Adressbuch „" + gibtEsNicht +
             "“ kann nicht ergänzt werden: unable to open database file"},
        {[&] { importAufruf(vcf, ohneTabelle, Stempel, milliseconds(0)); },
         "Das Adressbuch „" + ohneTabelle + "“ kann nicht ergänzt werden: no such table: Namen" +
             nichts},
        {[&] { exportAufruf(ordner.datei("a.vcf"), gibtEsNicht, false, milliseconds(0)); },
         "Das Adressbuch „" + gibtEsNicht +
             "“ kann nicht gelesen werden: unable to open database file"},
        {[&] { exportAufruf(ordner.datei("a.csv"), ohneTabelle, false, milliseconds(0)); },
         "Das Adressbuch „" + ohneTabelle + "“ kann nicht gelesen werden: no such table: Namen"},
        {[&] { exportAufruf(ordner.datei("a.pdf"), datei, false, milliseconds(0)); },
         "„" + ordner.datei("a.pdf") + "“ ist weder .vcf noch .csv."},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(testhilfen::meldungVon<BefehlsFehler>(f.aufruf), f.meldung);
    // SQLite creates a missing file when opened with its default flags; neither the import nor the
    // export may leave one behind.
    EXPECT_FALSE(std::filesystem::exists(gibtEsNicht));
    EXPECT_EQ(testhilfen::zeilen(datei).size(), 1u);
}

TEST_F(AufrufTest, ExportSchreibtUndUeberschreibtNurMitErlaubnis) {
    // The capital ending shows that ".VCF" is accepted like ".vcf".
    const std::string ziel = ordner.datei("Kontakte.VCF");
    EXPECT_EQ(
        exportAufruf(ziel, datei, false, milliseconds(0)).zeilen,
        (std::vector<std::string>{"„" + datei + "“: 1 Eintrag nach „" + ziel + "“ geschrieben."}));
    const auto groesse = std::filesystem::file_size(ziel);
    EXPECT_GT(groesse, 0u);
    EXPECT_EQ(testhilfen::meldungVon<BefehlsFehler>(
                  [&] { exportAufruf(ziel, datei, false, milliseconds(0)); }),
              "Die Datei „" + ziel + "“ gibt es schon; --force überschreibt sie.");
    // With a second entry the forced export must come out larger than the first, which proves that
    // the file was written again.
    testhilfen::sql(datei, "INSERT INTO Namen VALUES (2, 'Eva', 'Lang', '', '', '', '')");
    exportAufruf(ziel, datei, true, milliseconds(0));
    EXPECT_GT(std::filesystem::file_size(ziel), groesse);
}

// A second import of a large file names the first few entries already there and counts the rest,
// unless all are asked for.
TEST_F(AufrufTest, WiederholteGruendeWerdenGezaehlt) {
    std::string csv = "\xEF\xBB\xBFID;Vorname;Nachname;Wohnort;Strasse;EMail;Datum\r\n";
    for (int i = 0; i < 25; ++i)
        csv += std::to_string(100 + i) + ";V" + std::to_string(i) + ";N;;;;\r\n";
    const std::string quelle = ordner.datei("viele.csv");
    schreiben(quelle, csv);
    // Fills the book. The numbers are free and therefore kept, which is why the next run can name
    // number 100.
    importAufruf(quelle, datei, Stempel, milliseconds(0));

    const Bericht kurz = importAufruf(quelle, datei, Stempel, milliseconds(0));
    // One line with the counts, GezeigteJeGrund lines with single reasons, and one line that sums
    // up the rest. The 15 expected below are 25 - GezeigteJeGrund, so a change to that constant
    // must be carried over into the text.
    ASSERT_EQ(kurz.zeilen.size(), 1 + GezeigteJeGrund + 1);
    EXPECT_EQ(kurz.zeilen[1], "„" + quelle +
                                  "“, Zeile 2: übersprungen, gleicher Eintrag schon vorhanden "
                                  "(Nummer 100).");
    EXPECT_EQ(kurz.zeilen.back(), "„" + quelle +
                                      "“: 15 weitere übersprungen, gleicher Eintrag schon "
                                      "vorhanden (alle nennt --alle).");
    // The last argument asks for every reason: 1 line with the counts + 25 skipped rows = 26, with
    // no summing line.
    EXPECT_EQ(importAufruf(quelle, datei, Stempel, milliseconds(0), true).zeilen.size(), 26u);
}
