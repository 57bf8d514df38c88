/*
 * Splits a card's unfolded lines into views, picks out the lines that feed the entry's columns,
 * and compares or merges the rest. Karte owns the text; its index and the version view point into
 * that text, so a copy or move must aim them at the new buffer. zeilenIndexieren fills the index
 * and the inside marks in step, one element per line, and passes the lines outside a carried card
 * to Spaltenzeilen. Comparing and merging then work on units: a single line, or a run of carried
 * lines kept whole.
 */
#include "karte.h"

#include <charconv>
#include <set>

#include "vcard.h"

namespace austausch {

using text::gleichOhneFall;

namespace zeile {

std::optional<std::string_view> parameter(std::string_view kopf, std::string_view gesucht) {
    std::optional<std::string_view> gefunden;
    parameterSuchen(kopf, [&](std::string_view name, std::string_view wert) {
        if (!gleichOhneFall(name, gesucht))
            return false;
        gefunden = wert;
        return true;
    });
    return gefunden;
}

bool hatTyp(std::string_view kopf, std::string_view typ) {
    return parameterSuchen(kopf, [&](std::string_view name, std::string_view wert) {
        return gleichOhneFall(name, "TYPE") && gleichOhneFall(wert, typ);
    });
}

// Takes both spellings: parameterSuchen reports a bare 2.1 QUOTED-PRINTABLE under the name
// ENCODING. The first ENCODING decides.
bool quotedPrintable(std::string_view kopf) {
    const auto e = parameter(kopf, "ENCODING");
    return e && (gleichOhneFall(*e, "QUOTED-PRINTABLE") || gleichOhneFall(*e, "Q"));
}

int rang(std::string_view kopf) {
    if (const auto p = parameter(kopf, "PREF")) {
        // from_chars leaves n alone when it finds no number or one too large for int, so PREF=abc
        // ranks 100: behind PREF=1, yet ahead of a line with no preference at 101.
        int n = 100;
        std::from_chars(p->data(), p->data() + p->size(), n);
        return n;
    }
    return hatTyp(kopf, "PREF") ? 1 : 101;
}

}  // namespace zeile

Spaltenzeilen::Rolle Spaltenzeilen::aufnehmen(std::size_t index, const Inhaltszeile& z) {
    if (z.ist("VERSION")) {
        version = text::ohneRand(z.wert);
        listen = version != "2.1";
    } else if (z.ist("N")) {
        if (n == Keine) {
            n = index;
            return Rolle::Name;
        }
    } else if (z.ist("FN")) {
        if (fn == Keine) {
            fn = index;
            return Rolle::Anzeigename;
        }
    } else if (z.ist("ADR")) {
        const bool heim = zeile::hatTyp(z.kopf, "HOME");
        // A home address replaces an earlier one only while no home address is held. With work,
        // home, home at 3, 4 and 5, adr goes 3, then 4, and stays 4.
        if (adr == Keine || (heim && !adrHeim_)) {
            adr = index;
            adrHeim_ = heim;
            return Rolle::Anschrift;
        }
    } else if (z.ist("EMAIL")) {
        const int r = zeile::rang(z.kopf);
        // The strict comparison keeps the earlier line on a tie. Ranks 101, 1, 1 select the second
        // line.
        if (email == Keine || r < emailRang_) {
            email = index;
            emailRang_ = r;
            return Rolle::EMail;
        }
    }
    return Rolle::Keine;
}

Karte::Karte(Eintrag e, std::string u, std::string zeilen)
    : eintrag(std::move(e)), uid(std::move(u)), zeilen_(std::move(zeilen)) {
    // Must run before spaltenwerte, which reads the index and the column lines built here. The
    // entry passed in plays no part in that snapshot, so the two can differ.
    indexieren();
    wieGelesen_ = spaltenwerte(index_, spalten_);
}

Karte& Karte::operator=(const Karte& k) {
    if (this == &k)
        return *this;
    eintrag = k.eintrag;
    uid = k.uid;
    zeilen_ = k.zeilen_;
    index_ = k.index_;
    innen_ = k.innen_;
    spalten_ = k.spalten_;
    wieGelesen_ = k.wieGelesen_;
    // The copied views still point into k's text; k is unchanged, so its buffer address serves as
    // the base for the offsets.
    umsetzen(k.zeilen_.data());
    return *this;
}

Karte& Karte::operator=(Karte&& k) noexcept {
    if (this == &k)
        return *this;
    // Taken before the move, because afterwards k.zeilen_ no longer tells where the views point.
    const char* alt = k.zeilen_.data();
    eintrag = std::move(k.eintrag);
    uid = std::move(k.uid);
    zeilen_ = std::move(k.zeilen_);
    index_ = std::move(k.index_);
    innen_ = std::move(k.innen_);
    spalten_ = k.spalten_;
    wieGelesen_ = std::move(k.wieGelesen_);
    // A short text moves by copying its characters.
    if (zeilen_.data() != alt)
        umsetzen(alt);
    // A moved-from string has unspecified content, so text, index and marks are emptied together
    // and k keeps no views into a buffer it gave away.
    k.zeilen_.clear();
    k.index_.clear();
    k.innen_.clear();
    k.spalten_ = {};
    return *this;
}

void Karte::umsetzen(const char* alt) {
    // Keeps each view's offset: one that began at alt + 10 begins at zeilen_.data() + 10. Views
    // without data, such as the parts of a line without a colon, have no offset and stay as they
    // are.
    auto neu = [&](std::string_view& v) {
        if (v.data())
            v = std::string_view(zeilen_.data() + (v.data() - alt), v.size());
    };
    for (Inhaltszeile& z : index_) {
        neu(z.text);
        neu(z.gruppe);
        neu(z.name);
        neu(z.kopf);
        neu(z.wert);
    }
    neu(spalten_.version);
}

void zeilenIndexieren(std::string_view zeilen, std::vector<Inhaltszeile>& index,
                      std::vector<bool>& innen, Spaltenzeilen& spalten) {
    index.clear();
    innen.clear();
    spalten = {};
    int tiefe = 0;  // a 2.1 AGENT may hold a whole card of its own
    for (std::string_view rest = zeilen; !rest.empty();) {
        // A last line without CRLF runs to the end of the text, and the cut below is capped so
        // that it cannot go past it.
        const std::size_t ende = std::min(rest.find("\r\n"), rest.size());
        const std::string_view text = rest.substr(0, ende);
        rest.remove_prefix(std::min(rest.size(), ende + 2));
        const auto z = zeile::zerlegen(text);
        index.push_back(z ? *z : Inhaltszeile{text, {}, {}, {}, {}});
        // As the reader nests cards: only BEGIN:VCARD and END:VCARD open and close one.
        const bool karte = z && text::gleichOhneFall(text::ohneRand(z->wert), "VCARD");
        // Set before the depth changes at END, so both the BEGIN and the END of a carried card
        // count as inside. An END at depth 0 lowers nothing and stays outside.
        bool drin = tiefe > 0;
        if (karte && z->ist("BEGIN")) {
            ++tiefe;
            drin = true;
        } else if (karte && z->ist("END") && tiefe > 0) {
            --tiefe;
        }
        innen.push_back(drin);
        if (!drin && z)
            spalten.aufnehmen(index.size() - 1, *z);
    }
}

void Karte::indexieren() {
    zeilenIndexieren(zeilen_, index_, innen_, spalten_);
}

std::string_view Karte::rev() const {
    for (std::size_t i = 0; i < index_.size(); ++i)
        if (!innen_[i] && index_[i].ist("REV"))
            return text::ohneRand(index_[i].wert);
    return {};
}

// With inside marks 0,1,1,1,0, the unit starting at 1 ends at 4. Two carried cards in direct
// succession form one unit, as only the marks are looked at.
std::size_t Karte::einheitsEnde(std::size_t i) const {
    std::size_t j = i + 1;
    while (innen_[i] && j < index_.size() && innen_[j])
        ++j;
    return j;
}

// Relies on all line views sharing one buffer: the span covers the CRLFs between the lines but not
// the one after the last. Needs ende > i.
std::string_view Karte::einheit(std::size_t i, std::size_t ende) const {
    const char* anfang = index_[i].text.data();
    const Inhaltszeile& letzte = index_[ende - 1];
    return {anfang, static_cast<std::size_t>(letzte.text.data() + letzte.text.size() - anfang)};
}

bool Karte::weitere(std::size_t i) const {
    const Inhaltszeile& z = index_[i];
    return !spaltenzeile(i) &&
           (innen_[i] || !(z.ist("UID") || z.ist("REV") || z.ist("VERSION") || z.ist("PRODID")));
}

std::vector<std::string_view> Karte::weitere() const {
    std::vector<std::string_view> w;
    for (std::size_t i = 0; i < index_.size();) {
        const std::size_t ende = einheitsEnde(i);
        if (weitere(i))
            w.push_back(einheit(i, ende));
        i = ende;
    }
    std::sort(w.begin(), w.end());
    return w;
}

bool Karte::gleich(const Karte& k) const {
    return eintrag.gleicherInhalt(k.eintrag) && weitere() == k.weitere();
}

Karte Karte::mitWeiteren(const std::vector<std::string>& weitere) const {
    // A multiset, so that repeated lines are matched by count: with NOTE:a twice in the card and
    // once in the request, the first stays and the second goes.
    std::multiset<std::string_view> offen(weitere.begin(), weitere.end());
    std::string zeilen;
    for (std::size_t i = 0; i < index_.size();) {
        const std::size_t ende = einheitsEnde(i);
        const std::string_view e = einheit(i, ende);
        const bool behalten = [&] {
            if (!this->weitere(i))
                return true;
            const auto o = offen.find(e);
            if (o == offen.end())
                return false;
            offen.erase(o);
            return true;
        }();
        if (behalten)
            zeilen.append(e).append("\r\n");
        i = ende;
    }
    // What was not matched is new to the card and follows in sorted order.
    for (const std::string_view z : offen)
        zeilen.append(z).append("\r\n");
    // Building a new Karte indexes the merged text afresh, so no view refers to this card.
    return Karte(eintrag, uid, std::move(zeilen));
}

Durchlaeufe& durchlaeufe() {
    static Durchlaeufe d;
    return d;
}

}  // namespace austausch
