#pragma once

#include <string>
#include <vector>

// The WebDAV and CardDAV XML of a sync: request bodies written with libxml2's writer, answers
// read with its parser.
namespace abgleich {

// One <response> of a multistatus answer.
struct Mitglied {
    std::string href;
    int status = 200;  // of the response or of its properties' propstat
    std::string etag;
    std::string karte;            // address-data
    bool adressbuch = false;      // resourcetype holds CARDDAV:addressbook
    std::string prinzipal;        // current-user-principal href
    std::string heimat;           // addressbook-home-set href
};

struct Mehrfachstatus {
    std::vector<Mitglied> mitglieder;
    std::string token;
};

// Throws NetzFehler when the text is not a multistatus answer.
Mehrfachstatus mehrfachstatusLesen(const std::string& xml);
// The server refused the sync token (DAV:valid-sync-token in a 403 body).
bool tokenAbgelehnt(const std::string& xml);

// sync-collection since `token` (empty: everything), asking for ETags and, with `karten`, for
// the cards themselves, which saves fetching them one batch after another (a server that does
// not send them in the listing leaves them to be fetched).
std::string syncAnfrage(const std::string& token, bool karten = false);
// addressbook-multiget of the cards at `hrefs` with their ETags.
std::string multigetAnfrage(const std::vector<std::string>& hrefs);
// PROPFIND of what discovery needs: principal, home set, resource type. Nothing more: a
// collection's ETag alone makes Radicale read every card in it.
std::string propfindAnfrage();

}  // namespace abgleich
