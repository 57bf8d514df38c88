// Reading and writing vCard and CSV, without a database.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "csv.h"
#include "karte.h"
#include "schwierigewerte.h"
#include "testhilfen.h"
#include "vcard.h"
#include "zeichensatz.h"

using namespace austausch;

namespace {

// The tests below pin line numbers and whole entries of these files, so adding or removing a line
// in one of them shifts the expected numbers as well.
std::string datei(const std::string& name) {
    return testhilfen::dateiLesen(std::string(AUSTAUSCH_DATEN) + "/" + name);
}

// ID, Vorname, Nachname, Wohnort, Strasse, EMail, Datum, as in the table.
Eintrag eintrag(std::string vorname, std::string nachname, std::string wohnort, std::string strasse,
                std::string email) {
    // The fields are filled by position and are all strings, so two swapped arguments would still
    // compile. Number and stamp stay empty, which is what the readers give for files from
    // elsewhere; tests that expect them build the Eintrag directly.
    return Eintrag{"",
                   std::move(vorname),
                   std::move(nachname),
                   std::move(wohnort),
                   std::move(strasse),
                   std::move(email),
                   ""};
}

// Keeps the order of the records and drops their line numbers and kept card lines, so a test can
// compare a whole file with one list.
std::vector<Eintrag> eintraege(const Gelesen& g) {
    std::vector<Eintrag> e;
    for (const Datensatz& d : g.datensaetze)
        e.push_back(d.eintrag);
    return e;
}

// Runs in the same order as eintraege(), so position i in both lists belongs to the same record.
std::vector<int> zeilen(const Gelesen& g) {
    std::vector<int> z;
    for (const Datensatz& d : g.datensaetze)
        z.push_back(d.zeile);
    return z;
}

// Takes the reader as a plain function pointer, so vcardLesen and csvLesen share it. LeseFehler is
// the sole type caught; a different exception leaves the helper and fails the whole test instead
// of one check.
void erwarteLeseFehler(Gelesen (*lesen)(std::string_view), const std::string& text, int zeile,
                       const std::string& meldung) {
    // A failed check in here would otherwise name just a line of this helper; the trace adds the
    // input that caused it.
    SCOPED_TRACE(text);
    try {
        lesen(text);
        // Reached if the reader returns normally. The failure is not fatal, so a caller's loop
        // still runs its remaining cases.
        ADD_FAILURE() << "kein Fehler";
    } catch (const LeseFehler& e) {
        EXPECT_EQ(e.zeile(), zeile);
        EXPECT_EQ(std::string(e.what()), meldung);
    }
}

}  // namespace

namespace austausch {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in Eintrag's own
// namespace; in the unnamed one above it would not be used and a failed comparison would print raw
// bytes.
void PrintTo(const Eintrag& e, std::ostream* os) {
    *os << "{" << e.nummer << "|" << e.vorname << "|" << e.nachname << "|" << e.wohnort << "|"
        << e.strasse << "|" << e.email << "|" << e.datum << "}";
}
}  // namespace austausch

// --- vCard in -----------------------------------------------------------------------------------

TEST(VCardLesen, TelefonMitQuotedPrintableUndZeichensaetzen) {
    const Gelesen g = vcardLesen(datei("telefon.vcf"));
    EXPECT_EQ(eintraege(g),
              (std::vector<Eintrag>{
                  eintrag("Günther", "Jürgens", "50667 Köln", "Straße des 17. Juni 5\nHinterhaus",
                          "guenther@example.org"),
                  eintrag("Jörg", "Müller", "Buxtehude", "Gartenweg 3", "joerg@privat.example"),
              }));
    // Records carry the line their card begins on. The two cards that were left out begin at 26
    // and 32, so the four numbers together cover the file in order.
    EXPECT_EQ(zeilen(g), (std::vector<int>{1, 19}));
    ASSERT_EQ(g.uebersprungen.size(), 2u);
    EXPECT_EQ(g.uebersprungen[0].zeile, 26);
    EXPECT_EQ(g.uebersprungen[0].grund, "Karte ohne Namen (weder N noch FN)");
    EXPECT_EQ(g.uebersprungen[1].zeile, 32);
    // Two different lines are involved: zeile is where the card begins (32), while the reason
    // names the line of the property that could not be read (34).
    EXPECT_EQ(g.uebersprungen[1].grund, "N in Zeile 34 ist nicht im Zeichensatz „UTF-8“ lesbar");
    EXPECT_FALSE(g.eigeneDatei);
}

TEST(VCardLesen, GefalteteZeilenEscapesUndGruppen) {
    const Gelesen g = vcardLesen(datei("gefaltet.vcf"));
    // The second card yields no first name, and its whole name, ampersand included, stands in the
    // last name. The semicolon and comma in the first street belong to the text and separate
    // nothing.
    EXPECT_EQ(eintraege(g),
              (std::vector<Eintrag>{
                  eintrag("Anna-Lena", "Weißenberger", "14109 Berlin",
                          "Am Großen Wannsee 42, Aufgang B; links", "anna@zuhause.example"),
                  eintrag("", "Firma Müller & Söhne", "", "", "info@mueller-soehne.example"),
              }));
    EXPECT_EQ(zeilen(g), (std::vector<int>{1, 15}));
    EXPECT_TRUE(g.uebersprungen.empty());
}

TEST(VCardLesen, Version40MitParameternInAnfuehrung) {
    const Gelesen g = vcardLesen(datei("karte40.vcf"));
    EXPECT_EQ(eintraege(g),
              (std::vector<Eintrag>{eintrag("Erika", "Mustermann", "51147 Köln", "Heidestraße 17",
                                            "e.mustermann@example.net")}));
}

