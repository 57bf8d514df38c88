#include "csv.h"

#include <algorithm>
#include <array>
#include <optional>

#include "spalten.h"
#include "texthilfen.h"
#include "zeichensatz.h"

namespace austausch {

namespace {

constexpr std::string_view Bom = "\xEF\xBB\xBF";

// What a column of a foreign file can give beyond the address book's own columns. Plz and Ort
// are joined as "PLZ Ort"; Wohnort holds both already.
enum class Zusatz { Uid, Plz, Ort, Anzeige };
constexpr std::size_t ZusatzZahl = static_cast<std::size_t>(Zusatz::Anzeige) + 1;

// A column of the address book, or one of those: where a record's value for it is looked up.
constexpr std::size_t feld(Spalte s) {
    return static_cast<std::size_t>(s);
}
constexpr std::size_t feld(Zusatz z) {
    return SpaltenZahl + static_cast<std::size_t>(z);
}
constexpr std::size_t FeldZahl = SpaltenZahl + ZusatzZahl;

// Header names as spreadsheets and mail programs write them, compared without regard to case;
// our own header's among them, in the order the error message names them all.
struct Kopfname {
    std::string_view name;
    std::size_t feld;
};
constexpr Kopfname eigener(Spalte s) {
    return {spaltenName(s), feld(s)};
}
constexpr Kopfname Kopfnamen[] = {
    eigener(Spalte::ID),
    eigener(Spalte::Vorname),
    {"First Name", feld(Spalte::Vorname)},
    eigener(Spalte::Nachname),
    {"Last Name", feld(Spalte::Nachname)},
    {"Name", feld(Spalte::Nachname)},
    eigener(Spalte::Wohnort),
    {"Straße", feld(Spalte::Strasse)},
    eigener(Spalte::Strasse),
    {"Street", feld(Spalte::Strasse)},
    {"Home Address", feld(Spalte::Strasse)},
    {"PLZ", feld(Zusatz::Plz)},
    {"Postleitzahl", feld(Zusatz::Plz)},
    {"ZIP", feld(Zusatz::Plz)},
    {"Home ZipCode", feld(Zusatz::Plz)},
    {"Ort", feld(Zusatz::Ort)},
    {"Stadt", feld(Zusatz::Ort)},
    {"City", feld(Zusatz::Ort)},
    {"Home City", feld(Zusatz::Ort)},
    {"E-Mail", feld(Spalte::EMail)},
    eigener(Spalte::EMail),
    {"Email", feld(Spalte::EMail)},
    {"Primary Email", feld(Spalte::EMail)},
    eigener(Spalte::Datum),
    {"UID", feld(Zusatz::Uid)},
    {"Display Name", feld(Zusatz::Anzeige)},
};

struct Satz {
    int zeile = 0;
    std::vector<std::string> felder;
    bool leer() const { return felder.size() == 1 && felder[0].empty(); }
};

// RFC 4180 with either separator: quoted fields may hold separators, doubled quotes and line
// breaks. A record ends at LF, a CR right before it dropped.
class Zerleger {
  public:
    Zerleger(std::string_view text, char trenner) : text_(text), trenner_(trenner) {}

    std::optional<Satz> naechster() {
        if (pos_ >= text_.size())
            return std::nullopt;
        Satz satz{zeile_, {std::string()}};
        bool zitiert = false;
        bool warZitiert = false;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            std::string& feld = satz.felder.back();
            if (zitiert) {
                if (c == '"') {
                    if (pos_ < text_.size() && text_[pos_] == '"') {
                        feld += '"';
                        ++pos_;
                    } else {
                        zitiert = false;
                    }
                } else {
                    if (c == '\n')
                        ++zeile_;
                    feld += c;
                }
            } else if (c == '"' && feld.empty() && !warZitiert) {
                zitiert = warZitiert = true;
            } else if (c == trenner_) {
                satz.felder.emplace_back();
                warZitiert = false;
            } else if (c == '\n') {
                ++zeile_;
                // The CR of a CRLF was taken into the field outside quotes.
                if (pos_ >= 2 && text_[pos_ - 2] == '\r')
                    feld.pop_back();
                return satz;
            } else {
                feld += c;
            }
        }
        if (zitiert)
            throw LeseFehler(satz.zeile, "Anführungszeichen wird nicht geschlossen");
        return satz;
    }

