#pragma once

#include <string>

#include "http.h"
#include "server.h"

namespace abgleich {

// A CardDAV address book collection over HTTP: listings by sync-collection, cards fetched by
// addressbook-multiget, changes by PUT and DELETE with their ETags.
class CardDav : public Server {
  public:
    // `sammlung` is the collection's URL without a user name; requests go as `benutzer`.
    CardDav(std::string sammlung, std::string benutzer);

    // The address book collection at or below `url` (RFC 6764: the URL itself, else the
    // principal's address book home, found from the URL or /.well-known/carddav), without a
    // user name. Throws NetzFehler when there is none or more than one.
    std::string finden(const std::string& url);
    // Whom the server was asked as.
    const std::string& benutzer() const { return benutzer_; }

    std::string adresse() const override { return sammlung_; }
    std::string adresse(const std::string& href) const override {
        return ohneBenutzer(aufloesen(sammlung_, href));
    }
    std::string neueHref(const std::string& uid) const override;
    Liste auflisten(const std::string& token, bool kartenMit,
                    const std::function<void(Serverkarte&&)>& mitglied) override;
    void holen(const std::vector<std::string>& hrefs,
               const std::function<void(Serverkarte&&)>& karte) override;
    void senden(const std::vector<Aenderung>& aenderungen,
                const std::function<void(std::size_t, Rueckmeldung)>& fertig) override;

  private:
    Antwort anfrage(const std::string& methode, const std::string& url, const std::string& text,
                    std::vector<std::string> kopf = {});
    struct Entdeckt;
    // What the resource at `wo` says of itself: true when it is an address book.
    bool ansehen(const std::string& wo, Entdeckt& e);
    std::string wellKnown(const std::string& url);
    std::string einziges(const std::string& heimat);
    // The member as the sync knows it: its path, or empty for the collection itself.
    std::string pfadVon(const std::string& href) const;

    Verbindung v_;
    std::string sammlung_;
    std::string sammlungsPfad_;
    std::string benutzer_;
};

}  // namespace abgleich