// One rule per row, each on the smallest card that shows it.
TEST(VCardLesen, Regeln) {
    struct Fall {
        const char* was;
        std::string karte;
        Eintrag erwartet;
    };
    // The body goes in unchanged in front of END:VCARD, so each of its lines has to bring its own
    // line end. The version is a parameter because some rules depend on it: "Ute,Maria" becomes
    // "Ute Maria" under 3.0 but stays "Ute,Maria" under 2.1.
    const auto k = [](const std::string& rumpf, const std::string& version = "3.0") {
        return "BEGIN:VCARD\r\nVERSION:" + version + "\r\n" + rumpf + "END:VCARD\r\n";
    };
    // In "N:Berg;Ute;Maria;Dr.;" the second and third parts are joined to "Ute Maria" and the
    // title is dropped. Addresses and e-mails choose differently: a home address beats an earlier
    // one, but a home e-mail does not, so a@x stays. With PREF 50, 2 and 3 the winner stands in
    // the middle, so neither taking the first nor taking the last would pass.
    const std::vector<Fall> faelle{
        {"N gibt Nachname und Vorname, weitere Vornamen hinten an", k("N:Berg;Ute;Maria;Dr.;\r\n"),
         eintrag("Ute Maria", "Berg", "", "", "")},
        {"FN allein geht ganz in den Nachnamen", k("FN:Ute Berg\r\n"),
         eintrag("", "Ute Berg", "", "", "")},
        {"ein leeres N lässt FN gelten", k("N:;;;;\r\nFN:Ute Berg\r\n"),
         eintrag("", "Ute Berg", "", "", "")},
        {"ohne Postleitzahl nur der Ort", k("FN:A\r\nADR:;;Weg 1;Ulm;;;\r\n"),
         eintrag("", "A", "Ulm", "Weg 1", "")},
        {"ohne Ort nur die Postleitzahl, Leerzeichen abgeschnitten",
         k("FN:A\r\nADR:;;;;; 89073 ;\r\n"), eintrag("", "A", "89073", "", "")},
        {"die erste Adresse, wenn keine privat ist",
         k("FN:A\r\nADR;TYPE=work:;;Erste;X;;1;\r\nADR:;;Zweite;Y;;2;\r\n"),
         eintrag("", "A", "1 X", "Erste", "")},
        {"HOME als nackter Parameter von 2.1",
         k("FN:A\r\nADR;WORK:;;Erste;X;;;\r\nADR;HOME:;;Zweite;Y;;;\r\n", "2.1"),
         eintrag("", "A", "Y", "Zweite", "")},
        {"TYPE in Anführungszeichen als Liste",
         k("FN:A\r\nADR:;;Erste;X;;;\r\nADR;TYPE=\"postal,home\":;;Zweite;Y;;;\r\n", "4.0"),
         eintrag("", "A", "Y", "Zweite", "")},
        {"ohne bevorzugte die erste E-Mail",
         k("FN:A\r\nEMAIL;TYPE=work:a@x\r\nEMAIL;TYPE=home:b@x\r\n"),
         eintrag("", "A", "", "", "a@x")},
        {"die niedrigste PREF gewinnt",
         k("FN:A\r\nEMAIL;PREF=50:a@x\r\nEMAIL;PREF=2:b@x\r\nEMAIL;PREF=3:c@x\r\n", "4.0"),
         eintrag("", "A", "", "", "b@x")},
        {"Escapes in Text und Struktur", k("N:O\\\\Brien\\; Jr.;Se\\,an;;;\r\nEMAIL:a\\,b@x\r\n"),
         eintrag("Se,an", "O\\Brien; Jr.", "", "", "a,b@x")},
        {"Faltung mit Tabulator", k("FN:Ute\r\n\t Berg\r\n"), eintrag("", "Ute Berg", "", "", "")},
        {"Komma trennt ab 3.0 mehrere Werte einer Komponente", k("N:Berg;Ute,Maria;;;\r\n"),
         eintrag("Ute Maria", "Berg", "", "", "")},
        {"in 2.1 ist das Komma nur ein Zeichen", k("N:Berg;Ute,Maria;;;\r\n", "2.1"),
         eintrag("Ute,Maria", "Berg", "", "", "")},
        {"ein einzelnes CR bleibt im Wert, nur LF beendet die Zeile", k("FN:a\rb\r\n"),
         eintrag("", "a\rb", "", "", "")},
        {"Windows-1252 mit Euro-Zeichen", k("FN;CHARSET=windows-1252:5 \x80 Laden\r\n", "2.1"),
         eintrag("", "5 € Laden", "", "", "")},
        {"quoted-printable als nackter Parameter, Zeilenumbruch =0D=0A",
         k("N;QUOTED-PRINTABLE;CHARSET=UTF-8:Gr=C3=BC=0D=0An;;;;\r\n", "2.1"),
         eintrag("", "Grü\nn", "", "", "")},
        {"Bytemarke, Eigenschaften in gemischter Schreibung",
         "\xEF\xBB\xBF"
         "begin:vCard\nVersion:3.0\nfn:Ute\nend:vcard\n",
         eintrag("", "Ute", "", "", "")},
        {"eine Karte in der Karte (AGENT) zählt nicht mit",
         k("FN:A\r\nAGENT:\r\nBEGIN:VCARD\r\nFN:B\r\nEMAIL:b@x\r\nEND:VCARD\r\nEMAIL:a@x\r\n",
           "2.1"),
         eintrag("", "A", "", "", "a@x")},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        const Gelesen g = vcardLesen(f.karte);
        // Fatal, because the next check indexes the first record. For the card within a card, the
        // count of one also shows that the inner card made no record of its own.
        ASSERT_EQ(g.datensaetze.size(), 1u);
        EXPECT_EQ(g.datensaetze[0].eintrag, f.erwartet);
        EXPECT_TRUE(g.uebersprungen.empty());
    }
}

