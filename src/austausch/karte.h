#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "eintrag.h"
#include "texthilfen.h"

// A vCard as its content lines, parsed once: what the reader makes, the writer takes, an entry
// keeps beside its columns and a sync compares and merges. No decoding happens here beyond what
// finding the lines that feed the columns needs.
namespace austausch {

// ---- One content line ------------------------------------------------------------------------

// A content line taken apart, as views into the line.
struct Inhaltszeile {
    std::string_view text;    // the whole logical line, unfolded
    std::string_view gruppe;  // "item1" of "item1.EMAIL"; empty when none
    std::string_view name;    // as written, without the group
    std::string_view kopf;    // the parameters, starting with ';', or empty
    std::string_view wert;    // raw: still encoded and escaped

    bool ist(std::string_view n) const { return text::gleichOhneFall(name, n); }
};

namespace zeile {

// The first `zeichen` outside double quotes, or npos.
inline std::size_t ausserhalbAnfuehrung(std::string_view s, char zeichen) {
    bool inAnfuehrung = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '"')
            inAnfuehrung = !inAnfuehrung;
        else if (s[i] == zeichen && !inAnfuehrung)
            return i;
    }
    return std::string_view::npos;
}

// The first ';' outside double quotes, or the end.
inline std::size_t semikolon(std::string_view s) {
    return std::min(ausserhalbAnfuehrung(s, ';'), s.size());
}

// Name, parameters and value; nullopt for a line without a colon (the rest of a 2.1 base64
// block).
inline std::optional<Inhaltszeile> zerlegen(std::string_view text) {
    const std::size_t ende = ausserhalbAnfuehrung(text, ':');
    if (ende == std::string_view::npos)
        return std::nullopt;
    const std::string_view kopf = text.substr(0, ende);
    const std::size_t namensende = semikolon(kopf);
    Inhaltszeile z{text, {}, kopf.substr(0, namensende), kopf.substr(namensende),
                   text.substr(ende + 1)};
    if (const std::size_t punkt = z.name.rfind('.'); punkt != std::string_view::npos) {
        z.gruppe = z.name.substr(0, punkt);
        z.name.remove_prefix(punkt + 1);
    }
    return z;
}

inline std::string_view ohneAnfuehrung(std::string_view w) {
    if (w.size() >= 2 && w.front() == '"' && w.back() == '"')
        return w.substr(1, w.size() - 2);
    return w;
}

// Calls f(name, wert) for every parameter of a head (what follows the name, starting with ';'),
// in order, until f returns true. Bare 2.1 parameters come as TYPE or ENCODING; TYPE=a,b and
// TYPE="a,b" come as one TYPE each. Nothing is copied, so a head of any length costs no memory.
template <typename F>
bool parameterSuchen(std::string_view kopf, F f) {
    using text::gleichOhneFall;
    while (!kopf.empty()) {
        kopf.remove_prefix(1);  // the ';'
        const std::size_t ende = semikolon(kopf);
        const std::string_view t = kopf.substr(0, ende);
        kopf.remove_prefix(ende);
        const std::size_t gleich = t.find('=');
        if (gleich == std::string_view::npos) {
            const bool kodierung = gleichOhneFall(t, "QUOTED-PRINTABLE") ||
                                   gleichOhneFall(t, "BASE64") || gleichOhneFall(t, "8BIT") ||
                                   gleichOhneFall(t, "7BIT");
            if (f(std::string_view(kodierung ? "ENCODING" : "TYPE"), t))
                return true;
            continue;
        }
        const std::string_view name = t.substr(0, gleich);
        const std::string_view wert = ohneAnfuehrung(t.substr(gleich + 1));
        if (!gleichOhneFall(name, "TYPE")) {
            if (f(name, wert))
                return true;
            continue;
        }
        std::size_t anfang = 0;
        while (anfang <= wert.size()) {
            const std::size_t komma = std::min(wert.find(',', anfang), wert.size());
            if (f(name, wert.substr(anfang, komma - anfang)))
                return true;
            anfang = komma + 1;
        }
    }
    return false;
}

// The value of the first parameter of that name, if any.
std::optional<std::string_view> parameter(std::string_view kopf, std::string_view gesucht);
bool hatTyp(std::string_view kopf, std::string_view typ);
bool quotedPrintable(std::string_view kopf);
// Lower is preferred: PREF=1 of 4.0 first; the pref type of 2.1 and 3.0 counts as 1.
int rang(std::string_view kopf);

}  // namespace zeile

// ---- The lines that feed the columns ---------------------------------------------------------

// Which lines of a card the entry's columns are read from: the first N and FN, the first home
// ADR (else the first ADR), the most preferred EMAIL, all outside a card the card carries (a
// 2.1 AGENT). Fed line by line, as the reader and the writer meet them.
struct Spaltenzeilen {
    static constexpr std::size_t Keine = static_cast<std::size_t>(-1);
    std::size_t n = Keine, fn = Keine, adr = Keine, email = Keine;
    bool listen = true;  // VERSION other than 2.1: ',' separates values in N and ADR
    std::string_view version;

