#include "vcard.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "karte.h"
#include "texthilfen.h"
#include "zeichensatz.h"

namespace austausch {

namespace {

using text::gleichOhneFall;
using text::gross;
using text::ohneRand;

using zeile::hatTyp;
using zeile::parameter;
using zeile::quotedPrintable;
using zeile::semikolon;
using Teile = Inhaltszeile;

using zeile::zerlegen;

// The part before the first colon outside double quotes: name and parameters.
std::size_t kopfEnde(std::string_view z) {
    return zeile::ausserhalbAnfuehrung(z, ':');
}

// A property kept for the entry, copied out of the file.
struct Eigenschaft {
    int zeile = 0;
    std::string name;  // upper case
    std::string kopf;
    std::string wert;

    Eigenschaft(int z, const Teile& t)
        : zeile(z), name(gross(t.name)), kopf(t.kopf), wert(t.wert) {}
};

// The logical lines of a file, one at a time: folded lines (a leading space or tab continues
// the line before) and the soft line breaks of quoted-printable values (a trailing '=') are
// joined. Physical lines end at LF (CR before it dropped); a lone CR stays inside the value.
// A line that continues nowhere is a view into the file; only joined lines are copied, into
// one buffer that is reused.
class Zeilen {
  public:
    explicit Zeilen(std::string_view inhalt) : inhalt_(inhalt) {}

    // The next logical line and the number of its first physical line (counted from 1); false
    // at the end. The text is valid until the next call.
    bool naechste(int& nummer, std::string_view& text) {
        if (pos_ >= inhalt_.size())
            return false;
        nummer = nummer_ + 1;
        text = physisch();
        bool kopiert = false;
        std::optional<bool> qp;  // the head does not change as lines are joined
        auto anhaengen = [&](std::string_view weiter, bool ohneGleich) {
            if (!kopiert) {
                puffer_.assign(text);
                kopiert = true;
            }
            if (ohneGleich)
                puffer_.pop_back();
            puffer_.append(weiter);
            text = puffer_;
        };
        while (pos_ < inhalt_.size()) {
            const char c = inhalt_[pos_];
            if (c == ' ' || c == '\t') {
                anhaengen(physisch().substr(1), false);
                continue;
            }
            if (text.empty() || text.back() != '=')
                break;
            if (!qp) {
                const auto t = zerlegen(text);
                qp = t && quotedPrintable(t->kopf);
            }
            if (!*qp || gleichOhneFall(vorschau(), "END:VCARD"))
                break;
            anhaengen(physisch(), true);
        }
        return true;
    }

  private:
    // The physical line at pos_, without its line end; `ende` is where the next one starts.
    std::string_view vorschau(std::size_t& ende) const {
        std::size_t lf = inhalt_.find('\n', pos_);
        if (lf == std::string_view::npos)
            lf = inhalt_.size();
        ende = std::min(lf + 1, inhalt_.size());
        std::string_view t = inhalt_.substr(pos_, lf - pos_);
        if (!t.empty() && t.back() == '\r')
            t.remove_suffix(1);
        return t;
    }
    std::string_view vorschau() const {
        std::size_t ende = 0;
        return vorschau(ende);
    }
    std::string_view physisch() {
        std::size_t ende = 0;
        const std::string_view t = vorschau(ende);
        pos_ = ende;
        ++nummer_;
        return t;
    }