// Old phones and mail programs write Windows-1252 without saying so: read as that, with a note.
TEST(VCardLesen, OhneZeichensatzUndNichtUtf8WirdWindows1252GelesenUndGesagt) {
    // The literal is broken after \xdf because a hex escape takes in every hex digit that follows,
    // and the "e" of the street would become part of it. The card has five lines, which the
    // expected numbers below rely on.
    const std::string latin1 =
        "BEGIN:VCARD\nVERSION:2.1\nN:M\xfcller;J\xf6rg\n"
        "ADR;HOME:;;Stra\xdf"
        "e 1;K\xf6ln;;50667\nEND:VCARD\n";
    const std::string utf8 = "BEGIN:VCARD\nVERSION:3.0\nN:Berg;Ute\nEND:VCARD\n";
    const Gelesen eine = vcardLesen(utf8 + latin1);
    EXPECT_EQ(eintraege(eine),
              (std::vector<Eintrag>{eintrag("Ute", "Berg", "", "", ""),
                                    eintrag("Jörg", "Müller", "50667 Köln", "Straße 1", "")}));
    EXPECT_EQ(eine.hinweis,
              "Die Karte in Zeile 5 ist nicht in UTF-8 und nennt keinen "
              "Zeichensatz; sie wurde als Windows-1252 gelesen.");
    std::string sieben;
    for (int i = 0; i < 7; ++i)
        sieben += latin1;
    EXPECT_EQ(vcardLesen(sieben).hinweis,
              "Die Karten in Zeile 1, 6, 11, 16, 21 und 2 weitere sind nicht in UTF-8 und nennen "
              "keinen Zeichensatz; sie wurden als Windows-1252 gelesen.");
    EXPECT_EQ(vcardLesen(utf8).hinweis, "");
}

TEST(VCardLesen, KartenDieKeinEintragWerden) {
    const Gelesen g = vcardLesen(
        "BEGIN:VCARD\nVERSION:3.0\nN:;;;;\nFN:\nEND:VCARD\n"
        "BEGIN:VCARD\nVERSION:3.0\nFN:M\xfc\x81ller\nEND:VCARD\n"
        "BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=X-GIBT-ES-NICHT:A\nEND:VCARD\n");
    EXPECT_TRUE(g.datensaetze.empty());
    ASSERT_EQ(g.uebersprungen.size(), 3u);
    EXPECT_EQ(g.uebersprungen[0].zeile, 1);
    // N and FN are both present here but empty, which is reported differently from a card that has
    // neither of them.
    EXPECT_EQ(g.uebersprungen[0].grund, "Karte ohne Inhalt");
    EXPECT_EQ(g.uebersprungen[1].zeile, 6);
    EXPECT_EQ(g.uebersprungen[1].grund,
              "FN in Zeile 8 ist weder UTF-8 noch Windows-1252 und nennt keinen Zeichensatz");
    EXPECT_EQ(g.uebersprungen[2].grund,
              "FN in Zeile 12 ist nicht im Zeichensatz „X-GIBT-ES-NICHT“ lesbar");
}

// A card keeps its lines only where the entry's columns would not give the same card back:
// our own export keeps nothing, whatever order or version; anything more is kept whole.
TEST(VCardLesen, BehaeltZeilenNurWoDieSpaltenWenigerSagen) {
    // These are the lines vcardSchreiben itself writes for such an entry: N, FN, a home address
    // and an internet e-mail, in that order. The cases below add to them or change them.
    const std::string eigen =
        "N:Berg;Ute;;;\r\nFN:Ute Berg\r\nADR;TYPE=home:;;Weg 1;Ort;;12345;\r\n"
        "EMAIL;TYPE=internet:ute@example.org\r\n";
    // N comes to 2+40+2+1+50+3 = 98 octets and FN to 96, both past the 75 at which the writer
    // folds, yet they stand unfolded in this input. That nothing is kept shows that the place of a
    // fold does not count as a difference.
    const std::string lang = "N:" + std::string(40, 'x') + "ü;" + std::string(50, 'y') +
                             ";;;\r\nFN:" + std::string(50, 'y') + " " + std::string(40, 'x') +
                             "ü\r\n";
    struct Fall {
        const char* was;
        std::string zeilen;
        bool behalten;
    };
    // REV may stand first and VERSION may be 4.0 or absent without anything being kept. FN in
    // front of N does count, and so does a lone N, since the export would add FN, or an ADR
    // without TYPE, since the export would write TYPE=home.
    const std::vector<Fall> faelle = {
        {"eigene Karte", "VERSION:3.0\r\n" + eigen + "REV:2026-12-14T11:30:00\r\n", false},
        {"eigene, lange Zeilen gefaltet", "VERSION:3.0\r\n" + lang, false},
        {"ohne REV und UID, Version 4.0", "VERSION:4.0\r\n" + eigen, false},
        {"REV vorn", "REV:2026-12-14T11:30:00\r\n" + eigen, false},
        {"dazu TEL", "VERSION:3.0\r\n" + eigen + "TEL:+49 30 1\r\n", true},
        {"dazu Gruppe", "VERSION:3.0\r\n" + eigen + "item1.X-ABLABEL:Arbeit\r\n", true},
        {"zweite EMAIL", "VERSION:3.0\r\n" + eigen + "EMAIL:zwei@example.org\r\n", true},
        {"FN vor N", "FN:Ute Berg\r\nN:Berg;Ute;;;\r\n", true},
        {"nur N", "N:Berg;Ute;;;\r\n", true},
        {"ADR ohne TYPE", "N:Berg;Ute;;;\r\nFN:Ute Berg\r\nADR:;;Weg 1;Ort;;12345;\r\n", true},
    };
    for (const Fall& f : faelle) {
        // A UID is added to every case, so the cases expected to keep nothing also show that a UID
        // alone is no reason to keep lines.
        const Gelesen g = vcardLesen("BEGIN:VCARD\r\n" + f.zeilen + "UID:u-1\r\nEND:VCARD\r\n");
        ASSERT_EQ(g.datensaetze.size(), 1u) << f.was;
        const std::string& e = g.datensaetze[0].eigenschaften;
        EXPECT_EQ(!e.empty(), f.behalten) << f.was << ": " << e;
        // A Karte receives the UID as an argument of its own and karteSchreiben writes it from
        // there; left among the kept lines it could end up in the card twice.
        if (f.behalten) {
            EXPECT_EQ(e.find("UID"), std::string::npos) << f.was;
        }
    }
}

