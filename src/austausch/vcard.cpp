#include "vcard.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <regex>

#include "zeichensatz.h"

namespace austausch {

namespace {

bool gleichOhneFall(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

std::string gross(std::string_view s) {
    std::string g(s);
    std::transform(g.begin(), g.end(), g.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return g;
}

struct Zeile {
    int nummer;
    std::string text;
};

struct Parameter {
    std::string name;  // upper case; bare 2.1 parameters become TYPE or ENCODING
    std::string wert;
};

struct Eigenschaft {
    int zeile = 0;
    std::string name;  // upper case, without group
    std::vector<Parameter> parameter;
    std::string wert;  // raw, still encoded and escaped

    const std::string* param(std::string_view n) const {
        for (const Parameter& p : parameter)
            if (p.name == n)
                return &p.wert;
        return nullptr;
    }
    bool hatTyp(std::string_view typ) const {
        return std::any_of(parameter.begin(), parameter.end(), [&](const Parameter& p) {
            return p.name == "TYPE" && gleichOhneFall(p.wert, typ);
        });
    }
    bool quotedPrintable() const {
        const std::string* e = param("ENCODING");
        return e && (gleichOhneFall(*e, "QUOTED-PRINTABLE") || gleichOhneFall(*e, "Q"));
    }
    // Lower is preferred: PREF=1 of 4.0 first; the pref type of 2.1 and 3.0 counts as 1.
    int rang() const {
        if (const std::string* p = param("PREF")) {
            int n = 100;
            std::from_chars(p->data(), p->data() + p->size(), n);
            return n;
        }
        return hatTyp("PREF") ? 1 : 101;
    }
};

// The part before the first colon outside double quotes: name and parameters.
std::size_t kopfEnde(std::string_view zeile) {
    bool inAnfuehrung = false;
    for (std::size_t i = 0; i < zeile.size(); ++i) {
        if (zeile[i] == '"')
            inAnfuehrung = !inAnfuehrung;
        else if (zeile[i] == ':' && !inAnfuehrung)
            return i;
    }
    return std::string_view::npos;
}

std::vector<std::string> teileKopf(std::string_view kopf) {
    std::vector<std::string> teile(1);
    bool inAnfuehrung = false;
    for (char c : kopf) {
        if (c == '"')
            inAnfuehrung = !inAnfuehrung;
        if (c == ';' && !inAnfuehrung)
            teile.emplace_back();
        else
            teile.back() += c;
    }
    return teile;
}

std::string ohneAnfuehrung(std::string_view w) {
    if (w.size() >= 2 && w.front() == '"' && w.back() == '"')
        return std::string(w.substr(1, w.size() - 2));
    return std::string(w);
}

std::optional<Eigenschaft> eigenschaft(const Zeile& z) {
    const std::size_t ende = kopfEnde(z.text);
    if (ende == std::string::npos)
        return std::nullopt;
    Eigenschaft e;
    e.zeile = z.nummer;
    e.wert = z.text.substr(ende + 1);
    std::vector<std::string> teile = teileKopf(std::string_view(z.text).substr(0, ende));
    std::string name = teile.front();
    if (const std::size_t punkt = name.rfind('.'); punkt != std::string::npos)
        name.erase(0, punkt + 1);  // item1.EMAIL: the group does not matter here
    e.name = gross(name);
    for (std::size_t i = 1; i < teile.size(); ++i) {
        const std::string& t = teile[i];
        const std::size_t gleich = t.find('=');
        if (gleich == std::string::npos) {
            const std::string g = gross(t);
            const bool kodierung =
                g == "QUOTED-PRINTABLE" || g == "BASE64" || g == "8BIT" || g == "7BIT";
            e.parameter.push_back({kodierung ? "ENCODING" : "TYPE", t});
            continue;
        }
        const std::string pname = gross(t.substr(0, gleich));
        const std::string wert = ohneAnfuehrung(std::string_view(t).substr(gleich + 1));
        if (pname == "TYPE") {
            // TYPE=a,b and TYPE="a,b" both list several types.
            std::size_t anfang = 0;
            while (anfang <= wert.size()) {
                const std::size_t komma = std::min(wert.find(',', anfang), wert.size());
                e.parameter.push_back({pname, wert.substr(anfang, komma - anfang)});
                anfang = komma + 1;
            }
        } else {
            e.parameter.push_back({pname, wert});
        }
    }
    return e;
}

bool istQuotedPrintable(const std::string& zeile) {
    const std::size_t ende = kopfEnde(zeile);
    if (ende == std::string::npos)
        return false;
    Zeile z{0, zeile.substr(0, ende + 1)};
    const auto e = eigenschaft(z);
    return e && e->quotedPrintable();
}

// Physical lines end at LF (CR before it dropped); a lone CR stays inside the value.
std::vector<Zeile> physischeZeilen(std::string_view inhalt) {
    std::vector<Zeile> zeilen;
    int nummer = 1;
    std::size_t anfang = 0;
    while (anfang < inhalt.size()) {
        std::size_t lf = inhalt.find('\n', anfang);
        const bool letzte = lf == std::string_view::npos;
        if (letzte)
            lf = inhalt.size();
        std::string_view t = inhalt.substr(anfang, lf - anfang);
        if (!t.empty() && t.back() == '\r')
            t.remove_suffix(1);
        zeilen.push_back({nummer++, std::string(t)});
        anfang = lf + 1;
    }
    return zeilen;
}

// Joins folded lines (a leading space or tab continues the line before) and the soft line
// breaks of quoted-printable values (a trailing '=').
std::vector<Zeile> logischeZeilen(const std::vector<Zeile>& physisch) {
    std::vector<Zeile> logisch;
    for (std::size_t i = 0; i < physisch.size(); ++i) {
        Zeile z = physisch[i];
        for (;;) {
            const bool weiter = i + 1 < physisch.size();
            if (weiter && !physisch[i + 1].text.empty() &&
                (physisch[i + 1].text[0] == ' ' || physisch[i + 1].text[0] == '\t')) {
                z.text += std::string_view(physisch[++i].text).substr(1);
            } else if (weiter && !z.text.empty() && z.text.back() == '=' &&
                       !gleichOhneFall(physisch[i + 1].text, "END:VCARD") &&
                       istQuotedPrintable(z.text)) {
                z.text.pop_back();
                z.text += physisch[++i].text;
            } else {
                break;
            }
        }
        logisch.push_back(std::move(z));
    }
    return logisch;
}

int hexWert(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string quotedPrintableDekodieren(std::string_view w) {
    std::string aus;
    aus.reserve(w.size());
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (w[i] == '=' && i + 2 < w.size() && hexWert(w[i + 1]) >= 0 && hexWert(w[i + 2]) >= 0) {
            aus += static_cast<char>(hexWert(w[i + 1]) * 16 + hexWert(w[i + 2]));
            i += 2;
        } else {
            aus += w[i];
        }
    }
    return aus;
}

// A card that cannot become an entry; the reason is shown to the user.
struct KartenFehler {
    std::string grund;
};

// The value as UTF-8 text, still escaped.
std::string dekodiert(const Eigenschaft& e) {
    std::string roh = e.quotedPrintable() ? quotedPrintableDekodieren(e.wert) : e.wert;
    std::optional<std::string> text;
    if (const std::string* zs = e.param("CHARSET")) {
        text = nachUtf8(roh, *zs);
        if (!text)
            throw KartenFehler{e.name + " in Zeile " + std::to_string(e.zeile) +
                               " ist nicht im Zeichensatz „" + *zs + "“ lesbar"};
    } else {
        if (!gueltigesUtf8(roh))
            throw KartenFehler{e.name + " in Zeile " + std::to_string(e.zeile) +
                               " ist kein gültiges UTF-8 und nennt keinen Zeichensatz"};
        text = std::move(roh);
    }
    // Line breaks come as CRLF from quoted-printable; the address book keeps LF.
    std::string aus;
    aus.reserve(text->size());
    for (std::size_t i = 0; i < text->size(); ++i)
        if (!((*text)[i] == '\r' && i + 1 < text->size() && (*text)[i + 1] == '\n'))
            aus += (*text)[i];
    return aus;
}

void entschluesselnAnhaengen(std::string& aus, std::string_view w) {
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (w[i] != '\\' || i + 1 == w.size()) {
            aus += w[i];
            continue;
        }
        const char c = w[++i];
        if (c == 'n' || c == 'N')
            aus += '\n';
        else if (c == '\\' || c == ';' || c == ',' || c == ':')
            aus += c;
        else {
            aus += '\\';
            aus += c;
        }
    }
}

std::string entschluesselt(std::string_view w) {
    std::string aus;
    entschluesselnAnhaengen(aus, w);
    return aus;
}

// The components of a structured value (N, ADR), split at unescaped ';'. From 3.0 on an
// unescaped ',' separates several values of one component; they are joined with trenner.
std::vector<std::string> komponenten(std::string_view w, bool listen, std::string_view trenner) {
    std::vector<std::string> teile(1);
    std::size_t anfang = 0;
    auto abschliessen = [&](std::size_t ende) {
        entschluesselnAnhaengen(teile.back(), w.substr(anfang, ende - anfang));
        anfang = ende + 1;
    };
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (w[i] == '\\') {
            ++i;
        } else if (w[i] == ';') {
            abschliessen(i);
            teile.emplace_back();
        } else if (w[i] == ',' && listen) {
            abschliessen(i);
            teile.back() += trenner;
        }
    }
    abschliessen(w.size());
    return teile;
}

std::string teil(const std::vector<std::string>& k, std::size_t i) {
    return i < k.size() ? k[i] : std::string();
}

std::string ohneRand(std::string_view s) {
    const auto erstes = s.find_first_not_of(" \t");
    if (erstes == std::string_view::npos)
        return {};
    return std::string(s.substr(erstes, s.find_last_not_of(" \t") - erstes + 1));
}

struct Karte {
    int zeile = 0;
    std::vector<Eigenschaft> eigenschaften;
};

Eintrag eintragAus(const Karte& karte) {
    bool listen = true;
    const Eigenschaft *n = nullptr, *fn = nullptr, *adr = nullptr, *email = nullptr;
    for (const Eigenschaft& e : karte.eigenschaften) {
        if (e.name == "VERSION")
            listen = ohneRand(e.wert) != "2.1";
        else if (e.name == "N" && !n)
            n = &e;
        else if (e.name == "FN" && !fn)
            fn = &e;
        else if (e.name == "ADR" && (!adr || (e.hatTyp("HOME") && !adr->hatTyp("HOME"))))
            adr = &e;
        else if (e.name == "EMAIL" && (!email || e.rang() < email->rang()))
            email = &e;
    }
    if (!n && !fn)
        throw KartenFehler{"Karte ohne Namen (weder N noch FN)"};

    Eintrag eintrag;
    if (n) {
        const auto k = komponenten(dekodiert(*n), listen, " ");
        eintrag.nachname = teil(k, 0);
        eintrag.vorname = teil(k, 1);
        if (const std::string weitere = teil(k, 2); !weitere.empty())
            eintrag.vorname += (eintrag.vorname.empty() ? "" : " ") + weitere;
    }
    if (fn && eintrag.nachname.empty() && eintrag.vorname.empty())
        eintrag.nachname = entschluesselt(dekodiert(*fn));
    if (adr) {
        const auto k = komponenten(dekodiert(*adr), listen, ", ");
        eintrag.strasse = teil(k, 2);
        const std::string ort = teil(k, 3);
        const std::string plz = ohneRand(teil(k, 5));
        eintrag.wohnort = plz.empty() ? ort : ort.empty() ? plz : plz + " " + ort;
    }
    if (email)
        eintrag.email = entschluesselt(dekodiert(*email));
    return eintrag;
}

}  // namespace

Gelesen vcardLesen(std::string_view inhalt) {
    if (inhalt.substr(0, 3) == "\xEF\xBB\xBF")
        inhalt.remove_prefix(3);
    Gelesen gelesen;
    std::optional<Karte> karte;
    int tiefe = 0;  // a 2.1 AGENT may hold a whole card of its own
    for (const Zeile& z : logischeZeilen(physischeZeilen(inhalt))) {
        if (ohneRand(z.text).empty())
            continue;
        const auto e = eigenschaft(z);
        const bool begin = e && e->name == "BEGIN" && gleichOhneFall(ohneRand(e->wert), "VCARD");
        const bool end = e && e->name == "END" && gleichOhneFall(ohneRand(e->wert), "VCARD");
        if (!karte) {
            if (!begin)
                throw LeseFehler(z.nummer, "„BEGIN:VCARD“ erwartet");
            karte = Karte{z.nummer, {}};
            continue;
        }
        if (begin) {
            ++tiefe;
        } else if (end && tiefe > 0) {
            --tiefe;
        } else if (end) {
            try {
                Eintrag eintrag = eintragAus(*karte);
                if (eintrag.ohneInhalt())
                    gelesen.uebersprungen.push_back({karte->zeile, "Karte ohne Inhalt", true});
                else
                    gelesen.datensaetze.push_back({karte->zeile, std::move(eintrag)});
            } catch (const KartenFehler& f) {
                gelesen.uebersprungen.push_back({karte->zeile, f.grund});
            }
            karte.reset();
        } else if (tiefe == 0 && e) {
            // Lines without a colon are the rest of a 2.1 base64 block, which nothing here uses.
            karte->eigenschaften.push_back(*e);
        }
    }
    if (karte)
        throw LeseFehler(karte->zeile, "Karte ohne „END:VCARD“");
    return gelesen;
}

namespace {

std::string maskiert(std::string_view w) {
    std::string aus;
    aus.reserve(w.size());
    for (std::size_t i = 0; i < w.size(); ++i) {
        const char c = w[i];
        if (c == '\\' || c == ';' || c == ',') {
            aus += '\\';
            aus += c;
        } else if (c == '\r' && i + 1 < w.size() && w[i + 1] == '\n') {
            // CRLF is one line break
        } else if (c == '\n' || c == '\r') {
            aus += "\\n";
        } else {
            aus += c;
        }
    }
    return aus;
}

// Folds after at most 75 octets, never inside a UTF-8 sequence; continuation lines start with a
// space that counts towards their 75.
void zeileSchreiben(std::string& aus, std::string_view zeile) {
    std::size_t grenze = 75;
    while (zeile.size() > grenze) {
        std::size_t schnitt = grenze;
        while (schnitt > 0 && (static_cast<unsigned char>(zeile[schnitt]) & 0xC0) == 0x80)
            --schnitt;
        aus.append(zeile.substr(0, schnitt));
        aus += "\r\n ";
        zeile.remove_prefix(schnitt);
        grenze = 74;
    }
    aus.append(zeile);
    aus += "\r\n";
}

bool fuenfZiffernUndLeerzeichen(std::string_view s) {
    return s.size() > 6 &&
           std::all_of(s.begin(), s.begin() + 5, [](char c) { return c >= '0' && c <= '9'; }) &&
           s[5] == ' ';
}

}  // namespace

std::string vcardSchreiben(const std::vector<Eintrag>& eintraege) {
    static const std::regex stempel(R"((\d\d)\.(\d\d)\.(\d{4}) (\d\d):(\d\d):(\d\d))");
    std::string aus;
    for (const Eintrag& e : eintraege) {
        zeileSchreiben(aus, "BEGIN:VCARD");
        zeileSchreiben(aus, "VERSION:3.0");
        zeileSchreiben(aus, "N:" + maskiert(e.nachname) + ";" + maskiert(e.vorname) + ";;;");
        std::string fn = e.vorname;
        if (!e.vorname.empty() && !e.nachname.empty())
            fn += ' ';
        fn += e.nachname;
        zeileSchreiben(aus, "FN:" + maskiert(fn));
        if (!e.strasse.empty() || !e.wohnort.empty()) {
            // Only "PLZ Ort" with a place after it splits, so that any other text comes back as
            // it was.
            std::string plz, ort = e.wohnort;
            if (fuenfZiffernUndLeerzeichen(e.wohnort)) {
                plz = e.wohnort.substr(0, 5);
                ort = e.wohnort.substr(6);
            }
            zeileSchreiben(aus, "ADR;TYPE=home:;;" + maskiert(e.strasse) + ";" + maskiert(ort) +
                                    ";;" + maskiert(plz) + ";");
        }
        if (!e.email.empty())
            zeileSchreiben(aus, "EMAIL;TYPE=internet:" + maskiert(e.email));
        std::smatch m;
        if (std::regex_match(e.datum, m, stempel))
            zeileSchreiben(aus, "REV:" + m[3].str() + "-" + m[2].str() + "-" + m[1].str() + "T" +
                                    m[4].str() + ":" + m[5].str() + ":" + m[6].str());
        zeileSchreiben(aus, "END:VCARD");
    }
    return aus;
}

}  // namespace austausch
