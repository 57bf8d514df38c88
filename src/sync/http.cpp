#include "http.h"

#include <curl/curl.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>

namespace abgleich {

namespace {

struct UrlFrei {
    void operator()(CURLU* u) const noexcept { curl_url_cleanup(u); }
};
using Url = std::unique_ptr<CURLU, UrlFrei>;

Url zerlegen(const std::string& url) {
    Url u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        throw NetzFehler("„" + url + "“ ist keine gültige Adresse.");
    return u;
}

std::string teil(CURLU* u, CURLUPart was, unsigned int flags = 0) {
    char* roh = nullptr;
    if (curl_url_get(u, was, &roh, flags) != CURLUE_OK || !roh)
        return {};
    std::string s(roh);
    curl_free(roh);
    return s;
}

std::string zusammen(CURLU* u) {
    return teil(u, CURLUPART_URL);
}

struct Globales {
    Globales() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~Globales() { curl_global_cleanup(); }
};

size_t textSammeln(char* daten, size_t groesse, size_t anzahl, void* ziel) {
    static_cast<std::string*>(ziel)->append(daten, groesse * anzahl);
    return groesse * anzahl;
}

size_t kopfLesen(char* daten, size_t groesse, size_t anzahl, void* ziel) {
    std::string zeile(daten, groesse * anzahl);
    auto* a = static_cast<Antwort*>(ziel);
    if (zeile.size() > 5 && strncasecmp(zeile.c_str(), "ETag:", 5) == 0) {
        std::string wert = zeile.substr(5);
        const auto anfang = wert.find_first_not_of(" \t");
        const auto ende = wert.find_last_not_of(" \t\r\n");
        a->etag = anfang == std::string::npos ? "" : wert.substr(anfang, ende - anfang + 1);
    }
    return groesse * anzahl;
}

// A .netrc others can read is refused, as ssh refuses such keys: the passwords in it are no
// longer secret, and using them would hide that.
std::string netrcPruefen() {
    const char* heim = std::getenv("HOME");
    if (!heim || !*heim)
        return {};
    const std::string datei = std::string(heim) + "/.netrc";
    struct stat st {};
    if (stat(datei.c_str(), &st) != 0)
        return {};
    if (st.st_mode & (S_IRWXG | S_IRWXO))
        throw NetzFehler("„" + datei +
                         "“ ist für andere lesbar; bitte mit „chmod 600 " + datei +
                         "“ schützen. Die Datei wird so nicht benutzt.");
    return datei;
}

}  // namespace

void Verbindung::adressePruefen(const std::string& url) {
    const Url u = zerlegen(url);
    const std::string schema = teil(u.get(), CURLUPART_SCHEME);
    const std::string host = teil(u.get(), CURLUPART_HOST);
    if (!teil(u.get(), CURLUPART_PASSWORD).empty())
        throw NetzFehler("Ein Passwort gehört nicht in die Adresse (es stünde in der Liste der "
                         "Prozesse und im Verlauf der Shell), sondern in ~/.netrc.");
    if (strcasecmp(schema.c_str(), "https") == 0)
        return;
    if (strcasecmp(schema.c_str(), "http") == 0) {
        if (host == "127.0.0.1" || host == "[::1]" || strcasecmp(host.c_str(), "localhost") == 0)
            return;
        throw NetzFehler("Unverschlüsselt (http://) nur zu diesem Rechner; für „" + host +
                         "“ bitte https:// verwenden.");
    }
    throw NetzFehler("Nur https:// wird unterstützt, nicht „" + schema + "“.");
}

Verbindung::Verbindung() {
    static Globales globales;
    // Before the handle: a refusal thrown after it would leave the handle to no destructor.
    netrc_ = netrcPruefen();
    curl_ = curl_easy_init();
    if (!curl_)
        throw NetzFehler("Die Netzbibliothek curl kann nicht starten.");
}

Verbindung::~Verbindung() {
    curl_easy_cleanup(curl_);
}

Antwort Verbindung::anfrage(const std::string& methode, const std::string& url,
                            const std::string& text, const std::vector<std::string>& kopfzeilen) {
    adressePruefen(url);
    Antwort antwort;
    curl_easy_reset(curl_);
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // A server that indexes a large collection may think for minutes before it answers.
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_TIME, 600L);
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl_, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl_, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    if (!netrc_.empty()) {
        curl_easy_setopt(curl_, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_OPTIONAL));
        curl_easy_setopt(curl_, CURLOPT_NETRC_FILE, netrc_.c_str());
    }
    curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, methode.c_str());
    if (methode == "GET") {
        curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
    } else if (methode != "DELETE" || !text.empty()) {
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, text.c_str());
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(text.size()));
    }
    curl_slist* liste = nullptr;
    // A body is never sent on a 100-continue round trip: it costs a wait per request.
    liste = curl_slist_append(liste, "Expect:");
    for (const std::string& k : kopfzeilen)
        liste = curl_slist_append(liste, k.c_str());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> kopf(liste, curl_slist_free_all);
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, liste);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, textSammeln);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &antwort.text);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, kopfLesen);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &antwort);

    const CURLcode rc = curl_easy_perform(curl_);
    if (rc != CURLE_OK)
        throw NetzFehler(ohneBenutzer(url) + ": " + curl_easy_strerror(rc));
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &antwort.status);
    char* ort = nullptr;
    if (curl_easy_getinfo(curl_, CURLINFO_REDIRECT_URL, &ort) == CURLE_OK && ort)
        antwort.ort = ort;
    // A 1xx/3xx header block before the final one must not leave a stale ETag behind.
    if (antwort.status < 200 || antwort.status >= 300)
        antwort.etag.clear();
    if (benutzer_.empty()) {
        const std::string b = benutzerAus(url);
        if (!b.empty())
            benutzer_ = b;
    }
    if (antwort.status == 401)
        throw NetzFehler(ohneBenutzer(url) +
                         ": Anmeldung abgelehnt (401). Benutzer und Passwort gehören in ~/.netrc "
                         "(siehe „man adressen“).");
    return antwort;
}

std::string aufloesen(const std::string& basis, const std::string& href) {
    const Url u = zerlegen(basis);
    if (curl_url_set(u.get(), CURLUPART_URL, href.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        throw NetzFehler("Der Server nennt eine ungültige Adresse: „" + href + "“.");
    return zusammen(u.get());
}

std::string pfad(const std::string& url) {
    const Url u = zerlegen(url);
    return teil(u.get(), CURLUPART_PATH);
}

std::string ohneBenutzer(const std::string& url) {
    Url u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return "(ungültige Adresse)";
    curl_url_set(u.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(u.get(), CURLUPART_PASSWORD, nullptr, 0);
    return zusammen(u.get());
}

std::string mitBenutzer(const std::string& url, const std::string& benutzer) {
    const Url u = zerlegen(url);
    if (!benutzer.empty())
        curl_url_set(u.get(), CURLUPART_USER, benutzer.c_str(), CURLU_URLENCODE);
    return zusammen(u.get());
}

std::string benutzerAus(const std::string& url) {
    const Url u = zerlegen(url);
    return teil(u.get(), CURLUPART_USER, CURLU_URLDECODE);
}

}  // namespace abgleich
