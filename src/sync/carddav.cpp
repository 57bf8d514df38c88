/*
 * Finds an address book on a CardDAV server and carries the sync's reads and writes to it as HTTP
 * requests, with the XML bodies built and parsed through dav.h. Discovery starts from a given URL
 * and ends in one collection URL; listing, fetching and sending work on the collection passed to
 * the constructor. Members are handed out under their path, which PUT and DELETE make absolute
 * again. The user name is put into a URL only for the request, while returned addresses go without
 * it. Cards and answers reach the caller through callbacks rather than as a returned list.
 */
#include "carddav.h"

#include <algorithm>

#include "dav.h"

namespace abgleich {

namespace {

// Cards per addressbook-multiget.
constexpr std::size_t Buendel = 500;
// Requests in flight at once while sending: the server works on one while the next travels.
constexpr std::size_t Gleichzeitig = 4;

}  // namespace

// Absolute URLs gathered over several ansehen calls; a call that finds nothing leaves the earlier
// value in place.
struct CardDav::Entdeckt {
    std::string prinzipal, heimat;
};

// An empty `sammlung` gets an empty path instead of being parsed. sammlungsPfad_ is computed from
// sammlung_, which therefore has to stay declared before it.
CardDav::CardDav(std::string sammlung, std::string benutzer)
    : sammlung_(std::move(sammlung)),
      sammlungsPfad_(sammlung_.empty() ? std::string() : pfad(sammlung_)),
      benutzer_(std::move(benutzer)) {}

Antwort CardDav::anfrage(const std::string& methode, const std::string& url,
                         const std::string& text, std::vector<std::string> kopf) {
    if (!text.empty() && methode != "PUT")
        kopf.push_back("Content-Type: application/xml; charset=utf-8");
    return v_.anfrage(methode, mitBenutzer(url, benutzer_), text, kopf);
}

// An answer other than 207 counts as "not an address book" instead of an error, so that finden can
// go on to its next step.
bool CardDav::ansehen(const std::string& wo, Entdeckt& e) {
    const Antwort a = anfrage("PROPFIND", wo, propfindAnfrage(), {"Depth: 0"});
    if (a.status != 207)
        return false;
    for (const Mitglied& m : mehrfachstatusLesen(a.text).mitglieder) {
        if (m.adressbuch)
            return true;
        if (!m.prinzipal.empty())
            e.prinzipal = aufloesen(wo, m.prinzipal);
        if (!m.heimat.empty())
            e.heimat = aufloesen(wo, m.heimat);
    }
    return false;
}

std::string CardDav::wellKnown(const std::string& url) {
    std::string wo = aufloesen(url, "/.well-known/carddav");
    // Redirects are followed by hand because the final address is wanted, not just its answer; the
    // limit of five ends a redirect loop. Without a redirect the well-known address itself is
    // returned, and finden then checks it with ansehen.
    for (int i = 0; i < 5; ++i) {
        const Antwort a = anfrage("PROPFIND", wo, propfindAnfrage(), {"Depth: 0"});
        if (a.status < 300 || a.status >= 400 || a.ort.empty())
            break;
        // curl writes the credentials it used into the redirect's URL.
        wo = ohneBenutzer(aufloesen(wo, a.ort));
    }
    return wo;
}

std::string CardDav::einziges(const std::string& heimat) {
    const Antwort a = anfrage("PROPFIND", heimat, propfindAnfrage(), {"Depth: 1"});
    std::vector<std::string> gefunden;
    // Any other status leaves the list empty and so ends in the last error below.
    if (a.status == 207)
        for (const Mitglied& m : mehrfachstatusLesen(a.text).mitglieder)
            if (m.adressbuch)
                gefunden.push_back(ohneBenutzer(aufloesen(heimat, m.href)));
    if (gefunden.size() == 1)
        return gefunden.front();
    if (gefunden.size() > 1) {
        std::string liste;
        for (const std::string& g : gefunden)
            liste += (liste.empty() ? "" : ", ") + g;
        throw NetzFehler("Auf dem Server gibt es mehrere Adressbücher; bitte die URL von einem "
                         "angeben: " + liste);
    }
    throw NetzFehler("Auf dem Server gibt es unter „" + ohneBenutzer(heimat) +
                     "“ noch kein Adressbuch; bitte dort eines anlegen.");
}

std::string CardDav::finden(const std::string& url) {
    Entdeckt e;
    if (ansehen(url, e))
        return ohneBenutzer(url);
    // Either href is enough to go on, so the well-known address is tried only when the URL gave
    // neither.
    if (e.prinzipal.empty() && e.heimat.empty()) {
        const std::string wo = wellKnown(url);
        if (ansehen(wo, e))
            return ohneBenutzer(wo);
    }
    // The principal is asked just for its home set: the result is ignored and e.heimat checked
    // instead.
    if (e.heimat.empty() && !e.prinzipal.empty())
        ansehen(e.prinzipal, e);
    if (e.heimat.empty())
        throw NetzFehler("Unter „" + ohneBenutzer(url) + "“ ist kein CardDAV-Adressbuch zu finden.");
    return einziges(e.heimat);
}

// Made absolute first, so that a full URL and a bare path of the same card give the same key.
std::string CardDav::pfadVon(const std::string& href) const {
    const std::string p = pfad(aufloesen(sammlung_, href));
    return p == sammlungsPfad_ ? std::string() : p;
}

// Bytes outside the unreserved URL characters become %XX, so a slash in a UID opens no new path
// level: "a/b" ends in "a%2Fb.vcf".
std::string CardDav::neueHref(const std::string& uid) const {
    std::string_view u = uid;
    if (u.substr(0, 9) == "urn:uuid:")
        u.remove_prefix(9);
    std::string h = sammlungsPfad_;
    for (const char c : u) {
        // Unsigned, because a negative char would index outside the hex digits.
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~') {
            h += c;
        } else {
            h += '%';
            h += "0123456789ABCDEF"[b >> 4];
            h += "0123456789ABCDEF"[b & 15];
        }
    }
    return h + ".vcf";
}