  private:
    std::string_view text_;
    char trenner_;
    std::size_t pos_ = 0;
    int zeile_ = 1;
};

// The separator the header line uses most: ';', ',' or tab; ';' when none.
char trennerDerKopfzeile(std::string_view text) {
    const std::string_view kopf = text.substr(0, text.find('\n'));
    char trenner = ';';
    long meiste = 0;
    for (char c : {';', ',', '\t'})
        if (const long n = std::count(kopf.begin(), kopf.end(), c); n > meiste) {
            meiste = n;
            trenner = c;
        }
    return trenner;
}

using text::gleichOhneFall;
using text::ohneRand;

std::optional<std::size_t> feldDerSpalte(std::string_view kopf) {
    const std::string_view name = ohneRand(kopf);
    for (const Kopfname& k : Kopfnamen)
        if (gleichOhneFall(name, k.name))
            return k.feld;
    return std::nullopt;
}

std::string verstandeneSpalten() {
    std::string s =
        "Verstanden werden diese Spalten, in beliebiger Folge und ohne Rücksicht auf "
        "Groß- und Kleinschreibung: ";
    for (std::size_t i = 0; i < std::size(Kopfnamen); ++i)
        s += (i ? ", " : "") + std::string(Kopfnamen[i].name);
    return s;
}

std::string feldzahl(std::size_t ist, std::size_t soll) {
    return "Datensatz hat " + std::to_string(ist) + " Felder statt " + std::to_string(soll);
}

}  // namespace

std::vector<std::vector<std::string_view>> csvKopfnamen() {
    std::vector<std::vector<std::string_view>> jeFeld;
    std::array<std::size_t, FeldZahl> stelle{};  // where a field's list is, plus one
    for (const Kopfname& k : Kopfnamen) {
        if (!stelle[k.feld]) {
            jeFeld.emplace_back();
            stelle[k.feld] = jeFeld.size();
        }
        jeFeld[stelle[k.feld] - 1].push_back(k.name);
    }
    return jeFeld;
}

Gelesen csvLesen(std::string_view inhalt) {
    return gesammelt([&](Leser& leser) { csvLesen(inhalt, leser); });
}

void csvLesen(std::string_view inhalt, Leser& leser) {
    std::string hinweis;
    // Mail programs on Windows and spreadsheets saving "CSV" write the Windows character set.
    // Without a byte-order mark and not UTF-8 as a whole, that is what the file is read as;
    // bytes that set leaves undefined fall through to the check of each record below.
    std::string umgewandelt;
    if (inhalt.substr(0, Bom.size()) == Bom) {
        inhalt.remove_prefix(Bom.size());
    } else if (!gueltigesUtf8(inhalt)) {
        if (auto text = nachUtf8(inhalt, "WINDOWS-1252")) {
            umgewandelt = std::move(*text);
            inhalt = umgewandelt;
            hinweis = "Die Datei ist nicht in UTF-8 und wurde als Windows-1252 gelesen.";
        }
    }
    Zerleger zerleger(inhalt, trennerDerKopfzeile(inhalt));

    auto kopfSatz = zerleger.naechster();
    if (!kopfSatz)
        throw LeseFehler(0, "Die Datei ist leer, es fehlt die Kopfzeile. " + verstandeneSpalten());
    const std::vector<std::string>& kopf = kopfSatz->felder;

    // Where each field comes from; a name twice, or one not known, is left out and named.
    std::array<std::optional<std::size_t>, FeldZahl> spalten;
    // Columns not taken, with whether any record holds a value in them.
    std::vector<std::pair<std::size_t, bool>> nichtUebernommen;
    for (std::size_t i = 0; i < kopf.size(); ++i) {
        const auto feld = feldDerSpalte(kopf[i]);
        auto* ziel = feld ? &spalten[*feld] : nullptr;
        if (ziel && !*ziel)
            *ziel = i;
        else
            nichtUebernommen.emplace_back(i, false);
    }
    auto hat = [&](std::size_t f) { return spalten[f].has_value(); };
    if (!std::any_of(std::begin(Kopfnamen), std::end(Kopfnamen), [&](const Kopfname& k) {
            return k.feld != feld(Spalte::ID) && k.feld != feld(Spalte::Datum) &&
                   k.feld != feld(Zusatz::Uid) && hat(k.feld);
        }))
        throw LeseFehler(1, "Unbekannte Kopfzeile. " + verstandeneSpalten());
    // Our own export, in any column order: numbers and stamps come from the file.
    const bool eigene = std::all_of(std::begin(Spaltentabelle), std::end(Spaltentabelle),
                                    [&](const Spaltenbeschreibung& b) { return hat(*feldDerSpalte(b.name)); });
    leser.kopf(eigene, hinweis);

    while (auto satz = zerleger.naechster()) {
        if (satz->leer())
            continue;
        for (const std::string& f : satz->felder)
            if (!gueltigesUtf8(f))
                throw LeseFehler(satz->zeile, "Text ist kein gültiges UTF-8");
        auto& f = satz->felder;
        // The store would keep it, but every program shows the text only up to it.
        if (std::any_of(f.begin(), f.end(),
                        [](const std::string& s) { return s.find('\0') != std::string::npos; })) {
            leser.uebersprungen({satz->zeile, "Datensatz enthält ein Nullzeichen"});
            continue;
        }
        // Our own file has exactly its columns; mail programs end some lines with an empty
        // field more than the header has, or leave trailing empty ones out.
        const bool zuViele = f.size() > kopf.size() &&
                             std::any_of(f.begin() + static_cast<std::ptrdiff_t>(kopf.size()),
                                         f.end(), [](const std::string& s) { return !s.empty(); });
        if (zuViele || (eigene && f.size() != kopf.size())) {
            leser.uebersprungen({satz->zeile, feldzahl(f.size(), kopf.size())});
            continue;
        }
        for (auto& [i, belegt] : nichtUebernommen)
            belegt = belegt || (i < f.size() && !f[i].empty());
        if (eigene)
            // The apostrophe the export puts before formula-like cells.
            for (std::string& feld : f)
                if (feld.starts_with('\''))
                    feld.erase(0, 1);
        auto wert = [&](std::size_t feld) {
            const auto& i = spalten[feld];
            return i && *i < f.size() ? f[*i] : std::string();
        };
        Eintrag e;
        for (Spalte s : AlleSpalten)
            e[s] = wert(feld(s));
        if (e.vorname.empty() && e.nachname.empty())
            e.nachname = wert(feld(Zusatz::Anzeige));
        if (e.wohnort.empty()) {
            const std::string ort = wert(feld(Zusatz::Ort));
            const std::string plz(ohneRand(wert(feld(Zusatz::Plz))));
            e.wohnort = plz.empty() ? ort : ort.empty() ? plz : plz + " " + ort;
        }
        if (!eigene && e.ohneInhalt())
            leser.uebersprungen({satz->zeile, "Datensatz ohne Inhalt", true});
        else
            leser.datensatz({satz->zeile, std::move(e), std::string(ohneRand(wert(feld(Zusatz::Uid)))), {}});
    }
    // Only a column that held something is a loss worth naming.
    std::string liste;
    std::size_t anzahl = 0;
    for (const auto& [i, belegt] : nichtUebernommen)
        if (belegt) {
            liste += (anzahl++ ? ", " : "") + text::inAnfuehrung(ohneRand(kopf[i]));
        }
    if (anzahl > 0) {
        const std::string satz = (anzahl == 1 ? "Die Spalte " : "Die Spalten ") + sichtbar(liste) +
                                 (anzahl == 1 ? " wurde" : " wurden") + " nicht übernommen.";
        leser.hinweis(satz);
    }
}