TEST(VCardLesen, BeschaedigteDatei) {
    struct Fall {
        std::string text;
        int zeile;
        std::string meldung;
    };
    const std::vector<Fall> faelle{
        {"Vorname;Nachname\nUte;Berg\n", 1, "„BEGIN:VCARD“ erwartet"},
        {"BEGIN:VCARD\nFN:A\nEND:VCARD\nFN:B\n", 4, "„BEGIN:VCARD“ erwartet"},
        {"BEGIN:VCARD\nFN:A\nEND:VCARD\n\nBEGIN:VCARD\nFN:B\n", 5, "Karte ohne „END:VCARD“"},
        // A soft line break must not swallow the end of the card.
        {"BEGIN:VCARD\nVERSION:2.1\nFN;ENCODING=QUOTED-PRINTABLE:A=\nEND:VCARD\nEND:VCARD\n", 5,
         "„BEGIN:VCARD“ erwartet"},
    };
    for (const Fall& f : faelle)
        erwarteLeseFehler(vcardLesen, f.text, f.zeile, f.meldung);
    // A file with no cards, or with blank lines alone, is read as zero records. csvLesen differs:
    // it needs a header and throws on empty text.
    EXPECT_TRUE(vcardLesen("").datensaetze.empty());
    EXPECT_TRUE(vcardLesen("\r\n\r\n").datensaetze.empty());
}

// --- vCard out ----------------------------------------------------------------------------------

TEST(VCardSchreiben, KarteMitAdresseUndStempel) {
    // Number 12 has no place in the card and does not show up below. The semicolon, the comma and
    // the line break in the values are there to be escaped.
    const Eintrag e{"12",
                    "Jörg",
                    "Müller; Söhne",
                    "50667 Köln",
                    "Domkloster 4\nHinterhaus",
                    "j,m@example.org",
                    "07.02.2018 14:03:59"};
    // "50667 Köln" is split into the place and postcode parts of ADR, and the stamp is turned from
    // day, month, year into year, month, day. The semicolon in the name is escaped in N and in FN,
    // so that it is not taken for a separator when read back.
    EXPECT_EQ(vcardSchreiben({e}),
              "BEGIN:VCARD\r\n"
              "VERSION:3.0\r\n"
              "N:Müller\\; Söhne;Jörg;;;\r\n"
              "FN:Jörg Müller\\; Söhne\r\n"
              "ADR;TYPE=home:;;Domkloster 4\\nHinterhaus;Köln;;50667;\r\n"
              "EMAIL;TYPE=internet:j\\,m@example.org\r\n"
              "REV:2018-02-07T14:03:59\r\n"
              "END:VCARD\r\n");
}

TEST(VCardSchreiben, OhneAdresseOhneEMailOhneGueltigenStempel) {
    // An empty address or e-mail leaves its line out instead of writing an empty one, and a date
    // that is no stamp drops REV without an error. FN gets no leading space when the first name is
    // missing.
    const Eintrag e{"1", "", "Berg", "", "", "", "gestern"};
    EXPECT_EQ(vcardSchreiben({e}),
              "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Berg;;;;\r\nFN:Berg\r\nEND:VCARD\r\n");
}

TEST(VCardSchreiben, WohnortNurMitFuenfZiffernUndOrtGeteilt) {
    // Cuts the ADR line out of the card up to its line end. That works for values short enough not
    // to be folded; if the card had no ADR line, substr would throw and the test would fail.
    const auto adr = [](const std::string& wohnort) {
        const std::string karte = vcardSchreiben({Eintrag{"1", "", "A", wohnort, "", "", ""}});
        const auto anfang = karte.find("ADR;TYPE=home:");
        return karte.substr(anfang, karte.find("\r\n", anfang) - anfang);
    };
    // The split needs exactly five digits, a space and a place after it. Everything else goes
    // whole into the place part: "1067 Dresden" has too few digits, "0106x" a letter among them,
    // and "01067 " nothing after the space, so its trailing space survives there.
    EXPECT_EQ(adr("01067 Dresden"), "ADR;TYPE=home:;;;Dresden;;01067;");
    EXPECT_EQ(adr("Dresden"), "ADR;TYPE=home:;;;Dresden;;;");
    EXPECT_EQ(adr("1067 Dresden"), "ADR;TYPE=home:;;;1067 Dresden;;;");
    EXPECT_EQ(adr("01067"), "ADR;TYPE=home:;;;01067;;;");
    EXPECT_EQ(adr("01067 "), "ADR;TYPE=home:;;;01067 ;;;");
    EXPECT_EQ(adr("0106x Dresden"), "ADR;TYPE=home:;;;0106x Dresden;;;");
}

TEST(VCardSchreiben, FaltetNach75OktettenOhneZeichenZuTeilen) {
    // 2-, 3- and 4-byte characters at every offset against the fold.
    std::string lang;
    // The three pieces take 2, 4 and 4 octets, so each round adds 10 and the name comes to 200.
    // The odd "x" keeps the characters from lining up with the fold in the same way each time.
    for (int i = 0; i < 60; ++i)
        lang += i % 3 == 0 ? "ä" : i % 3 == 1 ? "€x" : "😀";
    const Eintrag e{"1", "", lang, "", "", "", ""};
    const std::string karte = vcardSchreiben({e});
    std::size_t anfang = 0;
    int folgezeilen = 0;
    // Walks the card as written, line by line and before unfolding. The card ends in a line end,
    // so the start index lands exactly on its size after the last line.
    while (anfang < karte.size()) {
        const std::size_t ende = karte.find("\r\n", anfang);
        ASSERT_NE(ende, std::string::npos);
        const std::string zeile = karte.substr(anfang, ende - anfang);
        // The limit counts octets, not characters. It includes the space that begins a
        // continuation line but not the line end.
        EXPECT_LE(zeile.size(), 75u) << zeile;
        EXPECT_TRUE(gueltigesUtf8(zeile)) << zeile;
        if (zeile.front() == ' ') {
            ++folgezeilen;
            // The octet after the fold's space has to begin a character; a UTF-8 continuation
            // byte, binary 10xxxxxx, would mean the fold had cut one in two.
            EXPECT_NE(static_cast<unsigned char>(zeile[1]) & 0xC0, 0x80);
        }
        anfang = ende + 2;
    }
    // N takes 2+200+4 = 206 octets and FN 203. With 75 in the first line and 74 of content in each
    // later one, both need at least two continuation lines, so four in all. This keeps the loop
    // above from passing on a card that was not folded.
    EXPECT_GE(folgezeilen, 4);
    EXPECT_EQ(vcardLesen(karte).datensaetze.at(0).eintrag.nachname, lang);
}

