#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// The server side of a sync, as the sync needs it: a collection of cards, each at its href with
// its ETag. The CardDAV client is one; the tests have one in memory.
namespace abgleich {

// A member of the collection as a listing or a fetch gives it.
struct Serverkarte {
    std::string href;  // the path, percent-encoded as the server wrote it
    int status = 200;  // 404: gone since the token
    std::string etag;
    std::string text;  // the card; empty where the listing did not bring it along
};

struct Liste {
    std::string token;  // for the next listing
    // Every card is in it (no token, or the server did not know the one given): a card the file
    // knows that it does not name is gone.
    bool vollstaendig = false;
    bool tokenAbgelehnt = false;  // a token was given and the server did not know it
};

// A card to put (text) or delete (no text); with etag only if the server still has that
// version, without one only if the server has no card there.
struct Aenderung {
    std::string href;
    std::string etag;
    std::string text;
};

struct Rueckmeldung {
    long status = 0;
    std::string etag;  // of the card as stored, where the server says
};

class Server {
  public:
    virtual ~Server() = default;

    // The collection, and a card in it, for messages: without a user name.
    virtual std::string adresse() const = 0;
    virtual std::string adresse(const std::string& href) const = 0;
    // The path a new card of that UID gets.
    virtual std::string neueHref(const std::string& uid) const = 0;

    // The members changed since `token` (empty: all of them), each handed to `mitglied` as it
    // is read, never the collection itself. With kartenMit the cards come along where the
    // server sends them. Throws NetzFehler.
    virtual Liste auflisten(const std::string& token, bool kartenMit,
                            const std::function<void(Serverkarte&&)>& mitglied) = 0;
    // The cards at those hrefs that are there, each with its ETag. Throws NetzFehler.
    virtual void holen(const std::vector<std::string>& hrefs,
                       const std::function<void(Serverkarte&&)>& karte) = 0;
    // The changes, several at once where the server allows; `fertig` gets each answer with the
    // change's index as it arrives. Throws NetzFehler for a change that got no answer at all, or
    // what `fertig` throws, once the others in flight have been let go.
    virtual void senden(const std::vector<Aenderung>& aenderungen,
                        const std::function<void(std::size_t, Rueckmeldung)>& fertig) = 0;
};

}  // namespace abgleich