    std::string_view inhalt_;
    std::size_t pos_ = 0;
    int nummer_ = 0;
    std::string puffer_;
};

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

// A card that cannot become an entry; what() is the reason shown to the user.
class KartenFehler : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The value as UTF-8 text, still escaped: the value itself when it needs no decoding, as most
// do, else its decoded text in `speicher`. Text that is not UTF-8 and names no character set
// is read as Windows-1252, as old phones and mail programs write it; geraten is then set.
std::string_view dekodiert(const Eigenschaft& e, bool& geraten, std::string& speicher) {
    const bool qp = quotedPrintable(e.kopf);
    const auto zs = parameter(e.kopf, "CHARSET");
    const std::string_view wert = e.wert;
    if (!qp && !zs && gueltigesUtf8(wert) && wert.find('\0') == std::string_view::npos &&
        wert.find('\r') == std::string_view::npos)
        return wert;
    std::string roh = qp ? quotedPrintableDekodieren(wert) : e.wert;
    std::optional<std::string> text;
    if (zs) {
        text = nachUtf8(roh, std::string(*zs));
        if (!text)
            throw KartenFehler(e.name + " in Zeile " + std::to_string(e.zeile) +
                               " ist nicht im Zeichensatz „" + std::string(*zs) + "“ lesbar");
    } else {
        if (gueltigesUtf8(roh)) {
            text = std::move(roh);
        } else {
            text = nachUtf8(roh, "WINDOWS-1252");
            if (!text)
                throw KartenFehler(e.name + " in Zeile " + std::to_string(e.zeile) +
                                   " ist weder UTF-8 noch Windows-1252 und nennt keinen "
                                   "Zeichensatz");
            geraten = true;
        }
    }
    // The store would keep it, but every program shows the text only up to it.
    if (text->find('\0') != std::string::npos)
        throw KartenFehler(e.name + " in Zeile " + std::to_string(e.zeile) +
                           " enthält ein Nullzeichen");
    // Line breaks come as CRLF from quoted-printable; the address book keeps LF.
    speicher.clear();
    speicher.reserve(text->size());
    for (std::size_t i = 0; i < text->size(); ++i)
        if (!((*text)[i] == '\r' && i + 1 < text->size() && (*text)[i + 1] == '\n'))
            speicher += (*text)[i];
    return speicher;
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

// The components of a structured value (N, ADR), split at unescaped ';', each into its target
// (none: not used); what follows the last target is not read. From 3.0 on an unescaped ','
// separates several values of one component; they are joined with trenner.
void komponenten(std::string_view w, bool listen, std::string_view trenner,
                 std::initializer_list<std::string*> ziele) {
    auto ziel = ziele.begin();
    std::size_t anfang = 0;
    auto abschliessen = [&](std::size_t ende) {
        if (*ziel)
            entschluesselnAnhaengen(**ziel, w.substr(anfang, ende - anfang));
        anfang = ende + 1;
    };
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (w[i] == '\\') {
            ++i;
        } else if (w[i] == ';') {
            abschliessen(i);
            if (++ziel == ziele.end())
                return;
        } else if (w[i] == ',' && listen) {
            abschliessen(i);
            if (*ziel)
                (*ziel)->append(trenner);
        }
    }
    abschliessen(w.size());
}

struct Lesekarte {
    int zeile = 0;
    std::string uid;
    // Every content line but BEGIN, END and UID, for the entry to keep (behalten).
    std::string zeilen;
    // Only what the entry is made of, copied out of the lines that feed the columns: a card
    // with a million other lines keeps just these.
    std::optional<Eigenschaft> n, fn, adr, email;
    Spaltenzeilen spalten;