TEST(VCardSchreiben, RundreiseDerFuenfTexte) {
    // Large enough to be folded over more than a thousand lines, with multi-byte characters at the
    // very end to show that nothing is lost there.
    std::string riesig(100000, 'x');
    riesig += "ä😀";
    const std::vector<Eintrag> vorher{
        {"1", "Zoë 😀", "O'Brien \"der Ältere\"", "01067 Dresden", "Straße 1; Hof\nlinks",
         "a\\b,c@example.org", "01.01.2020 00:00:00"},
        {"2", "", riesig, "Dresden", "  Leerzeichen  ", "", ""},
        {"3", "a;b,c\\d", "", "12345  Doppelt", "", "x@y", ""},
    };
    // Leading, trailing and doubled spaces are part of the values and have to survive, as do an
    // empty first name and an empty last name.
    const Gelesen g = vcardLesen(vcardSchreiben(vorher));
    // Fatal, because the loop indexes both lists. The entries are compared with gleicherInhalt and
    // not as a whole, since a card does not carry the entry's number.
    ASSERT_EQ(g.datensaetze.size(), vorher.size());
    for (std::size_t i = 0; i < vorher.size(); ++i)
        EXPECT_TRUE(g.datensaetze[i].eintrag.gleicherInhalt(vorher[i])) << i;
}

// --- CSV in -------------------------------------------------------------------------------------

TEST(CsvLesen, MailprogrammMitZeilenumbruchImFeld) {
    const Gelesen g = csvLesen(datei("mailprogramm.csv"));
    EXPECT_FALSE(g.eigeneDatei);
    EXPECT_EQ(eintraege(g), (std::vector<Eintrag>{
                                eintrag("Karl", "Berger", "20095 Hamburg",
                                        "Lindenallee 7\nHinterhof, 2. OG", "karl@example.org"),
                                eintrag("", "Vereinsheim", "", "", "verein@example.org"),
                                eintrag("Zoe", "Zähringer", "München", "", "zoe@example.org"),
                            }));
    // The first record spans lines 2 and 3.
    EXPECT_EQ(zeilen(g), (std::vector<int>{2, 4, 6}));
    ASSERT_EQ(g.uebersprungen.size(), 1u);
    // Skipped records are counted by the same lines of the file as those that were read: the line
    // numbers 2, 4 and 6 leave a gap that this one fills.
    EXPECT_EQ(g.uebersprungen[0].zeile, 5);
    EXPECT_EQ(g.uebersprungen[0].grund, "Datensatz ohne Inhalt");
}

TEST(CsvLesen, EigeneAusgabeBehaeltNummernUndStempel) {
    // The entries are built directly, number and stamp included, because those two columns are
    // kept when the file is recognised as our own.
    const Gelesen g = csvLesen(datei("eigene.csv"));
    EXPECT_TRUE(g.eigeneDatei);
    EXPECT_EQ(eintraege(g), (std::vector<Eintrag>{
                                {"3", "Hans", "Schmidt", "01067 Dresden", "Pragerstr. 1; Eingang C",
                                 "hans@example.de", "07.02.2018 14:03:59"},
                                {"7", "Eva \"Evi\"", "Kołodziej", "04109 Leipzig",
                                 "Markt 2\n3. Stock", "", "01.03.2020 08:00:00"},
                            }));
    EXPECT_EQ(zeilen(g), (std::vector<int>{2, 3}));
}

TEST(CsvLesen, TrennerBytemarkeZeilenendenUndFeldzahl) {
    const std::string mailKopf =
        "First Name;Last Name;Primary Email;Home Address;Home City;Home ZipCode\r\n";
    // Semicolons, CRLF, a quoted CR, an empty line, a record with a field too many.
    const Gelesen g = csvLesen(mailKopf +
                               "Ute;Berg;u@x;\"a;b\r\";Ulm;89073\r\n"
                               "\r\n"
                               "Max;Ernst;m@x;;;;zuviel\r\n"
                               "Eva;Lang;e@x;;;;\r\n"
                               "Kurz;Zeile\r\n");
    // Eva's record also has seven fields for six columns, but the surplus one is empty and is
    // accepted; Max's holds text, and dropping that would lose it. A record that is too short,
    // like the last, is filled up with empty values.
    EXPECT_EQ(eintraege(g), (std::vector<Eintrag>{
                                eintrag("Ute", "Berg", "89073 Ulm", "a;b\r", "u@x"),
                                eintrag("Eva", "Lang", "", "", "e@x"),
                                eintrag("Kurz", "Zeile", "", "", ""),
                            }));
    ASSERT_EQ(g.uebersprungen.size(), 1u);
    EXPECT_EQ(g.uebersprungen[0].zeile, 4);
    EXPECT_EQ(g.uebersprungen[0].grund, "Datensatz hat 7 Felder statt 6");

    // Our own with a comma, without BOM; a field count off is skipped.
    const Gelesen e =
        csvLesen("ID,Vorname,Nachname,Wohnort,Strasse,EMail,Datum\n1,a,b,c,d,e,f\n2,a,b\n");
    EXPECT_TRUE(e.eigeneDatei);
    EXPECT_EQ(eintraege(e), (std::vector<Eintrag>{{"1", "a", "b", "c", "d", "e", "f"}}));
    ASSERT_EQ(e.uebersprungen.size(), 1u);
    EXPECT_EQ(e.uebersprungen[0].grund, "Datensatz hat 3 Felder statt 7");
}

