/*
 * Reads cards with the parser's LeseFehler turned into nullopt, merges the lines that belong to no
 * column, and brings entry stamps and vCard REVs to epoch seconds so that they can be compared.
 * The functions keep no state, and both time readers end in the same range check and conversion.
 */
#include "kartenabgleich.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>

#include "eintrag.h"

namespace abgleich {

std::optional<Karte> karteLesen(std::string_view text) {
    try {
        return austausch::karteLesen(text);
    } catch (const austausch::LeseFehler&) {
        return std::nullopt;
    }
}

std::vector<std::string> weitereZusammenfuehren(const std::vector<std::string_view>& basis,
                                                const std::vector<std::string_view>& lokal,
                                                const std::vector<std::string_view>& server) {
    std::map<std::string_view, std::array<int, 3>> zahl;
    for (const std::string_view z : basis)
        ++zahl[z][0];
    for (const std::string_view z : lokal)
        ++zahl[z][1];
    for (const std::string_view z : server)
        ++zahl[z][2];
    std::vector<std::string> ergebnis;
    for (const auto& [text, n] : zahl) {
        // n counts the line in basis, lokal and server. With 1, 0, 1 the sum gives 0, so a removal
        // holds; with 0, 1, 1 it gives 2, and the larger side caps it at 1, so a line added on
        // both sides is not doubled.
        const int bleibt = std::min(std::max(n[1], n[2]), std::max(0, n[1] + n[2] - n[0]));
        ergebnis.insert(ergebnis.end(), static_cast<std::size_t>(bleibt), std::string(text));
    }
    return ergebnis;
}

namespace {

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
    // Lets mktime work out itself whether summer time applies.
    tm.tm_isdst = -1;
    return utc ? timegm(&tm) : std::mktime(&tm);
}

}  // namespace

std::optional<std::time_t> zeitAusDatum(std::string_view datum) {
    int t, mo, j, h, mi, s;
    char rest;
    const std::string d(datum);
    // %c must find nothing: exactly six conversions mean that no text follows the seconds.
    if (d.size() != 19 ||
        std::sscanf(d.c_str(), "%2d.%2d.%4d %2d:%2d:%2d%c", &t, &mo, &j, &h, &mi, &s, &rest) != 6)
        return std::nullopt;
    return zeit(j, mo, t, h, mi, s, false);
}

std::optional<std::time_t> zeitAusRev(std::string_view rev) {
    // 2026-12-14T21:00:00Z, 20261214T210000Z, and either without the zone.
    std::string z;
    // Without dashes and colons both spellings share their positions: T at 8, the time from 9 to
    // 14.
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
        // Searched from 15 on, so fractional seconds may precede the Z.
        utc = z.find('Z', 15) != std::string::npos;
    }
    return zeit(j, mo, t, h, mi, s, utc);
}

std::string datumAusRev(std::string_view rev) {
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