    void aufnehmen(int nummer, const Teile& t) {
        using Rolle = Spaltenzeilen::Rolle;
        switch (spalten.aufnehmen(static_cast<std::size_t>(nummer), t)) {
        case Rolle::Name: n.emplace(nummer, t); break;
        case Rolle::Anzeigename: fn.emplace(nummer, t); break;
        case Rolle::Anschrift: adr.emplace(nummer, t); break;
        case Rolle::EMail: email.emplace(nummer, t); break;
        case Rolle::Keine: break;
        }
        spalten.version = {};  // a view into a line that does not last
    }
};

Eintrag eintragAus(const Lesekarte& karte, bool& geraten) {
    if (!karte.n && !karte.fn)
        throw KartenFehler("Karte ohne Namen (weder N noch FN)");

    Eintrag eintrag;
    std::string speicher;
    if (karte.n) {
        std::string weitere;
        komponenten(dekodiert(*karte.n, geraten, speicher), karte.spalten.listen, " ",
                    {&eintrag.nachname, &eintrag.vorname, &weitere});
        if (!weitere.empty())
            eintrag.vorname.append(eintrag.vorname.empty() ? "" : " ").append(weitere);
    }
    if (karte.fn && eintrag.nachname.empty() && eintrag.vorname.empty())
        eintrag.nachname = entschluesselt(dekodiert(*karte.fn, geraten, speicher));
    if (karte.adr) {
        std::string ort, plz;
        komponenten(dekodiert(*karte.adr, geraten, speicher), karte.spalten.listen, ", ",
                    {nullptr, nullptr, &eintrag.strasse, &ort, nullptr, &plz});
        plz = std::string(ohneRand(plz));
        eintrag.wohnort = plz.empty() ? ort : ort.empty() ? plz : plz + " " + ort;
    }
    if (karte.email)
        eintrag.email = entschluesselt(dekodiert(*karte.email, geraten, speicher));
    return eintrag;
}

// A content line kept for the entry, with CRLF after it. Text that is not UTF-8 and names no
// character set is kept as UTF-8, as the entry's own columns are.
void behalten(std::string& zeilen, std::string_view text, const std::optional<Teile>& t) {
    if (!gueltigesUtf8(text) && !(t && parameter(t->kopf, "CHARSET")))
        if (const auto utf8 = nachUtf8(text, "WINDOWS-1252")) {
            zeilen.append(*utf8).append("\r\n");
            return;
        }
    zeilen.append(text).append("\r\n");
}

// One content line, folded at 75 octets, with CRLF.
void zeileSchreiben(std::string& aus, std::string_view zeile);

// Calls f(line, its parts) for each line of kept lines.
template <class F>
void jedeZeile(std::string_view zeilen, F f) {
    for (std::string_view rest = zeilen; !rest.empty();) {
        const std::size_t ende = std::min(rest.find("\r\n"), rest.size());
        const std::string_view z = rest.substr(0, ende);
        rest.remove_prefix(std::min(rest.size(), ende + 2));
        f(z, zerlegen(z));
    }
}

bool istVersion(const std::optional<Teile>& t) {
    return t && gleichOhneFall(t->name, "VERSION");
}

// The lines the entry is to keep: none when its own columns give back the same card.
std::string eigenschaftenFuer(const Eintrag& eintrag, std::string_view uid, std::string zeilen) {
    // A line that the columns cannot have made (another property, one without a colon) is
    // written back as it came, so the card says more than the columns: known without writing
    // the card twice, as most phones' cards are. The version alone is no content worth keeping.
    bool mehr = false, inhalt = false;
    jedeZeile(zeilen, [&](std::string_view, const std::optional<Teile>& t) {
        if (istVersion(t))
            return;
        inhalt = true;
        mehr = mehr || !t ||
               !(gleichOhneFall(t->name, "N") || gleichOhneFall(t->name, "FN") ||
                 gleichOhneFall(t->name, "ADR") || gleichOhneFall(t->name, "EMAIL") ||
                 gleichOhneFall(t->name, "REV"));
    });
    if (mehr)
        return zeilen;
    if (!inhalt) {
        zeilen.clear();
        return zeilen;
    }
    // The stamp is the entry's, never the card's: REV is left out on both sides.
    EintragSicht sicht = eintrag;
    sicht[Spalte::Datum] = {};
    sicht.uid = uid;
    std::string ohne;
    vcardEintragSchreiben(ohne, sicht);
    // Written back, every line but VERSION and REV stands in the card: lines longer than the
    // whole card from the columns say more than it. Known without writing them, which for a
    // card of many megabytes would hold it twice more.
    if (zeilen.size() > ohne.size() + 512)
        return zeilen;
    // The lines exactly as the columns write them, in their order (our own export): written
    // back they give the same card, and nothing needs to be kept.
    std::string wieGeschrieben = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    jedeZeile(zeilen, [&](std::string_view z, const std::optional<Teile>& t) {
        if (!istVersion(t) && !(t && gleichOhneFall(t->name, "REV")))
            zeileSchreiben(wieGeschrieben, z);
    });
    if (std::string_view(ohne).starts_with(wieGeschrieben)) {
        // Only what follows every column's line may be missing: the UID and the end.
        const std::string_view rest = std::string_view(ohne).substr(wieGeschrieben.size());
        if (rest == "END:VCARD\r\n" || rest.starts_with("UID:"))
            zeilen.clear();
    }
    return zeilen;
}

// Reads card by card. With alleZeilen every record keeps all its lines, as a card that is to be
// compared and written back needs them; else only those the entry's columns do not say.
void lesen(std::string_view inhalt, Leser& leser, bool alleZeilen) {
    if (inhalt.substr(0, 3) == "\xEF\xBB\xBF")
        inhalt.remove_prefix(3);
    std::optional<Lesekarte> karte;
    int tiefe = 0;  // a 2.1 AGENT may hold a whole card of its own
    Zeilen zeilen(inhalt);
    std::vector<int> geratenIn;  // the cards read as Windows-1252
    int nummer = 0;
    std::string_view text;
    while (zeilen.naechste(nummer, text)) {
        if (ohneRand(text).empty())
            continue;
        const auto t = zerlegen(text);
        const bool begin = t && gleichOhneFall(t->name, "BEGIN") &&
                           gleichOhneFall(ohneRand(t->wert), "VCARD");
        const bool end =
            t && gleichOhneFall(t->name, "END") && gleichOhneFall(ohneRand(t->wert), "VCARD");
        if (!karte) {
            if (!begin)
                throw LeseFehler(nummer, "„BEGIN:VCARD“ erwartet");
            karte.emplace();
            karte->zeile = nummer;
            continue;
        }
        if (begin) {
            ++tiefe;
            behalten(karte->zeilen, text, t);
        } else if (end && tiefe > 0) {
            --tiefe;
            behalten(karte->zeilen, text, t);
        } else if (end) {
            ++durchlaeufe().gelesen;
            try {
                bool geraten = false;
                Eintrag eintrag = eintragAus(*karte, geraten);
                if (geraten)
                    geratenIn.push_back(karte->zeile);
                if (eintrag.ohneInhalt()) {
                    // Nothing is lost only when the card held nothing else either.
                    const bool leer = eigenschaftenFuer(eintrag, "", karte->zeilen).empty();
                    leser.uebersprungen({karte->zeile, "Karte ohne Inhalt", leer});
                } else {
                    std::string eigenschaften =
                        alleZeilen ? std::move(karte->zeilen)
                                   : eigenschaftenFuer(eintrag, karte->uid,
                                                       std::move(karte->zeilen));
                    leser.datensatz({karte->zeile, std::move(eintrag), std::move(karte->uid),
                                     std::move(eigenschaften)});
                }
            } catch (const KartenFehler& f) {
                leser.uebersprungen({karte->zeile, f.what()});
            }
            karte.reset();
        } else if (tiefe == 0 && t && gleichOhneFall(t->name, "UID")) {
            bool geraten = false;
            std::string speicher;
            try {
                karte->uid = ohneRand(
                    entschluesselt(dekodiert(Eigenschaft(nummer, *t), geraten, speicher)));
            } catch (const KartenFehler&) {
                // An unreadable UID is none; the card is still taken.
            }
        } else {
            if (tiefe == 0 && t)
                karte->aufnehmen(nummer, *t);
            // Also lines without a colon (the rest of a 2.1 base64 block) and those of a card
            // inside the card: written back as they came.
            behalten(karte->zeilen, text, t);
        }
    }
    if (karte)
        throw LeseFehler(karte->zeile, "Karte ohne „END:VCARD“");
    if (!geratenIn.empty()) {
        std::string hinweis =
            geratenIn.size() == 1 ? "Die Karte in Zeile " : "Die Karten in Zeile ";
        for (std::size_t i = 0; i < geratenIn.size() && i < 5; ++i)
            hinweis += (i ? ", " : "") + std::to_string(geratenIn[i]);
        if (geratenIn.size() > 5)
            hinweis += " und " + std::to_string(geratenIn.size() - 5) + " weitere";
        hinweis += geratenIn.size() == 1
                       ? " ist nicht in UTF-8 und nennt keinen Zeichensatz; sie wurde "
                         "als Windows-1252 gelesen."
                       : " sind nicht in UTF-8 und nennen keinen Zeichensatz; sie wurden "
                         "als Windows-1252 gelesen.";
        leser.hinweis(hinweis);
    }
}

}  // namespace

Gelesen vcardLesen(std::string_view inhalt) {
    return gesammelt([&](Leser& leser) { vcardLesen(inhalt, leser); });
}

void vcardLesen(std::string_view inhalt, Leser& leser) {
    lesen(inhalt, leser, false);
}

Karte karteLesen(std::string_view vcard) {
    Gelesen g = gesammelt([&](Leser& leser) { lesen(vcard, leser, true); });
    if (!g.uebersprungen.empty())
        throw LeseFehler(g.uebersprungen.front().zeile, g.uebersprungen.front().grund);
    if (g.datensaetze.size() != 1)
        throw LeseFehler(0, "Erwartet wird genau eine Karte, die Datei hat " +
                                std::to_string(g.datensaetze.size()));
    // What the lines say in the columns is read from the lines as kept, not taken from the
    // record: a line kept as Windows-1252 may say it otherwise than its value was read.
    Datensatz& d = g.datensaetze.front();
    return Karte(std::move(d.eintrag), std::move(d.uid), std::move(d.eigenschaften));
}

std::optional<Eintrag> spaltenwerte(const std::vector<Inhaltszeile>& zeilen,
                                    const Spaltenzeilen& sp) {
    Lesekarte l;
    l.spalten.listen = sp.listen;
    auto nehmen = [&](std::size_t i, std::optional<Eigenschaft>& ziel) {
        if (i != Spaltenzeilen::Keine)
            ziel.emplace(static_cast<int>(i), zeilen[i]);
    };
    nehmen(sp.n, l.n);
    nehmen(sp.fn, l.fn);
    nehmen(sp.adr, l.adr);
    nehmen(sp.email, l.email);
    try {
        bool geraten = false;
        return eintragAus(l, geraten);
    } catch (const KartenFehler&) {
        return std::nullopt;
    }
}

namespace {

void maskiertAnhaengen(std::string& aus, std::string_view w) {
    auto besonders = [](char c) {
        return c == '\\' || c == ';' || c == ',' || c == '\r' || c == '\n';
    };
    for (std::size_t i = 0; i < w.size();) {
        // Most values have nothing to escape: runs between the few special characters go in
        // whole.
        std::size_t ende = i;
        while (ende < w.size() && !besonders(w[ende]))
            ++ende;
        aus.append(w.substr(i, ende - i));
        if (ende == w.size())
            break;
        const char c = w[ende];
        if (c == '\\' || c == ';' || c == ',') {
            aus += '\\';
            aus += c;
        } else if (c == '\r' && ende + 1 < w.size() && w[ende + 1] == '\n') {
            // CRLF is one line break
        } else {
            aus += "\\n";
        }
        i = ende + 1;
    }
}

// Folds after at most 75 octets, never inside a UTF-8 sequence; continuation lines start with a
// space that counts towards their 75. Text that is not UTF-8 (another program may have stored
// any bytes) is cut where the octets run out, since no character boundary is to be found.
void zeileSchreiben(std::string& aus, std::string_view zeile) {
    auto folgebyte = [&](std::size_t i) {
        return (static_cast<unsigned char>(zeile[i]) & 0xC0) == 0x80;
    };
    std::size_t grenze = 75;
    while (zeile.size() > grenze) {
        std::size_t schnitt = grenze;
        // A UTF-8 character has at most three continuation bytes.
        while (schnitt > grenze - 3 && folgebyte(schnitt))
            --schnitt;
        if (folgebyte(schnitt))
            schnitt = grenze;
        aus.append(zeile.substr(0, schnitt));
        aus += "\r\n ";
        zeile.remove_prefix(schnitt);
        grenze = 74;
    }
    aus.append(zeile);
    aus += "\r\n";
}

bool ziffern(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool fuenfZiffernUndLeerzeichen(std::string_view s) {
    return s.size() > 6 && ziffern(s.substr(0, 5)) && s[5] == ' ';
}

// "DD.MM.YYYY hh:mm:ss"
bool istStempel(std::string_view d) {
    return d.size() == 19 && ziffern(d.substr(0, 2)) && d[2] == '.' && ziffern(d.substr(3, 2)) &&
           d[5] == '.' && ziffern(d.substr(6, 4)) && d[10] == ' ' && ziffern(d.substr(11, 2)) &&
           d[13] == ':' && ziffern(d.substr(14, 2)) && d[16] == ':' && ziffern(d.substr(17, 2));
}

}  // namespace

namespace {

// The parts of a structured value, split at unescaped ';', still escaped.
std::vector<std::string_view> rohKomponenten(std::string_view w) {
    std::vector<std::string_view> teile;
    std::size_t anfang = 0;
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (w[i] == '\\')
            ++i;
        else if (w[i] == ';') {
            teile.push_back(w.substr(anfang, i - anfang));
            anfang = i + 1;
        }
    }
    teile.push_back(w.substr(std::min(anfang, w.size())));
    return teile;
}

std::string_view rohTeil(const std::vector<std::string_view>& k, std::size_t i) {
    return i < k.size() ? k[i] : std::string_view();
}

// Group, name and parameters of a kept line that is written anew from the entry: without the
// encoding and character set of the old value, which the new one does not have.
std::string neuerKopf(std::string_view zeile) {
    std::string_view kopf = zeile.substr(0, kopfEnde(zeile));
    const std::size_t namensende = semikolon(kopf);
    std::string aus(kopf.substr(0, namensende));
    kopf.remove_prefix(namensende);
    while (!kopf.empty()) {
        kopf.remove_prefix(1);
        const std::size_t ende = semikolon(kopf);
        const std::string_view p = kopf.substr(0, ende);
        kopf.remove_prefix(ende);
        const std::string_view name = p.substr(0, p.find('='));
        if (gleichOhneFall(name, "ENCODING") || gleichOhneFall(name, "CHARSET") ||
            gleichOhneFall(name, "QUOTED-PRINTABLE") || gleichOhneFall(name, "BASE64") ||
            gleichOhneFall(name, "8BIT") || gleichOhneFall(name, "7BIT"))
            continue;
        aus.append(";").append(p);
    }
    return aus;
}

// The lines a card is made of from the entry's columns; kopf and the parts the columns do not
// hold come from the line kept, where there is one.
struct Schreiber {
    std::string& aus;
    const EintragSicht& e;
    std::string zeile;