TEST(CsvLesen, OhneUtf8WirdWindows1252GelesenUndGesagt) {
    // No character set is named and the bytes are not UTF-8, so the reader falls back and says so
    // in the note, which here speaks of the file and not of single records. The literal is broken
    // after \xdf so that the "e" does not join the escape.
    const Gelesen g = csvLesen(
        "First Name;Last Name;Primary Email;Home Address;Home City;Home ZipCode\r\n"
        "J\xf6rg;M\xfcller;j@x;Stra\xdf"
        "e 1 \x80;K\xf6ln;50667\r\n");
    EXPECT_EQ(eintraege(g),
              (std::vector<Eintrag>{eintrag("Jörg", "Müller", "50667 Köln", "Straße 1 €", "j@x")}));
    EXPECT_EQ(g.hinweis, "Die Datei ist nicht in UTF-8 und wurde als Windows-1252 gelesen.");
    // A header without records is valid input: nothing is thrown, and plain ASCII gives no cause
    // for a note.
    EXPECT_EQ(csvLesen("ID;Vorname;Nachname;Wohnort;Strasse;EMail;Datum\r\n").hinweis, "");
}

// Headers as spreadsheets and mail programs write them: names in German or English, any case and
// order, postcode and place in columns of their own, any of the three separators.
TEST(CsvLesen, KopfzeilenNachNamen) {
    struct Fall {
        std::string text;
        Eintrag erwartet;
        bool eigene;
        std::string hinweis;
    };
    // Postcode and place are joined with a space whatever their order in the header, and either
    // may stand alone: "12345" or "Bonn". Nachname and Name both feed the last name; the first
    // column wins, so X is kept, and Name is listed among the columns not taken over.
    const std::vector<Fall> faelle{
        {"Vorname;Nachname;Straße;PLZ;Ort;E-Mail\nJörg;Müller;Weg 1;01067;Dresden;j@x\n",
         eintrag("Jörg", "Müller", "01067 Dresden", "Weg 1", "j@x"), false, ""},
        {"vorname,nachname,strasse,plz,ort,email\nA,B,S,50667,Köln,a@b\n",
         eintrag("A", "B", "50667 Köln", "S", "a@b"), false, ""},
        {"E-MAIL\tORT\tPOSTLEITZAHL\tSTRASSE\tNAME\na@b\tUlm\t89073\tS 1\tBerg\n",
         eintrag("", "Berg", "89073 Ulm", "S 1", "a@b"), false, ""},
        {"First Name,Last Name,Street,ZIP,City,Email\nAnn,Lee,1 Main St,10001,NYC,a@l\n",
         eintrag("Ann", "Lee", "10001 NYC", "1 Main St", "a@l"), false, ""},
        {"Stadt;Nachname\nBonn;X\n", eintrag("", "X", "Bonn", "", ""), false, ""},
        {"PLZ;Nachname\n12345;X\n", eintrag("", "X", "12345", "", ""), false, ""},
        // Columns it cannot keep are named; a name given twice keeps its first column.
        {"Nachname,Telefon,Firma,Name\nX,0711,ACME,Y\n", eintrag("", "X", "", "", ""), false,
         "Die Spalten „Telefon“, „Firma“, „Name“ wurden nicht übernommen."},
        {"Nachname;Geburtstag\nX;1.1.\n", eintrag("", "X", "", "", ""), false,
         "Die Spalte „Geburtstag“ wurde nicht übernommen."},
        // Our own columns in another order and case: numbers and stamps kept.
        {"datum;email;strasse;wohnort;nachname;vorname;id\nd;e;s;w;n;v;9\n",
         Eintrag{"9", "v", "n", "w", "s", "e", "d"}, true, ""},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.text);
        const Gelesen g = csvLesen(f.text);
        // Comparing against a list of one also checks that the header itself did not become a
        // record.
        EXPECT_EQ(eintraege(g), std::vector<Eintrag>{f.erwartet});
        EXPECT_EQ(g.eigeneDatei, f.eigene);
        EXPECT_EQ(g.hinweis, f.hinweis);
        EXPECT_TRUE(g.uebersprungen.empty());
    }
}

TEST(CsvLesen, FehlerMitZeileUndVerstandenenSpalten) {
    // The message lists the names the reader understands, in this order, so a new column name
    // there has to be added here as well.
    const std::string verstanden =
        "Verstanden werden diese Spalten, in beliebiger Folge und ohne Rücksicht auf Groß- und "
        "Kleinschreibung: ID, Vorname, First Name, Nachname, Last Name, Name, Wohnort, Straße, "
        "Strasse, Street, Home Address, PLZ, Postleitzahl, ZIP, Home ZipCode, Ort, Stadt, City, "
        "Home City, E-Mail, EMail, Email, Primary Email, Datum, UID, Display Name";
    struct Fall {
        std::string text;
        int zeile;
        std::string meldung;
    };
    const std::vector<Fall> faelle{
        {"Given Name,Family Name,E-mail 1 - Value\nA,B,c@d\n", 1,
         "Unbekannte Kopfzeile. " + verstanden},
        // Numbers and stamps alone make no entry.
        {"id;datum;uid\n1;2;3\n", 1, "Unbekannte Kopfzeile. " + verstanden},
        {"", 0, "Die Datei ist leer, es fehlt die Kopfzeile. " + verstanden},
        {"ID;Vorname;Nachname;Wohnort;Strasse;EMail;Datum\n1;a;b;c;d;e;f\n2;\"a\nb;c;d;e;f;g\n", 3,
         "Anführungszeichen wird nicht geschlossen"},
        // Not UTF-8, and 0x81 is no character of Windows-1252 either.
        {"ID;Vorname;Nachname;Wohnort;Strasse;EMail;Datum\n1;a;b;c;d;e;f\n2;M\xfc\x81;b;c;d;e;f\n",
         3, "Text ist kein gültiges UTF-8"},
        // The byte-order mark promises UTF-8: no guessing.
        {"\xEF\xBB\xBFID;Vorname;Nachname;Wohnort;Strasse;EMail;Datum\n2;M\xfcller;b;c;d;e;f\n", 2,
         "Text ist kein gültiges UTF-8"},
    };
    for (const Fall& f : faelle)
        erwarteLeseFehler(csvLesen, f.text, f.zeile, f.meldung);
}

// --- CSV out ------------------------------------------------------------------------------------