Liste CardDav::auflisten(const std::string& token, bool kartenMit,
                         const std::function<void(Serverkarte&&)>& mitglied) {
    Liste l{{}, token.empty(), false};
    Antwort a = anfrage("REPORT", sammlung_, syncAnfrage(token, kartenMit), {"Depth: 1"});
    // A refused token is no failure: the listing is asked for once more from the start and marked
    // complete, since it no longer holds just the changes.
    if (a.status == 403 && !token.empty() && tokenAbgelehnt(a.text)) {
        l.vollstaendig = l.tokenAbgelehnt = true;
        a = anfrage("REPORT", sammlung_, syncAnfrage("", kartenMit), {"Depth: 1"});
    }
    if (a.status != 207)
        throw NetzFehler(sammlung_ + ": Der Server lehnt den Abgleich ab (HTTP " +
                         std::to_string(a.status) + ").");
    Mehrfachstatus ms = mehrfachstatusLesen(a.text);
    // The text can be large when cards come along; once parsed it is dropped before the members go
    // out.
    a = {};
    l.token = std::move(ms.token);
    for (Mitglied& m : ms.mitglieder) {
        std::string p = pfadVon(m.href);
        if (!p.empty())
            mitglied({std::move(p), m.status, std::move(m.etag), std::move(m.karte)});
    }
    return l;
}

void CardDav::holen(const std::vector<std::string>& hrefs,
                    const std::function<void(Serverkarte&&)>& karte) {
    // 1200 hrefs go out as 500, 500 and 200; an empty list sends nothing.
    for (std::size_t i = 0; i < hrefs.size(); i += Buendel) {
        const std::vector<std::string> teil(
            hrefs.begin() + static_cast<std::ptrdiff_t>(i),
            hrefs.begin() + static_cast<std::ptrdiff_t>(std::min(hrefs.size(), i + Buendel)));
        const Antwort a = anfrage("REPORT", sammlung_, multigetAnfrage(teil), {"Depth: 1"});
        if (a.status != 207)
            throw NetzFehler(sammlung_ + ": Karten nicht lesbar (HTTP " +
                             std::to_string(a.status) + ").");
        // A card deleted since the listing gets no callback, so `karte` may be called fewer times
        // than there are hrefs.
        for (Mitglied& m : mehrfachstatusLesen(a.text).mitglieder)
            if (m.status != 404 && !m.karte.empty())
                karte({pfadVon(m.href), m.status, std::move(m.etag), std::move(m.karte)});
    }
}

void CardDav::senden(const std::vector<Aenderung>& aenderungen,
                     const std::function<void(std::size_t, Rueckmeldung)>& fertig) {
    std::vector<Anfrage> anfragen;
    anfragen.reserve(aenderungen.size());
    for (const Aenderung& a : aenderungen) {
        const std::string url = mitBenutzer(aufloesen(sammlung_, a.href), benutzer_);
        // An empty text means delete. If-Match makes the server refuse with 412 when the card
        // changed since that ETag; If-None-Match: * keeps a new card from overwriting an existing
        // one.
        if (a.text.empty())
            anfragen.push_back({"DELETE", url, "", {"If-Match: " + a.etag}});
        else
            anfragen.push_back({"PUT", url, a.text,
                                {"Content-Type: text/vcard; charset=utf-8",
                                 a.etag.empty() ? "If-None-Match: *" : "If-Match: " + a.etag}});
    }
    // Answers come in no fixed order, hence the index. Statuses are passed on unjudged, 412
    // included.
    v_.anfragen(anfragen, Gleichzeitig, [&](std::size_t i, Antwort&& a) {
        fertig(i, {a.status, std::move(a.etag)});
    });
}

}  // namespace abgleich
