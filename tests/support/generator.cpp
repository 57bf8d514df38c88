/*
 * Produces made-up address rows for tests, drawn from fixed lists of names, places, streets and
 * mail domains. Adressgenerator::naechste() builds one row per call and carries the running number
 * from row to row, while the helpers above it spell names for mail addresses and keep dates valid.
 * The rows come out either as a vector from zeilen() or go straight into a database through
 * schreibeDatenbank(); both start a new generator from the given seed. Adding, dropping or moving
 * a draw in naechste() changes the data that a given seed yields.
 */
#include "generator.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace generator {

namespace {

// Common names first: picks lean towards the front, so some surnames occur very often.
constexpr std::string_view Vornamen[] = {
    "Anna",      "Jürgen",      "Sabine",       "Lukas",   "Elif",     "Markus",  "Katharina",
    "Stefan",    "Julia",       "Tobias",       "Claudia", "Jörg",     "Nina",    "Björn",
    "Petra",     "Michael",     "Sören",        "Günter",  "Käthe",    "Bärbel",  "Hannelore",
    "Ursula",    "Maximilian",  "Sophie",       "Marie",   "Leon",     "Paul",    "Emma",
    "Mia",       "Ben",         "Finn",         "Lena",    "Hannah",   "Felix",   "Jonas",
    "Lea",       "Laura",       "Niklas",       "David",   "Sarah",    "Thomas",  "Andreas",
    "Christian", "Monika",      "Renate",       "Helga",   "Wolfgang", "Klaus",   "Dieter",
    "Gisela",    "Hans-Jürgen", "Anne-Kathrin", "Zoë",     "René",     "Doris",   "Uwe",
    "Heike",     "Birgit",      "Frank",        "Ralf",    "Silke",    "Kerstin", "Jens",
    "Dörte",     "Matthias",    "Özlem",        "Ayşe",    "Mehmet",   "Ömer",    "Götz",
};

// The order is a weight: naechste() keeps the smaller of two drawn indices, so moving a name up
// makes it more frequent.
constexpr std::string_view Nachnamen[] = {
    "Müller",
    "Schmidt",
    "Schneider",
    "Fischer",
    "Weber",
    "Meyer",
    "Wagner",
    "Becker",
    "Schulz",
    "Hoffmann",
    "Schäfer",
    "Koch",
    "Bauer",
    "Richter",
    "Klein",
    "Wolf",
    "Schröder",
    "Neumann",
    "Schwarz",
    "Zimmermann",
    "Braun",
    "Krüger",
    "Hofmann",
    "Hartmann",
    "Lange",
    "Schmitt",
    "Werner",
    "Schmitz",
    "Krause",
    "Meier",
    "Lehmann",
    "Schmid",
    "Schulze",
    "Maier",
    "Köhler",
    "Herrmann",
    "König",
    "Walter",
    "Mayer",
    "Huber",
    "Kaiser",
    "Fuchs",
    "Peters",
    "Lang",
    "Scholz",
    "Möller",
    "Weiß",
    "Jung",
    "Hahn",
    "Schubert",
    "Vogel",
    "Friedrich",
    "Keller",
    "Günther",
    "Frank",
    "Berger",
    "Winkler",
    "Roth",
    "Beck",
    "Lorenz",
    "Baumann",
    "Franke",
    "Albrecht",
    "Schuster",
    "Simon",
    "Ludwig",
    "Böhm",
    "Winter",
    "Kraus",
    "Martin",
    "Schumacher",
    "Krämer",
    "Vogt",
    "Stein",
    "Jäger",
    "Otto",
    "Sommer",
    "Groß",
    "Seidel",
    "Heinrich",
    "Brandt",
    "Haas",
    "Schreiber",
    "Graf",
    "Schulte",
    "Dietrich",
    "Ziegler",
    "Kuhn",
    "Kühn",
    "Pohl",
    "Engel",
    "Horn",
    "Busch",
    "Bergmann",
    "Thomas",
    "Voigt",
    "Sauer",
    "Arnold",
    "Wolff",
    "Pfeiffer",
    "Öztürk",
    "Yılmaz",
    "Çelik",
    "Özdemir",
    "Ülker",
    "von Bülow",
    "Meyer-Lüdenscheidt",
    "Fußmann",
    "Straßburger",
    "Äbersold",
};

// Postcodes are plain numbers without their leading zero, since a literal starting with 0 would be
// octal; naechste() pads them back to five digits. The span is inclusive: 72070 with 4 covers
// 72070 to 72074, and a span of 0 leaves a single postcode.
struct Ort {
    int plz;     // lowest postcode
    int spanne;  // further postcodes above it
    std::string_view name;
};
constexpr Ort Orte[] = {
    {50667, 480, "Köln"},
    {10115, 3500, "Berlin"},
    {80331, 1500, "München"},
    {20095, 2000, "Hamburg"},
    {60311, 300, "Frankfurt am Main"},
    {70173, 500, "Stuttgart"},
    {40210, 400, "Düsseldorf"},
    {4103, 250, "Leipzig"},
    {1067, 250, "Dresden"},
    {90402, 400, "Nürnberg"},
    {28195, 500, "Bremen"},
    {30159, 500, "Hannover"},
    {45127, 200, "Essen"},
    {44135, 200, "Dortmund"},
    {53111, 100, "Bonn"},
    {51465, 40, "Bergisch Gladbach"},
    {16321, 0, "Bernau bei Berlin"},
    {50126, 50, "Bergheim"},
    {54470, 0, "Bernkastel-Kues"},
    {97070, 80, "Würzburg"},
    {23552, 60, "Lübeck"},
    {37073, 50, "Göttingen"},
    {48143, 70, "Münster"},
    {49074, 60, "Osnabrück"},
    {66111, 80, "Saarbrücken"},
    {35390, 10, "Gießen"},
    {52428, 0, "Jülich"},
    {88662, 0, "Überlingen"},
    {74613, 0, "Öhringen"},
    {90762, 30, "Fürth"},
    {24103, 50, "Kiel"},
    {18055, 50, "Rostock"},
    {99084, 50, "Erfurt"},
    {6667, 0, "Weißenfels"},
    {21335, 0, "Lüneburg"},
    {83646, 0, "Bad Tölz"},
    {72070, 4, "Tübingen"},
    {45468, 10, "Mülheim an der Ruhr"},
    {2826, 2, "Görlitz"},
};

constexpr std::string_view Strassen[] = {
    "Hauptstraße",
    "Bahnhofstraße",
    "Schulstraße",
    "Gartenstraße",
    "Dorfstraße",
    "Bergstraße",
    "Lindenstraße",
    "Kirchstraße",
    "Waldstraße",
    "Ringstraße",
    "Schillerstraße",
    "Goethestraße",
    "Am Mühlbach",
    "Birkenweg",
    "Jahnstraße",
    "Wiesenweg",
    "Breite Straße",
    "Königsallee",
    "Schloßstraße",
    "Marktplatz",
    "Rosenweg",
    "Mozartstraße",
    "Blumenstraße",
    "Lessingstraße",
    "Heinrich-Heine-Straße",
    "Zur Mühle",
    "Im Winkel",
    "An der Lehmkuhle",
    "Weißdornweg",
    "Große Düwelstraße",
    "Sülzgürtel",
    "Töngesgasse",
    "Mönckebergstraße",
    "Karl-Marx-Straße",
    "Fößestraße",
};

constexpr std::string_view Domains[] = {
    "web.de",    "gmx.de",      "gmx.net",    "t-online.de", "freenet.de",
    "posteo.de", "mailbox.org", "example.de", "beispiel.de", "outlook.de",
};

// Letters that an e-mail address spells differently.
constexpr std::pair<std::string_view, std::string_view> Umschrift[] = {
    {"ä", "ae"}, {"ö", "oe"}, {"ü", "ue"}, {"Ä", "ae"}, {"Ö", "oe"}, {"Ü", "ue"}, {"ß", "ss"},
    {"é", "e"},  {"ë", "e"},  {"ı", "i"},  {"ş", "s"},  {"ç", "c"},  {"Ç", "c"},  {" ", "-"},
};

// Turns a name into lower-case ASCII for a mail address: "von Bülow" becomes "von-buelow" and
// "Yılmaz" becomes "yilmaz". The text is UTF-8, so a listed letter may take several bytes, and the
// position moves on by the full length of the match.
std::string adressteil(std::string_view name) {
    std::string ergebnis;
    for (std::size_t i = 0; i < name.size();) {
        bool ersetzt = false;
        for (const auto& [von, nach] : Umschrift) {
            if (name.substr(i, von.size()) == von) {
                ergebnis += nach;
                i += von.size();
                ersetzt = true;
                break;
            }
        }
        if (ersetzt)
            continue;
        // Reached only when no entry of Umschrift matches here. A byte that is neither an ASCII
        // letter nor a hyphen is dropped, so a letter beyond ASCII that the table lacks vanishes
        // from the address instead of breaking it.
        const char c = name[i++];
        if (c >= 'A' && c <= 'Z')
            ergebnis += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || c == '-')
            ergebnis += c;
    }
    return ergebnis;
}