TEST(CsvSchreiben, BytemarkeSemikolonUndQuoting) {
    // The values hold what makes quoting necessary: a separator, quotation marks, a leading space
    // and a line break.
    const std::vector<Eintrag> e{
        {"1", "Ute", "Berg", "01067 Dresden", "Weg 1; Hof", "u@x", "07.02.2018 14:03:59"},
        {"2", "Eva \"Evi\"", " Lang", "", "Zeile 1\r\nZeile 2", "", ""},
    };
    // Quotes are set where the value needs them and left off elsewhere, and a quotation mark
    // inside is doubled. The entries bring no UID, so each row ends in a semicolon with an empty
    // last column.
    EXPECT_EQ(csvSchreiben(e),
              "\xEF\xBB\xBFID;Vorname;Nachname;Wohnort;Strasse;EMail;Datum;UID\r\n"
              "1;Ute;Berg;01067 Dresden;\"Weg 1; Hof\";u@x;07.02.2018 14:03:59;\r\n"
              "2;\"Eva \"\"Evi\"\"\";\" Lang\";;\"Zeile 1\r\nZeile 2\";;;\r\n");
    // An empty list still gets its header, without which csvLesen would reject the file.
    EXPECT_EQ(csvSchreiben({}),
              "\xEF\xBB\xBFID;Vorname;Nachname;Wohnort;Strasse;EMail;Datum;UID\r\n");
}

TEST(CsvSchreiben, RundreiseGibtJedenWertGenauZurueck) {
    std::vector<Eintrag> vorher;
    // Each row has to supply seven values in the order of Eintrag's fields, since they are taken
    // over by position.
    for (const auto& z : schwierigeZeilen())
        vorher.push_back(Eintrag{z[0], z[1], z[2], z[3], z[4], z[5], z[6]});
    // Whole entries are compared, number and stamp included, which the vCard round trip cannot do.
    // The order of the rows has to survive too.
    EXPECT_EQ(eintraege(csvLesen(csvSchreiben(vorher))), vorher);
}

// A cell a spreadsheet would evaluate gets an apostrophe in front; our own import takes exactly
// that one away again, also from values that began with apostrophes of their own.
TEST(CsvSchreiben, FormelnWerdenEntschaerftUndKommenGenauZurueck) {
    // A leading apostrophe is itself given another one: "''=1" becomes "'''=1", and taking one
    // away restores it. Without that, the import would strip an apostrophe that belongs to the
    // value. The first character decides, so "a=1" stays as it is. Where quotes are needed as
    // well, the apostrophe goes inside them.
    const struct {
        std::string wert, zelle;
    } faelle[] = {
        {"=1+2", "'=1+2"},
        {"+49 30 1234", "'+49 30 1234"},
        {"-5", "'-5"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"\r=1", "\"'\r=1\""},
        {"'", "''"},
        {"''=1", "'''=1"},
        {"=a;b", "\"'=a;b\""},
        {"a=1", "a=1"},
        {"", ""},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.wert);
        const Eintrag e{"1", f.wert, "N", "", "", "", ""};
        const std::string csv = csvSchreiben({e});
        // The header holds no line break, so the first one found ends it and the entry's row
        // follows.
        const std::string zeile = csv.substr(csv.find("\r\n") + 2);
        // The cell is what stands between the number and the last name "N". Looking for ";N;"
        // instead of the next semicolon keeps a cell such as "'=a;b" in one piece.
        EXPECT_EQ(zeile.substr(0, zeile.find(";N;")), "1;" + f.zelle);
        EXPECT_EQ(eintraege(csvLesen(csv)), std::vector<Eintrag>{e});
    }
}

TEST(Zeichensatz, Utf8Pruefung) {
    // Each also behind ASCII of 7, 8 and 9 bytes, which is checked eight bytes at a time.
    for (const std::string vorn : {"", "1234567", "12345678", "123456789"}) {
        // Behind seven ASCII bytes a two-byte character lies across the edge of the first block of
        // eight; behind eight it begins the second block. The last value has a run of eight ASCII
        // bytes of its own between two longer characters, so the check has to change pace within a
        // text as well.
        for (const char* gut : {"", "abc", "äöü€😀", "\xF4\x8F\xBF\xBF", "ä12345678ö"})
            EXPECT_TRUE(gueltigesUtf8(vorn + gut)) << vorn << gut;
        // Cut sequence, overlong, surrogate, past U+10FFFF, lone continuation byte.
        for (const char* schlecht : {"\xC3", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80",
                                     "\xF4\x90\x80\x80", "a\x80", "12345678\x80" "abcdefgh"})
            EXPECT_FALSE(gueltigesUtf8(vorn + schlecht)) << vorn << schlecht;
    }
}

// A content line of the parsed card, taken apart as whoever edits one property sees it: group,
// name and parameters as written, the value's parts decoded and unescaped.
TEST(Inhaltszeile, TeiltGruppeNameParameterUndWert) {
    struct Fall {
        std::string zeile, gruppe, name;
        std::vector<std::string> teile;
    };
    // An escaped comma or semicolon stays in its part, while a bare semicolon starts a new one, so
    // ADR gives seven parts with the empty ones kept. The colon inside the quoted X-A parameter
    // does not end the head of the line; the value begins after the next one. Names keep their
    // case, as "X-ABLabel" shows.
    const std::vector<Fall> faelle = {
        {"ADR;TYPE=home:;;Weg 1\\, 2;Ort;;12345;DE", "", "ADR",
         {"", "", "Weg 1, 2", "Ort", "", "12345", "DE"}},
        {"item1.TEL;TYPE=\"cell,voice\":+49 170 1", "item1", "TEL", {"+49 170 1"}},
        {"N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=BCrgen", "", "N",
         {"Müller", "Jürgen"}},
        {"NOTE:erste\\nzweite\\; Zeile", "", "NOTE", {"erste\nzweite; Zeile"}},
        {"X-ABLabel;X-A=\"a:b\":Arbeit", "", "X-ABLabel", {"Arbeit"}},
    };
    for (const Fall& f : faelle) {
        const auto z = zeile::zerlegen(f.zeile);
        // Fatal, because a line that cannot be taken apart gives no value to dereference.
        ASSERT_TRUE(z) << f.zeile;
        EXPECT_EQ(z->gruppe, f.gruppe) << f.zeile;
        EXPECT_EQ(z->name, f.name) << f.zeile;
        EXPECT_EQ(wertteile(*z), f.teile) << f.zeile;
    }
    // Parameter names are found regardless of case, and of a quoted list the first value is
    // returned.
    EXPECT_EQ(zeile::parameter(zeile::zerlegen("TEL;TYPE=\"cell,voice\":1")->kopf, "type"),
              "cell");
    // The two steps fail separately: without a colon there is no content line at all, whereas a
    // line with an unknown character set can be taken apart but yields no parts of its value.
    EXPECT_FALSE(zeile::zerlegen("nur Text ohne Doppelpunkt"));
    EXPECT_FALSE(wertteile(*zeile::zerlegen("FN;CHARSET=X-GIBT-ES-NICHT:A")));
}