namespace {

// A spreadsheet reads a cell that starts with one of these as a formula (tab and CR as well,
// which some programs strip before looking). Such a cell gets an apostrophe in front, as a
// spreadsheet user would type it; so does a cell that starts with an apostrophe itself, so
// that our own import can take exactly one away again.
bool neutralisieren(std::string_view f) {
    return !f.empty() && std::string_view("=+-@\t\r'").find(f.front()) != std::string_view::npos;
}

void feldSchreiben(std::string& aus, std::string_view f) {
    const bool vorsatz = neutralisieren(f);
    // Quoted also with a space at either end, which some spreadsheet programs drop otherwise.
    // A plain loop: find_first_of looks up the set once per character.
    bool zitieren = !f.empty() && (f.front() == ' ' || f.back() == ' ');
    for (std::size_t i = 0; i < f.size() && !zitieren; ++i)
        zitieren = f[i] == ';' || f[i] == '"' || f[i] == '\r' || f[i] == '\n';
    if (!zitieren) {
        if (vorsatz)
            aus += '\'';
        aus += f;
        return;
    }
    aus += '"';
    if (vorsatz)
        aus += '\'';
    for (char c : f) {
        if (c == '"')
            aus += '"';
        aus += c;
    }
    aus += '"';
}

// Our own header: the columns under their table names.
constexpr std::string kopfzeile() {
    return spaltenListe(";", [](const Spaltenbeschreibung& b) { return std::string(b.name); });
}

}  // namespace

void csvKopfSchreiben(std::string& aus) {
    aus += Bom;
    aus += FesterText<&kopfzeile>::text;
    aus += ";UID\r\n";
}

void csvEintragSchreiben(std::string& aus, const EintragSicht& e) {
    for (std::size_t i = 0; i < e.size(); ++i) {
        if (i)
            aus += ';';
        feldSchreiben(aus, e[i]);
    }
    aus += ';';
    feldSchreiben(aus, e.uid);
    aus += "\r\n";
}

std::string csvSchreiben(const std::vector<Eintrag>& eintraege) {
    std::string aus;
    csvKopfSchreiben(aus);
    for (const Eintrag& e : eintraege)
        csvEintragSchreiben(aus, e);
    return aus;
}

}  // namespace austausch
