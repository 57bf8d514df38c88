#include "speicherserver.h"

#include <set>

#include "http.h"

namespace testhilfen {

using abgleich::Aenderung;
using abgleich::Rueckmeldung;
using abgleich::Serverkarte;

Speicherserver::Stoerung Speicherserver::anfrage() {
    const auto s = stoerungen.find(++anfragen_);
    const Stoerung st = s == stoerungen.end() ? Stoerung::Keine : s->second;
    if (st == Stoerung::Abbruch)
        throw Abgebrochen();
    return st;
}

std::string Speicherserver::gespeichert(const std::string& text) const {
    if (!umschreiben)
        return text;
    // As some servers do: their own PRODID, the lines after BEGIN in reverse order.
    std::string ungefaltet;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 3, "\r\n ") == 0) {
            i += 2;
            continue;
        }
        ungefaltet += text[i];
    }
    std::vector<std::string> zeilen;
    const std::string& t = ungefaltet;
    for (std::size_t pos = 0; pos < t.size();) {
        const std::size_t ende = t.find("\r\n", pos);
        zeilen.push_back(t.substr(pos, ende - pos));
        pos = ende == std::string::npos ? t.size() : ende + 2;
    }
    std::string aus = "BEGIN:VCARD\r\nPRODID:-//Speicherserver//DE\r\n";
    for (auto z = zeilen.rbegin(); z != zeilen.rend(); ++z)
        if (*z != "BEGIN:VCARD" && *z != "END:VCARD" && !z->starts_with("PRODID") && !z->empty())
            aus += *z + "\r\n";
    return aus + "END:VCARD\r\n";
}

void Speicherserver::speichern(const std::string& href, std::optional<std::string> text) {
    if (text)
        karten_[href] = {"\"" + std::to_string(++etags_) + "\"", gespeichert(*text)};
    else
        karten_.erase(href);
    verlauf_.push_back(href);
    if (verlauf_.size() - ersterStand_ > tokenGedaechtnis)
        ersterStand_ = verlauf_.size() - tokenGedaechtnis;
}

std::string Speicherserver::anlegen(const std::string& href, const std::string& text) {
    speichern(href, text);
    return karten_.at(href).first;
}

void Speicherserver::aendern(const std::string& href, const std::string& text) {
    speichern(href, text);
}

void Speicherserver::loeschen(const std::string& href) {
    speichern(href, std::nullopt);
}

abgleich::Liste Speicherserver::auflisten(const std::string& token, bool kartenMit,
                                          const std::function<void(Serverkarte&&)>& mitglied) {
    if (anfrage() == Stoerung::Fehler500)
        throw abgleich::NetzFehler("speicher: Der Server lehnt den Abgleich ab (HTTP 500).");
    abgleich::Liste l;
    std::size_t seit = 0;
    bool bekannt = false;
    if (!token.empty()) {
        seit = std::stoul(token);
        bekannt = seit >= ersterStand_ && seit <= verlauf_.size();
    }
    l.vollstaendig = !bekannt;
    l.tokenAbgelehnt = !token.empty() && !bekannt;
    l.token = std::to_string(verlauf_.size());
    auto geben = [&](const std::string& href) {
        const auto k = karten_.find(href);
        if (k == karten_.end())
            mitglied({href, 404, {}, {}});
        else
            mitglied({href, 200, k->second.first, kartenMit ? k->second.second : std::string()});
    };
    if (!bekannt) {
        for (const auto& [href, k] : karten_)
            geben(href);
        return l;
    }
    std::set<std::string> geaendert(verlauf_.begin() + static_cast<std::ptrdiff_t>(seit),
                                    verlauf_.end());
    for (const std::string& href : geaendert)
        geben(href);
    return l;
}

void Speicherserver::holen(const std::vector<std::string>& hrefs,
                           const std::function<void(Serverkarte&&)>& karte) {
    if (hrefs.empty())
        return;
    if (anfrage() == Stoerung::Fehler500)
        throw abgleich::NetzFehler("speicher: Karten nicht lesbar (HTTP 500).");
    for (const std::string& href : hrefs)
        if (const auto k = karten_.find(href); k != karten_.end())
            karte({href, 200, k->second.first, k->second.second});
}

void Speicherserver::senden(const std::vector<Aenderung>& aenderungen,
                            const std::function<void(std::size_t, Rueckmeldung)>& fertig) {
    for (std::size_t i = 0; i < aenderungen.size(); ++i) {
        const Aenderung& a = aenderungen[i];
        const Stoerung st = anfrage();
        if (vorAenderung)
            vorAenderung(a);
        if (st == Stoerung::Fehler500) {
            fertig(i, {500, {}});
            continue;
        }
        const auto k = karten_.find(a.href);
        const bool passt = a.etag.empty() ? k == karten_.end()
                                          : k != karten_.end() && k->second.first == a.etag;
        if (!passt) {
            fertig(i, {a.text.empty() && k == karten_.end() ? 404 : 412, {}});
            continue;
        }
        ++aenderungenGezaehlt_;
        speichern(a.href, a.text.empty() ? std::nullopt : std::optional<std::string>(a.text));
        if (st == Stoerung::AntwortVerloren)
            throw abgleich::NetzFehler("speicher: keine Antwort");
        fertig(i, {a.text.empty() ? 204 : 201, a.text.empty() ? "" : karten_.at(a.href).first});
    }
}

}  // namespace testhilfen
