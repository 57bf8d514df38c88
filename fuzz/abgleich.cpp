// Any bytes as three cards a sync meets for one contact (the one last synced, the book's and the
// server's, split at the first two NUL bytes): what can be read is merged and planned. The
// merged card must read back, and read back once more as the same card, so that two sides that
// exchange it agree; a plan never sends or takes more than one change
// for the same contact twice. (A value can change once on the way, as a lone CR becomes a line
// break, which vCard has no other way to say; after that the card stays as it is.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kartenabgleich.h"
#include "plan.h"
#include "texthilfen.h"
#include "zeichensatz.h"

namespace {

std::string_view teil(std::string_view& rest) {
    const std::size_t ende = std::min(rest.find('\0'), rest.size());
    const std::string_view t = rest.substr(0, ende);
    rest.remove_prefix(std::min(ende + 1, rest.size()));
    return t;
}

void muss(bool bedingung) {
    if (!bedingung)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    std::string_view rest(reinterpret_cast<const char*>(daten), groesse);
    const std::string_view basisText = teil(rest), lokalText = teil(rest), serverText = rest;
    // A CardDAV server holds text in UTF-8 (RFC 6352), and the book keeps its text as UTF-8; a
    // NUL is no text. What is left out here is what a merge can turn from a line kept as it came
    // into one that must be read: encoded values and character sets (a line the reader cannot
    // decode then makes the card unreadable, as it makes a file's card), and lines ending in '=',
    // where quoted-printable may go on in whatever line a merge puts next. The readers' own
    // fuzzers take all of these.
    for (const std::string_view t : {basisText, lokalText, serverText}) {
        const std::string g = text::gross(t);
        if (!austausch::gueltigesUtf8(t) || t.find('\0') != std::string_view::npos ||
            g.find("CHARSET") != std::string::npos || g.find("ENCODING") != std::string::npos ||
            g.find("QUOTED-PRINTABLE") != std::string::npos ||
            g.find("BASE64") != std::string::npos || t.find("=\n") != std::string_view::npos ||
            t.find("=\r\n") != std::string_view::npos || t.ends_with('='))
            return 0;
    }
    const auto basis = abgleich::karteLesen(basisText);
    auto lokal = abgleich::karteLesen(lokalText);
    const auto server = abgleich::karteLesen(serverText);
    if (!lokal || !server)
        return 0;
    lokal->uid = "u";
    lokal->eintrag.datum = "01.01.2027 10:00:00";
    std::vector<abgleich::Konflikt> konflikte;
    const abgleich::Karte neu = abgleich::zusammenfuehren(basis, *lokal, *server, "1",
                                                          "02.01.2027 10:00:00", konflikte);
    // Both sides may have emptied what the other still had: a contact without content is no
    // card either side reads.
    const auto wieder = abgleich::karteLesen(austausch::karteSchreiben(neu));
    muss(wieder.has_value() || neu.eintrag.ohneInhalt());
    if (!wieder)
        return 0;
    const auto nochmal = abgleich::karteLesen(austausch::karteSchreiben(*wieder));
    muss(nochmal.has_value() && nochmal->gleich(*wieder));

    abgleich::Eingabe e;
    e.lokal.push_back({"1", *lokal});
    if (basis)
        e.gespeichert.push_back({"u", "/b/u.vcf", "\"1\""});
    e.basisText = [&](const std::string&) { return std::string(basisText); };
    e.geholt.push_back({"/b/u.vcf", "\"2\"", std::string(serverText), *server});
    e.serverAnzahl = 1;
    e.jetzt = "02.01.2027 10:00:00";
    e.neueHref = [](const std::string& uid) { return "/b/" + uid + ".vcf"; };
    e.neueUid = [] { return std::string("neu"); };
    const abgleich::Plan p = abgleich::planen(std::move(e));
    muss(p.senden.size() <= 1 && p.lokal.size() <= 1);
    return 0;
}
