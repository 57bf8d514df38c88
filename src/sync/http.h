#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

typedef void CURL;

namespace abgleich {

// The server could not be reached or answered in a way the sync cannot go on with. what() is
// one German line; it never holds a password.
class NetzFehler : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Anfrage {
    std::string methode, url, text;
    std::vector<std::string> kopfzeilen;
};

struct Antwort {
    long status = 0;
    std::string etag;
    std::string ort;  // Location of a redirect
    std::string text;
};

// One connection to a CardDAV server, kept open across requests. TLS is verified against the
// system's certificates; plain http:// only to this machine. The user name comes from the URL
// or ~/.netrc, the password from ~/.netrc or, when the server refuses what that gives (no entry
// there, or a login without password), from the desktop's keyring for that user: kept in memory
// only while the connection lasts, never printed.
class Verbindung {
  public:
    Verbindung();
    ~Verbindung();
    Verbindung(const Verbindung&) = delete;
    Verbindung& operator=(const Verbindung&) = delete;

    // Throws NetzFehler for http:// to another host or a scheme other than http(s).
    static void adressePruefen(const std::string& url);

    Antwort anfrage(const std::string& methode, const std::string& url, const std::string& text,
                    const std::vector<std::string>& kopfzeilen);

    // The requests over up to `gleichzeitig` connections at once; `fertig` gets each answer with
    // the request's index as it arrives. A request that fails as a whole throws NetzFehler, as
    // does one that `fertig` throws for, once the others in flight have been let go.
    void anfragen(const std::vector<Anfrage>& anfragen, std::size_t gleichzeitig,
                  const std::function<void(std::size_t, Antwort&&)>& fertig);


  private:
    // Sets `c` up for the request; the header list it returns must outlive the transfer.
    void einrichten(CURL* c, const Anfrage& a, Antwort& antwort, void*& kopf);
    // The answer once the transfer ended.
    void abschliessen(CURL* c, const std::string& url, Antwort& antwort);
    Antwort ausfuehren(const Anfrage& a);
    // After a 401: whether the keyring has a password to try instead, for the URL's user or
    // the login ~/.netrc gave.
    bool schluesselbundFragen(const std::string& url);

    CURL* curl_;
    std::vector<CURL*> weitere_;  // for requests at the same time
    std::string passwort_;        // from the keyring; empty: ~/.netrc's
    bool schluesselbundGefragt_ = false;
    std::string netrc_;
    // Whom the server was asked as: the URL's user, else the login curl took from ~/.netrc.
    std::string benutzer_;
};

// An address relative to `basis` (an href from a server) made absolute, via curl's URL parser.
std::string aufloesen(const std::string& basis, const std::string& href);
// The path of a URL, percent-encoding as the server wrote it.
std::string pfad(const std::string& url);
// The URL without a user name in it, for messages and the state.
std::string ohneBenutzer(const std::string& url);
// The URL with the user name put in.
std::string mitBenutzer(const std::string& url, const std::string& benutzer);
// The user name given in the URL, decoded; empty when none.
std::string benutzerAus(const std::string& url);

}  // namespace abgleich
