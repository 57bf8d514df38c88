#include "csv.h"

#include <algorithm>
#include <array>
#include <optional>

#include "zeichensatz.h"

namespace austausch {

namespace {

constexpr std::string_view Bom = "\xEF\xBB\xBF";
constexpr std::array<std::string_view, 7> EigeneSpalten{"ID",      "Vorname", "Nachname", "Wohnort",
                                                        "Strasse", "EMail",   "Datum"};
constexpr std::array<std::string_view, 6> MailSpalten{"First Name",   "Last Name", "Primary Email",
                                                      "Home Address", "Home City", "Home ZipCode"};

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

char trennerDerKopfzeile(std::string_view text) {
    const std::string_view kopf = text.substr(0, text.find('\n'));
    const auto semikolons = std::count(kopf.begin(), kopf.end(), ';');
    const auto kommas = std::count(kopf.begin(), kopf.end(), ',');
    return kommas > semikolons ? ',' : ';';
}

std::string ohneRand(std::string_view s) {
    const auto erstes = s.find_first_not_of(" \t");
    if (erstes == std::string_view::npos)
        return {};
    return std::string(s.substr(erstes, s.find_last_not_of(" \t") - erstes + 1));
}

bool gleichOhneFall(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::optional<std::size_t> spalte(const std::vector<std::string>& kopf, std::string_view name) {
    for (std::size_t i = 0; i < kopf.size(); ++i)
        if (gleichOhneFall(ohneRand(kopf[i]), name))
            return i;
    return std::nullopt;
}

std::string verstandeneSpalten() {
    std::string s = "Verstanden werden die eigene Ausgabe (";
    for (std::size_t i = 0; i < EigeneSpalten.size(); ++i)
        s += (i ? ";" : "") + std::string(EigeneSpalten[i]);
    s += ") und das Adressbuch eines Mailprogramms (";
    for (std::size_t i = 0; i < MailSpalten.size(); ++i)
        s += (i ? ", " : "") + std::string(MailSpalten[i]);
    return s + ")";
}

std::string feldzahl(std::size_t ist, std::size_t soll) {
    return "Datensatz hat " + std::to_string(ist) + " Felder statt " + std::to_string(soll);
}

}  // namespace

Gelesen csvLesen(std::string_view inhalt) {
    Sammler s;
    csvLesen(inhalt, s);
    return std::move(s.gelesen);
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

    std::array<std::optional<std::size_t>, 6> mail;
    std::optional<std::size_t> anzeigename;
    const bool eigene =
        kopf.size() == EigeneSpalten.size() &&
        std::equal(kopf.begin(), kopf.end(), EigeneSpalten.begin(),
                   [](const std::string& k, std::string_view s) { return ohneRand(k) == s; });
    if (!eigene) {
        for (std::size_t i = 0; i < MailSpalten.size(); ++i)
            mail[i] = spalte(kopf, MailSpalten[i]);
        if (!std::all_of(mail.begin(), mail.end(), [](const auto& s) { return s.has_value(); }))
            throw LeseFehler(1, "Unbekannte Kopfzeile. " + verstandeneSpalten());
        anzeigename = spalte(kopf, "Display Name");
    }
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
        if (eigene) {
            if (f.size() != EigeneSpalten.size()) {
                leser.uebersprungen({satz->zeile, feldzahl(f.size(), kopf.size())});
                continue;
            }
            // The apostrophe the export puts before formula-like cells.
            for (std::string& feld : f)
                if (feld.starts_with('\''))
                    feld.erase(0, 1);
            leser.datensatz({satz->zeile, Eintrag{std::move(f[0]), std::move(f[1]), std::move(f[2]),
                                                  std::move(f[3]), std::move(f[4]), std::move(f[5]),
                                                  std::move(f[6])}});
            continue;
        }
        // Mail programs end some lines with an empty field more than the header has.
        if (f.size() > kopf.size() &&
            std::any_of(f.begin() + static_cast<std::ptrdiff_t>(kopf.size()), f.end(),
                        [](const std::string& s) { return !s.empty(); })) {
            leser.uebersprungen({satz->zeile, feldzahl(f.size(), kopf.size())});
            continue;
        }
        auto wert = [&](std::optional<std::size_t> i) {
            return i && *i < f.size() ? f[*i] : std::string();
        };
        Eintrag e;
        e.vorname = wert(mail[0]);
        e.nachname = wert(mail[1]);
        if (e.vorname.empty() && e.nachname.empty())
            e.nachname = wert(anzeigename);
        e.email = wert(mail[2]);
        e.strasse = wert(mail[3]);
        const std::string ort = wert(mail[4]);
        const std::string plz = ohneRand(wert(mail[5]));
        e.wohnort = plz.empty() ? ort : ort.empty() ? plz : plz + " " + ort;
        if (e.ohneInhalt())
            leser.uebersprungen({satz->zeile, "Datensatz ohne Inhalt", true});
        else
            leser.datensatz({satz->zeile, std::move(e)});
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
    const bool zitieren = f.find_first_of(";\"\r\n") != std::string_view::npos ||
                          (!f.empty() && (f.front() == ' ' || f.back() == ' '));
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

}  // namespace

void csvKopfSchreiben(std::string& aus) {
    aus += Bom;
    for (std::size_t i = 0; i < EigeneSpalten.size(); ++i) {
        if (i)
            aus += ';';
        aus += EigeneSpalten[i];
    }
    aus += "\r\n";
}

void csvEintragSchreiben(std::string& aus, const Eintrag& e) {
    const std::array<const std::string*, 7> felder{&e.nummer,  &e.vorname, &e.nachname, &e.wohnort,
                                                   &e.strasse, &e.email,   &e.datum};
    for (std::size_t i = 0; i < felder.size(); ++i) {
        if (i)
            aus += ';';
        feldSchreiben(aus, *felder[i]);
    }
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