    void fertig() {
        zeileSchreiben(aus, zeile);
        zeile.clear();
    }
    void n(std::string_view kopf = "N", std::string_view roh = {}) {
        const auto k = rohKomponenten(roh);
        zeile.append(kopf).append(":");
        maskiertAnhaengen(zeile, e[Spalte::Nachname]);
        zeile += ';';
        maskiertAnhaengen(zeile, e[Spalte::Vorname]);
        zeile.append(";;").append(rohTeil(k, 3)).append(";").append(rohTeil(k, 4));
        fertig();
    }
    void fn(std::string_view kopf = "FN") {
        zeile.append(kopf).append(":");
        maskiertAnhaengen(zeile, e[Spalte::Vorname]);
        if (!e[Spalte::Vorname].empty() && !e[Spalte::Nachname].empty())
            zeile += ' ';
        maskiertAnhaengen(zeile, e[Spalte::Nachname]);
        fertig();
    }
    // False when there is nothing to write.
    bool adr(std::string_view kopf = "ADR;TYPE=home", std::string_view roh = {}) {
        auto k = rohKomponenten(roh);
        // Only "PLZ Ort" with a place after it splits, so that any other text comes back as
        // it was.
        std::string_view plz, ort = e[Spalte::Wohnort];
        if (fuenfZiffernUndLeerzeichen(e[Spalte::Wohnort])) {
            plz = ort.substr(0, 5);
            ort = ort.substr(6);
        }
        k.resize(std::max<std::size_t>(k.size(), 7));
        // An address the entry no longer has goes, unless the line holds more than the columns.
        bool mehr = false;
        for (std::size_t i = 0; i < k.size(); ++i)
            mehr = mehr || (i != 2 && i != 3 && i != 5 && !k[i].empty());
        if (e[Spalte::Strasse].empty() && e[Spalte::Wohnort].empty() && !mehr)
            return false;
        zeile.append(kopf).append(":");
        for (std::size_t i = 0; i < k.size(); ++i) {
            if (i)
                zeile += ';';
            if (i == 2)
                maskiertAnhaengen(zeile, e[Spalte::Strasse]);
            else if (i == 3)
                maskiertAnhaengen(zeile, ort);
            else if (i == 5)
                maskiertAnhaengen(zeile, plz);
            else
                zeile.append(k[i]);
        }
        fertig();
        return true;
    }
    void email(std::string_view kopf = "EMAIL;TYPE=internet") {
        if (e[Spalte::EMail].empty())
            return;
        zeile.append(kopf).append(":");
        maskiertAnhaengen(zeile, e[Spalte::EMail]);
        fertig();
    }
    void rev(bool grundform) {
        if (!istStempel(e[Spalte::Datum]))
            return;
        const std::string_view d = e[Spalte::Datum];
        const char* strich = grundform ? "" : "-";
        const char* doppelpunkt = grundform ? "" : ":";
        zeile += "REV:";
        zeile.append(d.substr(6, 4)).append(strich).append(d.substr(3, 2)).append(strich);
        zeile.append(d.substr(0, 2)).append("T").append(d.substr(11, 2)).append(doppelpunkt);
        zeile.append(d.substr(14, 2)).append(doppelpunkt).append(d.substr(17, 2));
        fertig();
    }
    void uid() {
        if (e.uid.empty())
            return;
        zeile += "UID:";
        maskiertAnhaengen(zeile, e.uid);
        fertig();
    }
};

// The card from the lines kept: each as it came while the column it feeds still says what it
// said (`alt`), else written anew from the column with the parameters and other parts it had.
// REV is always the entry's stamp.
void mitEigenschaftenSchreiben(std::string& aus, const EintragSicht& e,
                               const std::vector<Inhaltszeile>& zeilen,
                               const std::vector<bool>& innen, const Spaltenzeilen& sp,
                               const std::optional<Eintrag>& alt) {
    // Lines another program made unreadable: everything the columns hold is written anew.
    const bool namenGleich = alt && alt->vorname == e[Spalte::Vorname] &&
                             alt->nachname == e[Spalte::Nachname];
    const bool adrGleich =
        alt && alt->strasse == e[Spalte::Strasse] && alt->wohnort == e[Spalte::Wohnort];
    const bool emailGleich = alt && alt->email == e[Spalte::EMail];
    constexpr std::size_t Keine = Spaltenzeilen::Keine;
    const bool grundform = sp.version == "4.0";

    Schreiber s{aus, e, {}};
    aus += "BEGIN:VCARD\r\n";
    if (sp.version.empty())
        aus += "VERSION:3.0\r\n";
    bool revGeschrieben = false;
    for (std::size_t i = 0; i < zeilen.size(); ++i) {
        const Inhaltszeile& z = zeilen[i];
        if (!innen[i] && z.ist("REV")) {
            if (!std::exchange(revGeschrieben, true))
                s.rev(grundform);
            continue;
        }
        if (i == sp.n && !namenGleich) {
            s.n(neuerKopf(z.text), z.wert);
        } else if (i == sp.fn && !namenGleich) {
            if (sp.n == Keine)
                s.n();
            s.fn(neuerKopf(z.text));
        } else if (i == sp.adr && !adrGleich) {
            s.adr(neuerKopf(z.text), z.wert);
        } else if (i == sp.email && !emailGleich) {
            s.email(neuerKopf(z.text));
        } else {
            zeileSchreiben(aus, z.text);
        }
    }
    if (sp.n == Keine && sp.fn == Keine) {
        s.n();
        s.fn();
    }
    if (sp.adr == Keine)
        s.adr();
    if (sp.email == Keine)
        s.email();
    if (!revGeschrieben)
        s.rev(grundform);
    s.uid();
    aus += "END:VCARD\r\n";
}

void ohneEigenschaftenSchreiben(std::string& aus, const EintragSicht& e) {
    Schreiber s{aus, e, {}};
    s.zeile.reserve(128);
    aus += "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    s.n();
    s.fn();
    s.adr();
    s.email();
    s.rev(false);
    s.uid();
    aus += "END:VCARD\r\n";
}

}  // namespace

void vcardEintragSchreiben(std::string& aus, const EintragSicht& e) {
    ++durchlaeufe().geschrieben;
    if (e.eigenschaften.empty()) {
        ohneEigenschaftenSchreiben(aus, e);
        return;
    }
    std::vector<Inhaltszeile> zeilen;
    std::vector<bool> innen;
    Spaltenzeilen sp;
    zeilenIndexieren(e.eigenschaften, zeilen, innen, sp);
    mitEigenschaftenSchreiben(aus, e, zeilen, innen, sp, spaltenwerte(zeilen, sp));
}

std::optional<std::vector<std::string>> wertteile(const Inhaltszeile& zeile) {
    try {
        bool geraten = false;
        std::string speicher;
        const Eigenschaft e(0, zeile);
        const std::string_view wert = dekodiert(e, geraten, speicher);
        std::vector<std::string> teile;
        for (const std::string_view roh : rohKomponenten(wert))
            teile.push_back(entschluesselt(roh));
        return teile;
    } catch (const KartenFehler&) {
        return std::nullopt;
    }
}

void karteSchreiben(std::string& aus, const Karte& karte) {
    ++durchlaeufe().geschrieben;
    EintragSicht e = karte.eintrag;
    e.uid = karte.uid;
    if (karte.zeilen().empty())
        ohneEigenschaftenSchreiben(aus, e);
    else
        mitEigenschaftenSchreiben(aus, e, karte.zeilen(), karte.innenliste(),
                                  karte.spaltenzeilen(), karte.wieGelesen());
}

std::string karteSchreiben(const Karte& karte) {
    std::string aus;
    karteSchreiben(aus, karte);
    return aus;
}

std::string eigenschaftenVon(const Karte& karte) {
    const std::optional<Eintrag>& alt = karte.wieGelesen();
    if (alt && alt->gleicherInhalt(karte.eintrag))
        return eigenschaftenFuer(karte.eintrag, karte.uid, karte.zeilentext());
    // Columns changed since the lines were read: the lines are needed unless the card they
    // write is the one the columns alone write, whatever the stamp.
    Karte ohneStempel = karte;
    ohneStempel.eintrag.datum.clear();
    EintragSicht e = ohneStempel.eintrag;
    e.uid = karte.uid;
    std::string ohne;
    vcardEintragSchreiben(ohne, e);
    return karteSchreiben(ohneStempel) == ohne ? std::string() : karte.zeilentext();
}

std::string vcardSchreiben(const std::vector<Eintrag>& eintraege) {
    std::string aus;
    for (const Eintrag& e : eintraege)
        vcardEintragSchreiben(aus, e);
    return aus;
}

}  // namespace austausch
