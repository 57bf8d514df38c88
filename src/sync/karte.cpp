/*
 * Reads a vCard into an entry plus its further lines, writes an entry back over an existing card,
 * merges further lines from two sides, and converts time stamps. Reading and writing both go
 * through zerlegen, which has vcardLesen interpret the card and splits the same text into lines to
 * mark those the entry does not cover. Lines are compared unfolded, so a card folded differently
 * still matches.
 */
#include "karte.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "vcard.h"

namespace abgleich {

namespace {

// A logical line as it stands in the card (folding kept) and its unfolded text.
struct Zeile {
    std::string roh;
    std::string text;
    std::string name;  // upper case, without a group
    bool weitere = false;
};

// Accepts lines ending in LF or CR LF and drops empty ones. "NOTE:ab" followed by " c" becomes one
// line with the text "NOTE:abc", as the fold's single blank is not content.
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
    // In `ADR;LABEL="a:b":c` the quoted colon is passed over and the value is "c". A line without
    // such a colon has an empty value.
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
    // The line is read under the card's own version, as its syntax depends on that. The made-up FN
    // is there because a card without a name gives no entry.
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
    // Lets mktime find out whether summer time applied at that local time.
    tm.tm_isdst = -1;
    return utc ? timegm(&tm) : std::mktime(&tm);
}

struct Zerlegt {
    austausch::Eintrag eintrag;
    std::string uid, rev;
    std::vector<Zeile> zeilen;  // without the card's own BEGIN and END
};

// The card's lines, each marked whether it is a further one (see KartenInhalt::weitere).
std::optional<Zerlegt> zerlegen(const std::string& karte) {
    austausch::Gelesen g;
    try {
        // A card the reader throws on is treated like one without an entry, so callers have a
        // single failure to handle.
        g = austausch::vcardLesen(karte);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (g.datensaetze.empty())
        return std::nullopt;
    Zerlegt k;
    k.eintrag = std::move(g.datensaetze.front().eintrag);
    k.eintrag.nummer.clear();
    k.eintrag.datum.clear();
    k.zeilen = zeilen(karte);
    // The outer pair has to go first: the depth count below starts at 0, and with the card's own
    // BEGIN still there every line would count as nested.
    if (!k.zeilen.empty() && k.zeilen.front().name == "BEGIN")
        k.zeilen.erase(k.zeilen.begin());
    if (!k.zeilen.empty() && k.zeilen.back().name == "END")
        k.zeilen.pop_back();
    std::string version = "3.0";
    for (const Zeile& z : k.zeilen)
        if (z.name == "VERSION") {
            version = wert(z);
            break;
        }
    bool adresse = false, mail = false;
    int tiefe = 0;  // a 2.1 AGENT may hold a card of its own: all of it is further
    for (Zeile& z : k.zeilen) {
        if (z.name == "BEGIN")
            ++tiefe;
        // Taken after BEGIN raises the depth and before END lowers it, so both lines of the nested
        // card are marked along with what is between them.
        const bool innen = tiefe > 0;
        if (z.name == "END" && tiefe > 0)
            --tiefe;
        if (innen) {
            z.weitere = true;
        } else if (z.name == "UID") {
            // The first UID counts. A repeated one is neither used nor marked as further.
            if (k.uid.empty())
                k.uid = wert(z);
        } else if (z.name == "REV") {
            if (k.rev.empty())
                k.rev = wert(z);
        } else if (z.name == "VERSION" || z.name == "PRODID" || z.name == "N" || z.name == "FN") {
        } else if (z.name == "ADR" && !adresse) {
            const austausch::Eintrag a = alsEintrag(version, z.text);
            // The ADR the entry's columns came from is found by comparing, not by position. With
            // two addresses of which the second matches, the first is marked as further; any ADR
            // after the match lands in the last branch.
            adresse = a.strasse == k.eintrag.strasse && a.wohnort == k.eintrag.wohnort;
            z.weitere = !adresse;
        } else if (z.name == "EMAIL" && !mail) {
            mail = alsEintrag(version, z.text).email == k.eintrag.email;
            z.weitere = !mail;
        } else {
            z.weitere = true;
        }
    }
    return k;
}

}  // namespace

std::optional<KartenInhalt> karteLesen(const std::string& karte) {
    auto z = zerlegen(karte);
    if (!z)
        return std::nullopt;
    KartenInhalt k;
    k.eintrag = std::move(z->eintrag);
    k.uid = std::move(z->uid);
    k.rev = std::move(z->rev);
    for (Zeile& l : z->zeilen)
        if (l.weitere)
            k.weitere.push_back(std::move(l.text));
    // Sorted so that gleich can compare the two lists directly, whatever order a server wrote the
    // lines in.
    std::sort(k.weitere.begin(), k.weitere.end());
    return k;
}

std::string karteSchreiben(const std::string& karte, const austausch::Eintrag& e,
                           const std::string& uid, const std::vector<std::string>* weitere) {
    std::vector<Zeile> alle;
    // If the old card is empty or unreadable there are no lines to keep, and the new one is built
    // from the entry, the UID and `weitere` alone.
    if (auto z = zerlegen(karte))
        alle = std::move(z->zeilen);
    // A multiset, because equal lines count separately: a line listed twice may be kept twice.
    std::multiset<std::string> offen;
    if (weitere)
        offen.insert(weitere->begin(), weitere->end());
    std::string eigenschaften;
    auto dazu = [&](const std::string& text) { eigenschaften.append(text).append("\r\n"); };
    for (const Zeile& l : alle) {
        // The UID comes from the parameter instead. One inside a nested card is marked as further
        // and is not dropped here.
        if (l.name == "UID" && !l.weitere)
            continue;
        if (weitere && l.weitere) {
            const auto o = offen.find(l.text);
            if (o == offen.end())
                continue;
            // Each kept line uses up one wanted copy. What remains in `offen` after the loop is
            // new to this card and goes to the end.
            offen.erase(o);
        }
        dazu(l.text);
    }
    for (const std::string& text : offen)
        dazu(text);
    austausch::EintragSicht sicht = e;
    sicht.uid = uid;
    sicht.eigenschaften = eigenschaften;
    std::string aus;
    austausch::vcardEintragSchreiben(aus, sicht);
    return aus;
}

std::vector<std::string> weitereZusammenfuehren(const std::vector<std::string>& basis,
                                                const std::vector<std::string>& lokal,
                                                const std::vector<std::string>& server) {
    std::map<std::string, std::array<int, 3>> zahl;
    for (const std::string& z : basis)
        ++zahl[z][0];
    for (const std::string& z : lokal)
        ++zahl[z][1];
    for (const std::string& z : server)
        ++zahl[z][2];
    std::vector<std::string> ergebnis;
    for (const auto& [text, n] : zahl) {
        // Works on copies of each line: both sides' counts minus the base, but no more than the
        // larger side has. With base 1, local 0, server 1 the result is 0, a removal. With base 0
        // and 1 on both sides it is min(1, 2) = 1, so the same addition made twice enters once.
        const int bleibt = std::min(std::max(n[1], n[2]), std::max(0, n[1] + n[2] - n[0]));
        ergebnis.insert(ergebnis.end(), static_cast<std::size_t>(bleibt), text);
    }
    return ergebnis;
}

std::optional<std::time_t> zeitAusDatum(const std::string& datum) {
    int t, mo, j, h, mi, s;
    char rest;
    // The trailing %c must find nothing: a seventh conversion would mean text after the seconds.
    // Together with the length of 19 this rejects shortened stamps.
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
    // After the separators are removed, "20261214T210000Z" has its T at index 8 and its zone from
    // index 15 on. A bare date skips this block and means midnight local time.
    if (z.size() >= 15 && z[8] == 'T') {
        if (std::sscanf(z.c_str() + 9, "%2d%2d%2d", &h, &mi, &s) != 3)
            return std::nullopt;
        // Searching from there, not testing one position, also finds the Z after fractions of a
        // second, as in "210000.5Z".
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
    // The same layout zeitAusDatum reads, so the result can be turned back into a time.
    std::strftime(puffer, sizeof puffer, "%d.%m.%Y %H:%M:%S", &tm);
    return puffer;
}

}  // namespace abgleich
