/*
 * Simulates the address book in plain memory, so that the same actions can be put to it and to the
 * program and the outcomes compared. A handler changes tabelle, then reloads through datenZeigen
 * or suchenMit; both choose and order rows and pass them to laden, which copies them into puffer
 * and liste. zeigen carries one copied row on into felder and gezeigt_. Change and delete compare
 * the table with gezeigt_, so a row altered since it was read is left alone. formCreate comes
 * first, as it sets the highest number given.
 */
#include "modell.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace zuv {

namespace {

using testhilfen::deutscherSchluessel;
using testhilfen::zeichen;

char32_t klein(char32_t c) {
    return testhilfen::gefaltet(c);
}

std::string zweistellig(int n) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", n);
    return b;
}

// The empty string is refused explicitly, because all_of is true for it.
bool ganzzahl(const std::string& s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Remembers just the last %: on a mismatch it swallows one more character and matching resumes
// behind it. Earlier ones need no second try, as a longer run there only leaves less text for the
// rest. With %ab and aab, b fails against the second a, marke moves to 1, and ab then fits.
bool like(std::string_view muster, std::string_view text) {
    const std::u32string p = zeichen(muster), t = zeichen(text);
    std::size_t pi = 0, ti = 0, stern = std::u32string::npos, marke = 0;
    while (ti < t.size()) {
        if (pi < p.size() && p[pi] == U'%') {
            stern = pi++;
            marke = ti;
        } else if (pi < p.size() && (p[pi] == U'_' || klein(p[pi]) == klein(t[ti]))) {
            ++pi;
            ++ti;
        } else if (stern != std::u32string::npos) {
            pi = stern + 1;
            ti = ++marke;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == U'%')
        ++pi;
    return pi == p.size();
}

// von counts characters from 1; a start past the end gives an empty string. For "50667 Köln" and
// von 7, n is 10, a is 6 and e is 10, which are the bytes from 6 up to 11, as ö takes two.
std::string teil(std::string_view text, int von, int laenge) {
    // Back to UTF-8 through byte offsets of the code points.
    std::vector<std::size_t> anfang;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            anfang.push_back(i);
    anfang.push_back(text.size());
    const std::size_t n = anfang.size() - 1;
    const std::size_t a = std::min(n, static_cast<std::size_t>(von - 1));
    const std::size_t e = laenge < 0 ? n : std::min(n, a + static_cast<std::size_t>(laenge));
    return std::string(text.substr(anfang[a], anfang[e] - anfang[a]));
}

Modell::Modell(bool mitSchluessel, const std::vector<Werte>& start)
    : mitSchluessel_(mitSchluessel) {
    std::int64_t rowid = 0;
    for (const Werte& w : start)
        tabelle.push_back({mitSchluessel ? std::stoll(w[Spalte::ID]) : ++rowid, w});
    // hinzufuegen relies on this order: it takes the last row's rowid as the highest.
    std::sort(tabelle.begin(), tabelle.end(),
              [](const Zeile& a, const Zeile& b) { return a.rowid < b.rowid; });
}

std::vector<Werte> Modell::zeilen() const {
    std::vector<Werte> aus;
    for (const Zeile& z : tabelle)
        aus.push_back(z.w);
    return aus;
}

std::string Modell::stempel() const {
    return zweistellig(uhr.tag) + "." + zweistellig(uhr.monat) + "." + std::to_string(uhr.jahr) +
           " " + zweistellig(uhr.stunde) + ":" + zweistellig(uhr.minute) + ":" +
           zweistellig(uhr.sekunde);
}

bool Modell::trifft(const Zeile& z, const std::string& nummer) const {
    return z.w[Spalte::ID] == nummer;
}

// Eighteen digits fit a long long; longer numbers are passed over, as stoll could throw on them.
// The result is 0 when no row counts.
long long Modell::hoechsteZeile() const {
    long long hoechste = 0;
    for (const Zeile& z : tabelle)
        if (ganzzahl(z.w[Spalte::ID]) && z.w[Spalte::ID].size() <= 18)
            hoechste = std::max(hoechste, std::stoll(z.w[Spalte::ID]));
    return hoechste;
}

bool Modell::gezeigt(const std::string& nummer) const {
    return !gezeigt_.empty() && gezeigt_[0] == nummer;
}

// The date is compared too, so a row saved again with the same texts but a new stamp counts as
// changed. gezeigt_ must be filled, which callers ensure by asking gezeigt first.
bool Modell::wieGezeigt(const Zeile& z) const {
    for (std::size_t s = 1; s < 7; ++s)
        if (z.w[s] != gezeigt_[s])
            return false;
    return true;
}

int Modell::zeileMit(const std::string& nummer) const {
    for (std::size_t i = 0; i < puffer.size(); ++i)
        if (puffer[i][Spalte::ID] == nummer)
            return static_cast<int>(i);
    return -1;
}

void Modell::andersAlsGezeigt(const std::string& nummer, const char* folge) {
    nachrichten.push_back("Der Eintrag " + nummer +
                          " wurde inzwischen geändert oder durch einen anderen ersetzt" + folge +
                          "\r\nDie Liste wird neu geladen und zeigt ihn, wie er jetzt ist.");
    // With erst still set, datenZeigen would put the first row into the fields and wipe out the
    // typing.
    erst = false;
    ansichtErneuern();
    // Comes after the reload, since laden resets auswahl. gezeigt_ keeps the old values, so
    // another change is refused again until the entry is shown anew.
    auswahl = zeileMit(nummer);
}

void Modell::ansichtErneuern() {
    if (ansicht_ == Ansicht::Suche) {
        const Suche s = ansichtSuche_;
        const std::string muster = ansichtMuster_;
        suchenMit(s, muster);
        if (s == Suche::Alle)
            anzahl = zeilenzahl;
        return;
    }
    // datenZeigen resets both flags after a load, so they are derived afresh from the remembered
    // view.
    sortNum = ansicht_ == Ansicht::Nummer;
    sortAuf = ansicht_ != Ansicht::Ab;
    datenZeigen();
}

void Modell::gespeichertZeigen(const Werte& w) {
    const int i = zeileMit(w[Spalte::ID]);
    if (i >= 0) {
        auswahl = i;
        zeigen(i);
        return;
    }
    // A search may not match the saved entry, for example after its surname was changed. The
    // fields then show it without a selected line, and gezeigt_ is set so that it can be changed
    // or deleted straight away.
    gezeigt_.clear();
    for (std::size_t s = 0; s < 7; ++s) {
        felder[s] = w[s];
        gezeigt_.push_back(w[s]);
    }
}

void Modell::formCreate() {
    vergeben_ = hoechsteZeile();
    timer();
    sortAuf = false;
    sortNum = true;
    erst = true;
    datenZeigen();
}

void Modell::timer() {
    labelZeit = zweistellig(uhr.stunde) + ":" + zweistellig(uhr.minute);
}

// Copies the rows, so the pointers into tabelle are needed only during the call, and zeigen later
// shows what was read, not what the table holds by then.
void Modell::laden(const std::vector<const Zeile*>& zeilen) {
    zeilenzahl = 0;
    liste.clear();
    auswahl = -1;
    puffer.clear();
    for (const Zeile* z : zeilen) {
        puffer.push_back(z->w);
        liste.push_back(z->w[Spalte::ID] + " " + z->w[Spalte::Nachname] + ", " +
                        z->w[Spalte::Vorname]);
        ++zeilenzahl;
    }
}

void Modell::zeigen(int i) {
    gezeigt_.clear();
    for (std::size_t s = 0; s < 7; ++s) {
        felder[s] = puffer[static_cast<std::size_t>(i)][s];
        gezeigt_.push_back(felder[s]);
    }
}

void Modell::datenZeigen() {
    std::vector<const Zeile*> z;
    for (const Zeile& r : tabelle)
        z.push_back(&r);  // rowid order: the order of the table scan, and of ties
    const auto nachId = [](const Zeile* a, const Zeile* b) {
        return a->w[Spalte::ID] < b->w[Spalte::ID];
    };
    // Without a key the number is text and sorts as text: 10 comes before 9. With one, rowid order
    // is already numeric.
    if (!mitSchluessel_)
        std::stable_sort(z.begin(), z.end(), nachId);
    if (!sortNum) {
        // German dictionary order of surname, then first name; equal names keep the order by
        // number. Z -> A is the exact reverse.
        std::vector<std::pair<std::string, const Zeile*>> namen;
        // The zero byte sorts below all others, so Eck comes before Ecker whatever first names
        // follow.
        for (const Zeile* r : z)
            namen.emplace_back(deutscherSchluessel(r->w[Spalte::Nachname]) + '\0' +
                                   deutscherSchluessel(r->w[Spalte::Vorname]),
                               r);
        std::stable_sort(namen.begin(), namen.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < z.size(); ++i)
            z[i] = namen[sortAuf ? i : z.size() - 1 - i].second;
    }
    ansicht_ = sortNum ? Ansicht::Nummer : sortAuf ? Ansicht::Auf : Ansicht::Ab;
    laden(z);
    anzahl = zeilenzahl;
    // Back to A to Z by name, which the next call gets unless its caller sets the flags.
    sortAuf = true;
    sortNum = false;
    // On an empty list erst stays set, so the next load here that finds rows shows the first.
    if (erst && !liste.empty()) {
        auswahl = 0;
        erst = false;
        zeigen(0);
    }
}

void Modell::klicken(int i) {
    hinzu = false;
    auswahl = i;
    if (i >= 0)
        zeigen(i);
}

void Modell::vor() {
    const int n = static_cast<int>(liste.size());
    // n is signed, so an empty list gives -1 and returns; with no selection the step leads from -1
    // to row 0.
    if (auswahl >= n - 1)
        return;
    ++auswahl;
    zeigen(auswahl);
}

void Modell::zurueck() {
    if (auswahl <= 0)
        return;
    --auswahl;
    zeigen(auswahl);
}

void Modell::za() {
    sortAuf = false;
    erst = true;
    datenZeigen();
}

void Modell::az() {
    sortAuf = true;
    erst = true;
    datenZeigen();
}

void Modell::nummer() {
    sortNum = true;
    erst = true;
    datenZeigen();
}

void Modell::neu() {
    // One more than the highest number ever given or in a row (digits alone, at most 18).
    hinzu = true;
    for (std::size_t s = 0; s < 7; ++s)
        felder[s].clear();
    gezeigt_.clear();
    // Rows 1 to 3 give 4, also after 3 was deleted. vergeben_ is raised only when the entry is
    // added, so asking twice proposes the same number.
    felder[0] = std::to_string(std::max(vergeben_, hoechsteZeile()) + 1);
}

void Modell::hinzufuegen() {
    // The number shown while no entry was ever given it; otherwise, and for a number that is
    // none (the fields emptied by a change), the next free one.
    const std::string vorschlag = felder[0];
    // Digits and length are checked before stoll, which throws on other text or overflow. With
    // vergeben_ at 5, a proposed 4 becomes 6.
    const bool frei =
        ganzzahl(vorschlag) && vorschlag.size() <= 18 && std::stoll(vorschlag) > vergeben_;
    std::string nummer = frei ? vorschlag : std::to_string(vergeben_ + 1);
    std::int64_t rowid = 1;
    if (mitSchluessel_) {
        // The integer key drops leading zeros: 007 is stored as 7, while the table without a key
        // keeps the text.
        rowid = std::stoll(nummer);
        nummer = std::to_string(rowid);
    } else if (!tabelle.empty()) {
        rowid = tabelle.back().rowid + 1;
    }
    vergeben_ = std::max(vergeben_, std::stoll(nummer));
    Werte w{nummer, felder[1], felder[2], felder[3], felder[4], felder[5], stempel()};
    tabelle.push_back({rowid, w});
    std::sort(tabelle.begin(), tabelle.end(),
              [](const Zeile& a, const Zeile& b) { return a.rowid < b.rowid; });
    for (std::size_t s = 0; s < 6; ++s)
        felder[s].clear();
    gezeigt_.clear();
    ansichtErneuern();
    gespeichertZeigen(w);
    hinzu = false;
}

void Modell::aendern() {
    const std::string nummer = felder[0];
    const bool gez = gezeigt(nummer);
    bool getroffen = false;
    const Werte neu{nummer, felder[1], felder[2], felder[3], felder[4], felder[5], stempel()};
    // The row is compared with gezeigt_, not with the fields, which hold the typing. Should
    // several rows match, each is changed.
    for (Zeile& z : tabelle)
        if (gez && trifft(z, nummer) && wieGezeigt(z)) {
            for (std::size_t s = 1; s < 6; ++s)
                z.w[s] = felder[s];
            z.w[Spalte::Datum] = stempel();
            getroffen = true;
        }
    // A number that names no row any more, or a row no longer as shown: the fields keep what
    // was typed.
    if (!getroffen && (gez || !nummer.empty())) {
        if (std::none_of(tabelle.begin(), tabelle.end(),
                         [&](const Zeile& z) { return trifft(z, nummer); }))
            fehler.push_back("Der Eintrag " + nummer + " existiert nicht mehr");
        else
            andersAlsGezeigt(
                nummer, "; Ihre Änderung ist nicht gespeichert und steht noch in den Feldern.");
        return;
    }
    gezeigt_.clear();
    for (std::size_t s = 0; s < 7; ++s)
        felder[s].clear();
    if (!getroffen) {
        // Reached only with an empty number and no entry shown: nothing is saved, and the first
        // row by name fills the fields.
        erst = true;
        datenZeigen();
        return;
    }
    ansichtErneuern();
    gespeichertZeigen(neu);
}

void Modell::loeschen(bool ja) {
    fragen.push_back("Datensatz " + felder[0] + " (" + felder[2] + ") löschen?");
    if (!ja)
        return;
    const std::string nummer = felder[0];
    const bool gez = gezeigt(nummer);
    const bool getroffen = gez && std::erase_if(tabelle, [&](const Zeile& z) {
                                      return trifft(z, nummer) && wieGezeigt(z);
                                  }) > 0;
    // A number already gone is no error here; the list is just reloaded. Refusal needs a row that
    // still carries the number.
    if (!getroffen && (gez || !nummer.empty()) &&
        std::any_of(tabelle.begin(), tabelle.end(),
                    [&](const Zeile& z) { return trifft(z, nummer); })) {
        andersAlsGezeigt(nummer, " und ist nicht gelöscht.");
        // Unlike a refused change, this replaces the typing with the row as it is now, so a second
        // delete can go through. If a search no longer matches the row, auswahl is -1 and the
        // fields stay.
        if (auswahl >= 0)
            zeigen(auswahl);
        return;
    }
    ansichtErneuern();
}

void Modell::suchen(Suche s) {
    std::string muster = felder[7];
    // Translated before it is stored, so a later reload repeats the search with the same pattern.
    std::replace(muster.begin(), muster.end(), '*', '%');
    suchenMit(s, muster);
    if (zeilenzahl > 0) {
        auswahl = 0;
        zeigen(0);
    } else if (!gezeigt_.empty()) {
        // The entry shown leaves the fields unless they hold typing not yet saved.
        bool getippt = false;
        for (std::size_t f = 1; f < 6; ++f)
            getippt = getippt || felder[f] != gezeigt_[f];
        if (!getippt) {
            for (std::size_t f = 0; f < 7; ++f)
                felder[f].clear();
            gezeigt_.clear();
        }
    }
    if (s == Suche::Alle)
        anzahl = zeilenzahl;
}

// The pattern must cover the whole text: Eck does not find Ecker, Eck* does. Hits keep rowid
// order.
void Modell::suchenMit(Suche s, const std::string& muster) {
    ansicht_ = Ansicht::Suche;
    ansichtSuche_ = s;
    ansichtMuster_ = muster;
    std::vector<const Zeile*> z;
    for (const Zeile& r : tabelle) {
        const Werte& w = r.w;
        bool ja = false;
        switch (s) {
            case Suche::Name:
                ja = like(muster, w[Spalte::Nachname]);
                break;
            // Skips a five-digit code and a blank: "10001 Ort" is searched as "Ort".
            case Suche::Ort:
                ja = like(muster, teil(w[Spalte::Wohnort], 7));
                break;
            case Suche::Datum:
                ja = like(muster, teil(w[Spalte::Datum], 1, 10));
                break;
            case Suche::PLZ:
                ja = like(muster, teil(w[Spalte::Wohnort], 1, 5));
                break;
            case Suche::Alle:
                // Here the date includes its time, so 07.02.2018 needs a trailing * to match,
                // unlike in the date search.
                ja = like(muster, w[Spalte::Nachname]) || like(muster, w[Spalte::ID]) ||
                     like(muster, w[Spalte::Vorname]) || like(muster, w[Spalte::Wohnort]) ||
                     like(muster, w[Spalte::Datum]);
                break;
        }
        if (ja)
            z.push_back(&r);
    }
    laden(z);
}

}  // namespace zuv