// An entry's card from its columns and kept lines: the lines that feed the columns are known,
// a column changed since is written anew, everything else as it stands.
TEST(Karte, AusSpaltenUndBehaltenenZeilen) {
    // The names agree with the kept lines below, while the e-mail and the stamp differ from them;
    // those are the two changes the written card has to show.
    Eintrag e;
    e.vorname = "Ute";
    e.nachname = "Berg";
    e.email = "neu@example.org";
    e.datum = "14.12.2026 11:30:00";
    const Karte k(e, "urn:uuid:1",
                  "VERSION:4.0\r\nN:Berg;Ute;;Dr.;\r\nFN:Ute Berg\r\n"
                  "EMAIL;TYPE=work:alt@example.org\r\nEMAIL;PREF=1:ute@example.org\r\n"
                  "item1.TEL:+49 30 1\r\nREV:20200101T000000Z\r\n");
    ASSERT_TRUE(k.wieGelesen());
    // This is the entry as the kept lines give it, not as the columns now stand. PREF=1 wins over
    // the work address in front of it.
    EXPECT_EQ(k.wieGelesen()->email, "ute@example.org");
    // An index into the kept lines, counted from zero: VERSION is 0, N 1, FN 2, the work e-mail 3
    // and the preferred one 4.
    EXPECT_EQ(k.spaltenzeilen().email, 4u);
    EXPECT_EQ(k.rev(), "20200101T000000Z");
    // The work e-mail counts as a further line because it lost the choice and feeds no column.
    // VERSION, N, FN, the chosen EMAIL and REV are not among them.
    const std::vector<std::string_view> weitere = {"EMAIL;TYPE=work:alt@example.org",
                                                   "item1.TEL:+49 30 1"};
    EXPECT_EQ(k.weitere(), weitere);
    // The new e-mail replaces the value of the line that fed the column and leaves its PREF=1 and
    // its place alone. N is untouched, so the "Dr." that no column holds survives. REV is written
    // anew from the entry's stamp, and the UID follows the kept lines.
    EXPECT_EQ(karteSchreiben(k),
              "BEGIN:VCARD\r\nVERSION:4.0\r\nN:Berg;Ute;;Dr.;\r\nFN:Ute Berg\r\n"
              "EMAIL;TYPE=work:alt@example.org\r\nEMAIL;PREF=1:neu@example.org\r\n"
              "item1.TEL:+49 30 1\r\nREV:20261214T113000\r\nUID:urn:uuid:1\r\nEND:VCARD\r\n");
}

// A card's lines are views into its own text: a copy and a move must point into theirs, also
// for a text short enough to move by copying its characters, after the card they came from is
// gone.
TEST(Karte, KopieUndVerschobeneZeigenInIhrenEigenenText) {
    Eintrag e;
    e.nachname = "Berg";
    // The first text has eight characters, which common standard libraries store inside the string
    // object, so a move gives it a new address. The second is too long for that, and its memory
    // usually changes hands instead.
    for (const std::string& zeilen : {std::string("NOTE:x\r\n"),
                                     "N:Berg;;;;\r\nNOTE:" + std::string(60, 'x') + "\r\n"}) {
        SCOPED_TRACE(zeilen);
        // An optional lets the test destroy this card and build another in the same storage while
        // the copy and the moved card live on.
        std::optional<Karte> quelle(std::in_place, e, "u", zeilen);
        // Written down before the copy and the move, since the source may not be relied on for its
        // content afterwards.
        const std::string erwartet = karteSchreiben(*quelle);
        Karte kopie = *quelle;
        Karte verschoben = std::move(*quelle);
        // Another card in the same place: what the old text's memory holds now must not show
        // through.
        std::string anders = zeilen;
        // Swapping x for y keeps the length, so the new card's text is laid out just like the old
        // one. A view still pointing there would read y where x is expected.
        std::replace(anders.begin(), anders.end(), 'x', 'y');
        // emplace destroys the old card before it builds the new one, so from here on the copy and
        // the moved card have nothing but their own text.
        quelle.emplace(e, "u", anders);
        EXPECT_EQ(karteSchreiben(kopie), erwartet);
        EXPECT_EQ(karteSchreiben(verschoben), erwartet);
        // The views are compared by the characters they show, not by address, so the two cards
        // agree although each points into its own text.
        EXPECT_EQ(verschoben.weitere(), kopie.weitere());
    }
}

// A character set name iconv only half knows may give bytes back unchecked: the card is left out
// with its reason, and no text that is not UTF-8 reaches an entry.
TEST(VCardLesen, EinHalbBekannterZeichensatzGibtKeinFalschesUtf8) {
    // The card does name a character set, so there is no fallback to Windows-1252 as for a card
    // that names none.
    const Gelesen g = vcardLesen(std::string("BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=\xff\xff") +
                                 "\x06UTF-8:M\xf6\xa9\xba\xa9ller;Anna\r\nEND:VCARD\r\n");
    EXPECT_TRUE(g.datensaetze.empty());
    ASSERT_EQ(g.uebersprungen.size(), 1u);
    // Just the fixed part of the reason is checked, which leaves open how the unusual bytes of the
    // name are shown in it.
    EXPECT_NE(g.uebersprungen[0].grund.find("ist nicht im Zeichensatz"), std::string::npos)
        << g.uebersprungen[0].grund;
}
