#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "server.h"

namespace testhilfen {

// A CardDAV collection in memory that behaves as the servers measured here do: every stored
// card gets a new ETag, a change with a stale If-Match is refused with 412, a sync token names
// a state of the collection and is forgotten once `tokenGedaechtnis` newer states exist, and a
// server may store a card rewritten (lines in another order, its own PRODID). Faults are
// injected per request, counted from 1 over every request the sync makes.
class Speicherserver : public abgleich::Server {
  public:
    enum class Stoerung {
        Keine,
        Fehler500,         // the request is refused with 500
        AntwortVerloren,   // the change is stored, the answer never arrives
        Abbruch,           // the program ends before the request is sent
    };
    // The program ending, as the sync meets it: nothing after it runs.
    struct Abgebrochen : std::runtime_error {
        Abgebrochen() : std::runtime_error("abgebrochen") {}
    };

    bool umschreiben = false;
    std::size_t tokenGedaechtnis = 1000;
    // Which request (from 1) meets which fault; none: every one goes through.
    std::map<std::size_t, Stoerung> stoerungen;
    // Called before a change is carried out, so that a test can change the card meanwhile.
    std::function<void(const abgleich::Aenderung&)> vorAenderung;

    // What another client does.
    std::string anlegen(const std::string& href, const std::string& text);
    void aendern(const std::string& href, const std::string& text);
    void loeschen(const std::string& href);

    const std::map<std::string, std::pair<std::string, std::string>>& karten() const {
        return karten_;  // href -> (ETag, text)
    }
    std::size_t anfragen() const { return anfragen_; }
    std::size_t aenderungen() const { return aenderungenGezaehlt_; }

    std::string adresse() const override { return "speicher:/buch/"; }
    std::string adresse(const std::string& href) const override { return "speicher:" + href; }
    std::string neueHref(const std::string& uid) const override { return "/buch/" + uid + ".vcf"; }
    abgleich::Liste auflisten(const std::string& token, bool kartenMit,
                              const std::function<void(abgleich::Serverkarte&&)>& mitglied) override;
    void holen(const std::vector<std::string>& hrefs,
               const std::function<void(abgleich::Serverkarte&&)>& karte) override;
    void senden(const std::vector<abgleich::Aenderung>& aenderungen,
                const std::function<void(std::size_t, abgleich::Rueckmeldung)>& fertig) override;

  private:
    // The fault for the next request; throws for the ones that end it at once.
    Stoerung anfrage();
    void speichern(const std::string& href, std::optional<std::string> text);
    std::string gespeichert(const std::string& text) const;

    std::map<std::string, std::pair<std::string, std::string>> karten_;
    std::vector<std::string> verlauf_;  // href changed at each state, from state 1 on
    std::size_t ersterStand_ = 0;       // states before this one are forgotten
    std::size_t etags_ = 0, anfragen_ = 0, aenderungenGezaehlt_ = 0;
};

}  // namespace testhilfen