// N is deduced from the array, so the list's length needs no separate argument; the modulo keeps
// even an index beyond the end inside the list.
template <std::size_t N>
std::string_view eins(const std::string_view (&liste)[N], std::uint64_t index) {
    return liste[index % N];
}

// Expects monat from 1 to 12, as it indexes the table with monat - 1. February has 29 days in 2024
// and 2000, but 28 in 2023 and 2100.
int tageImMonat(int monat, int jahr) {
    constexpr int Tage[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool schalt = (jahr % 4 == 0 && jahr % 100 != 0) || jahr % 400 == 0;
    return monat == 2 && schalt ? 29 : Tage[monat - 1];
}

}  // namespace

// The number is advanced before the row is built, by 1 or now and then by 2, so numbers rise
// strictly, with gaps of at most one, and never repeat within one generator.
Zeile Adressgenerator::naechste() {
    // A few numbers were deleted along the way.
    nummer_ += bis(30) == 0 ? 2 : 1;

    constexpr auto AnzahlNachnamen = std::size(Nachnamen);
    // A single draw, so unlike with surnames and places the position in the list gives no first
    // name an advantage.
    const std::string_view vorname = eins(Vornamen, bis(std::size(Vornamen)));
    // The smaller of two draws favours the front: with N names and even draws, the first has a
    // chance of (2N-1)/N², the last only 1/N².
    const std::string_view nachname =
        Nachnamen[std::min(bis(AnzahlNachnamen), bis(AnzahlNachnamen))];

    const Ort& ort = Orte[std::min(bis(std::size(Orte)), bis(std::size(Orte)))];
    char plz[16];
    // The + 1 makes the top of the span reachable and gives bis() a range of 1 where the span is
    // 0. Leipzig with a draw of 17 is 4103 + 17 = 4120, written "04120".
    std::snprintf(plz, sizeof plz, "%05d",
                  ort.plz + static_cast<int>(bis(static_cast<std::uint64_t>(ort.spanne) + 1)));

    std::string strasse(eins(Strassen, bis(std::size(Strassen))));
    strasse += ' ';
    // House numbers run from 1 to 199; about one in ten gets a letter from a to c, as in "17b".
    strasse += std::to_string(1 + bis(199));
    if (bis(10) == 0)
        strasse += static_cast<char>('a' + bis(3));

    std::string mail;
    const std::string v = adressteil(vorname);
    const std::string n = adressteil(nachname);
    // Out of twenty values, one leaves the address empty, three give "a.mueller", two
    // "mueller.anna42", one "anna_mueller" and the other thirteen "anna.mueller".
    switch (bis(20)) {
        case 0:
            break;  // no address known
        case 1:
        case 2:
        case 3:
            // Cutting off one byte is a whole letter here because adressteil() returns only ASCII;
            // "Özlem" gives "o".
            mail = v.substr(0, 1) + '.' + n;
            break;
        case 4:
        case 5:
            mail = n + '.' + v + std::to_string(bis(100));
            break;
        case 6:
            mail = v + '_' + n;
            break;
        default:
            mail = v + '.' + n;
            break;
    }
    // Without this check a row with no known address would get a bare "@" and domain.
    if (!mail.empty()) {
        mail += '@';
        mail += eins(Domains, bis(std::size(Domains)));
    }

    const int jahr = 2005 + static_cast<int>(bis(20));
    const int monat = 1 + static_cast<int>(bis(12));
    // The day is drawn last because its range depends on month and year; 29.02. can come up only
    // in a leap year between 2005 and 2024.
    const int tag = 1 + static_cast<int>(bis(static_cast<std::uint64_t>(tageImMonat(monat, jahr))));
    char datum[64];
    std::snprintf(datum, sizeof datum, "%02d.%02d.%04d %02d:%02d:%02d", tag, monat, jahr,
                  static_cast<int>(bis(24)), static_cast<int>(bis(60)), static_cast<int>(bis(60)));

    // The order is that of the columns: number, first name, surname, postcode with place, street,
    // mail, date.
    return {std::to_string(nummer_),
            std::string(vorname),
            std::string(nachname),
            std::string(plz) + ' ' + std::string(ort.name),
            std::move(strasse),
            std::move(mail),
            datum};
}

std::vector<Zeile> zeilen(std::size_t anzahl, std::uint64_t saat) {
    Adressgenerator g(saat);
    std::vector<Zeile> ergebnis;
    ergebnis.reserve(anzahl);
    for (std::size_t i = 0; i < anzahl; ++i)
        ergebnis.push_back(g.naechste());
    return ergebnis;
}

void schreibeDatenbank(const std::string& datei, Schema schema, std::size_t anzahl,
                       std::uint64_t saat) {
    Adressgenerator g(saat);
    // Rows are made one at a time as the callback is called, so no vector of them is built here,
    // however large `anzahl` is. The lambda holds g by reference, which is fine as long as it is
    // used only during this call.
    testhilfen::erzeugeDatenbank(datei, schema, anzahl, [&] { return g.naechste(); });
}

}  // namespace generator