    enum class Rolle { Keine, Name, Anzeigename, Anschrift, EMail };
    // Which column line this one is from now on (a later home ADR or more preferred EMAIL
    // takes the place of an earlier one).
    Rolle aufnehmen(std::size_t index, const Inhaltszeile& z);

  private:
    int emailRang_ = 0;
    bool adrHeim_ = false;
};

// The lines of `zeilen` (CRLF after each) taken apart, each marked whether it is inside a card
// the card carries, and which of them feed the columns. The views point into `zeilen`.
void zeilenIndexieren(std::string_view zeilen, std::vector<Inhaltszeile>& index,
                      std::vector<bool>& innen, Spaltenzeilen& spalten);

// ---- A card ------------------------------------------------------------------------------------

class Karte {
  public:
    Karte() = default;
    // An entry and the content lines it keeps (unfolded, CRLF after each, as
    // Kontaktdaten.Eigenschaften holds them). What those lines say in the columns is read from
    // them once, so that a column changed since is known.
    Karte(Eintrag eintrag, std::string uid, std::string zeilen);
    Karte(const Karte& k) { *this = k; }
    Karte(Karte&& k) noexcept { *this = std::move(k); }
    Karte& operator=(const Karte& k);
    Karte& operator=(Karte&& k) noexcept;

    // What the entry's columns say: the card's own values as read, the entry's where it is an
    // entry's card.
    Eintrag eintrag;
    std::string uid;

    // Every content line but BEGIN and END of the card itself and UID, unfolded, CRLF after each.
    const std::string& zeilentext() const { return zeilen_; }
    const std::vector<Inhaltszeile>& zeilen() const { return index_; }
    // For each line, whether it is inside a card the card carries.
    const std::vector<bool>& innenliste() const { return innen_; }
    const Spaltenzeilen& spaltenzeilen() const { return spalten_; }
    // Whether line i is one a column is read from.
    bool spaltenzeile(std::size_t i) const {
        return i == spalten_.n || i == spalten_.fn || i == spalten_.adr || i == spalten_.email;
    }
    // What the lines that feed the columns say; where a column differs, the writer writes that
    // line anew. Nothing readable (another program broke them): nullopt.
    const std::optional<Eintrag>& wieGelesen() const { return wieGelesen_; }
    // REV as the card says it (empty: none).
    std::string_view rev() const;

    // Every line but those that feed a column and UID, REV, VERSION and PRODID, which servers
    // write as they like; sorted, so that the same content in another order is the same. A card
    // the card carries is one of them (its lines joined by CRLF), so that no merge can tear it
    // apart.
    std::vector<std::string_view> weitere() const;
    // The same columns (but number and stamp) and the same further lines.
    bool gleich(const Karte& k) const;
    // The card with `weitere` as its further lines: the ones it has keep their place, new ones
    // follow at the end; the lines that feed the columns and the rest stay.
    Karte mitWeiteren(const std::vector<std::string>& weitere) const;

  private:
    void indexieren();
    bool weitere(std::size_t i) const;
    // Line i, or the card the card carries that starts at i: where the next one starts, and
    // their text.
    std::size_t einheitsEnde(std::size_t i) const;
    std::string_view einheit(std::size_t i, std::size_t ende) const;
    // The views again into zeilen_, which held the text at `alt` before.
    void umsetzen(const char* alt);

    std::string zeilen_;
    std::vector<Inhaltszeile> index_;
    std::vector<bool> innen_;
    Spaltenzeilen spalten_;
    std::optional<Eintrag> wieGelesen_;
};

// Exactly one card, read once; throws LeseFehler when the text is not one card that can become
// an entry (the reason as the import gives it).
Karte karteLesen(std::string_view vcard);
// The card, CRLF, folded at 75 octets, appended to aus: every line as it stands while the
// column it feeds still says what it said, else written anew from the column with the
// parameters and other parts it had; REV from the entry's stamp, the UID last.
void karteSchreiben(std::string& aus, const Karte& karte);
std::string karteSchreiben(const Karte& karte);
// The lines the entry keeps of the card: its own, or none when its columns alone write the
// same card.
std::string eigenschaftenVon(const Karte& karte);

// The parts of the line's value, split at unescaped ';' (N and ADR have several, most
// properties one), decoded (quoted-printable, character set) and unescaped; nullopt when the
// value cannot be read as text.
std::optional<std::vector<std::string>> wertteile(const Inhaltszeile& zeile);

// How often the cards' readers and writers ran, for tests that count the passes over one card.
struct Durchlaeufe {
    std::uint64_t gelesen = 0;      // vCard texts read (a file, a server's card)
    std::uint64_t geschrieben = 0;  // cards written
};
Durchlaeufe& durchlaeufe();

}  // namespace austausch
