#include "karte.h"

#include <strings.h>

#include <cstdio>
#include <vector>

#include "vcard.h"

namespace abgleich {

namespace {

// A logical line as it stands in the card (folding kept) and its unfolded text.
struct Zeile {
    std::string roh;
    std::string text;
    std::string name;  // upper case, without a group
};

std::vector<Zeile> zeilen(const std::string& karte) {
    std::vector<Zeile> z;
    std::size_t pos = 0;
    while (pos < karte.size()) {
        std::size_t ende = karte.find('\n', pos);
        if (ende == std::string::npos)
            ende = karte.size();
        std::string physisch = karte.substr(pos, ende - pos);
        pos = ende + 1;
        if (!physisch.empty() && physisch.back() == '\r')
            physisch.pop_back();
        if (!physisch.empty() && (physisch[0] == ' ' || physisch[0] == '\t') && !z.empty()) {
            z.back().roh += "\r\n" + physisch;
            z.back().text += physisch.substr(1);
            continue;
        }
        if (physisch.empty())
            continue;
        z.push_back({physisch, physisch, {}});
    }
    for (Zeile& l : z) {
        std::string name = l.text.substr(0, l.text.find_first_of(":;"));
        if (const auto punkt = name.find('.'); punkt != std::string::npos)
            name.erase(0, punkt + 1);
        for (char& c : name)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        l.name = name;
    }
    return z;
}

std::string wert(const Zeile& z) {
    // The value starts after the first ':' outside a quoted parameter.
    bool inAnfuehrung = false;
    for (std::size_t i = 0; i < z.text.size(); ++i) {
        if (z.text[i] == '"')
            inAnfuehrung = !inAnfuehrung;
        else if (z.text[i] == ':' && !inAnfuehrung)
            return z.text.substr(i + 1);
    }
    return {};
}

// The entry one line alone gives, read by the same reader as whole cards.
austausch::Eintrag alsEintrag(const std::string& version, const std::string& zeile) {
    const std::string karte = "BEGIN:VCARD\r\nVERSION:" + version + "\r\nFN:x\r\n" + zeile +
                              "\r\nEND:VCARD\r\n";
    const austausch::Gelesen g = austausch::vcardLesen(karte);
    return g.datensaetze.empty() ? austausch::Eintrag{} : g.datensaetze.front().eintrag;
}

std::optional<std::time_t> zeit(int j, int mo, int t, int h, int mi, int s, bool utc) {
    if (mo < 1 || mo > 12 || t < 1 || t > 31 || h > 23 || mi > 59 || s > 60)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = j - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = t;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return utc ? timegm(&tm) : std::mktime(&tm);
}

}  // namespace

std::optional<KartenInhalt> karteLesen(const std::string& karte) {
    austausch::Gelesen g;
    try {
        g = austausch::vcardLesen(karte);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (g.datensaetze.empty())
        return std::nullopt;
    KartenInhalt k;
    k.eintrag = g.datensaetze.front().eintrag;
    k.eintrag.nummer.clear();
    k.eintrag.datum.clear();
    for (const Zeile& z : zeilen(karte)) {
        if (z.name == "UID" && k.uid.empty())
            k.uid = wert(z);
        else if (z.name == "REV" && k.rev.empty())
            k.rev = wert(z);
    }
    return k;
}

std::string karteBauen(const std::string& basis, const austausch::Eintrag& basisEintrag,
                       const austausch::Eintrag& e, const std::string& uid) {
    std::string neu;
    austausch::vcardEintragSchreiben(neu, e);
    const std::vector<Zeile> eigene = zeilen(neu);
    const std::vector<Zeile> alte = zeilen(basis);

    std::string version = "3.0";
    for (const Zeile& z : alte)
        if (z.name == "VERSION")
            version = wert(z);
    const bool adresseNeu = basis.empty() || e.strasse != basisEintrag.strasse ||
                            e.wohnort != basisEintrag.wohnort;
    const bool mailNeu = basis.empty() || e.email != basisEintrag.email;
    const bool nameNeu = basis.empty() || e.vorname != basisEintrag.vorname ||
                         e.nachname != basisEintrag.nachname;

    std::string aus = "BEGIN:VCARD\r\nVERSION:" + version + "\r\nUID:" + uid + "\r\n";
    for (const Zeile& z : eigene) {
        const bool schreiben = z.name == "REV" || (z.name == "ADR" && adresseNeu) ||
                               (z.name == "EMAIL" && mailNeu) ||
                               ((z.name == "N" || z.name == "FN") && nameNeu);
        if (schreiben)
            aus += z.roh + "\r\n";
    }
    // The one address and e-mail line the entry was read from give way to the new ones; other
    // addresses and e-mail addresses on the card stay.
    bool adresseWeg = !adresseNeu, mailWeg = !mailNeu;
    for (const Zeile& z : alte) {
        if (z.name == "BEGIN" || z.name == "END" || z.name == "VERSION" || z.name == "UID" ||
            z.name == "REV")
            continue;
        if ((z.name == "N" || z.name == "FN") && nameNeu)
            continue;
        if (z.name == "ADR" && !adresseWeg) {
            const austausch::Eintrag a = alsEintrag(version, z.text);
            if (a.strasse == basisEintrag.strasse && a.wohnort == basisEintrag.wohnort) {
                adresseWeg = true;
                continue;
            }
        }
        if (z.name == "EMAIL" && !mailWeg && alsEintrag(version, z.text).email == basisEintrag.email) {
            mailWeg = true;
            continue;
        }
        aus += z.roh + "\r\n";
    }
    aus += "END:VCARD\r\n";
    return aus;
}

std::optional<std::time_t> zeitAusDatum(const std::string& datum) {
    int t, mo, j, h, mi, s;
    char rest;
    if (datum.size() != 19 ||
        std::sscanf(datum.c_str(), "%2d.%2d.%4d %2d:%2d:%2d%c", &t, &mo, &j, &h, &mi, &s, &rest) != 6)
        return std::nullopt;
    return zeit(j, mo, t, h, mi, s, false);
}

std::optional<std::time_t> zeitAusRev(const std::string& rev) {
    // 2026-12-14T21:00:00Z, 20261214T210000Z, and either without the zone.
    std::string z;
    for (char c : rev)
        if (c != '-' && c != ':')
            z += c;
    int j, mo, t, h = 0, mi = 0, s = 0;
    if (z.size() < 8 || std::sscanf(z.c_str(), "%4d%2d%2d", &j, &mo, &t) != 3)
        return std::nullopt;
    bool utc = false;
    if (z.size() >= 15 && z[8] == 'T') {
        if (std::sscanf(z.c_str() + 9, "%2d%2d%2d", &h, &mi, &s) != 3)
            return std::nullopt;
        utc = z.find('Z', 15) != std::string::npos;
    }
    return zeit(j, mo, t, h, mi, s, utc);
}

std::string datumAusRev(const std::string& rev) {
    const auto t = zeitAusRev(rev);
    if (!t)
        return {};
    std::tm tm{};
    localtime_r(&*t, &tm);
    char puffer[32];
    std::strftime(puffer, sizeof puffer, "%d.%m.%Y %H:%M:%S", &tm);
    return puffer;
}

}  // namespace abgleich
