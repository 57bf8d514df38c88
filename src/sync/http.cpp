/*
 * Sends HTTP requests through curl handles, one at a time or several at once, and takes URLs apart
 * with curl's parser. A transfer runs in three steps: einrichten configures the handle, curl fills
 * an Antwort through the callbacks, and abschliessen completes it. The login name and the keyring
 * password live in the Verbindung, so what one request learns serves the next. Only anfrage turns
 * to the keyring after a 401; anfragen gives up on one, so a connection that needs the keyring has
 * to make a single request first.
 */
#include "http.h"

#include <curl/curl.h>
#include <glib.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "schluesselbund.h"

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

// A part that is absent and one that cannot be read both come back as an empty string. curl
// allocates the text it returns, so it is copied and then released with curl_free.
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

// curl may deliver one body in many pieces, so each is appended. A return value other than the
// number of bytes offered would make curl abort the transfer.
size_t textSammeln(char* daten, size_t groesse, size_t anzahl, void* ziel) {
    static_cast<std::string*>(ziel)->append(daten, groesse * anzahl);
    return groesse * anzahl;
}

// curl passes one header line per call, without a terminating null, hence the copy with an
// explicit length. The line `ETag: "a1"` followed by CR LF stores `"a1"`: outer blanks and the
// line end go, the quotes stay part of the tag. A later ETag line replaces an earlier one.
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

// curl's account of a request it sends: the Basic credentials in it name the login curl took
// from ~/.netrc, which the keyring is asked for when the server refuses what .netrc gave. The
// password beside it is wiped at once.
int anmeldungLesen(CURL*, curl_infotype art, char* daten, size_t groesse, void* ziel) {
    // curl reports received data, bodies and its own remarks through the same callback; only the
    // headers it sends can hold the login.
    if (art != CURLINFO_HEADER_OUT)
        return 0;
    const std::string_view kopf(daten, groesse);
    // The leading line break ties the match to the start of a header line, so the same words
    // inside another header's value do not count.
    constexpr std::string_view Basic = "\r\nAuthorization: Basic ";
    const auto anfang = kopf.find(Basic);
    if (anfang == std::string_view::npos)
        return 0;
    const auto wert = kopf.substr(anfang + Basic.size());
    std::string kodiert(wert.substr(0, wert.find("\r\n")));
    gsize laenge = 0;
    guchar* klar = g_base64_decode(kodiert.c_str(), &laenge);
    // Base64 is reversible, so the encoded copy is wiped just like the decoded one below.
    vergessen(kodiert);
    const std::string_view paar(reinterpret_cast<const char*>(klar), laenge);
    // The first colon separates the two, since a Basic user name cannot contain one but a password
    // can: "anna:x:y" yields "anna". The name has to be copied out before the wipe, because paar
    // only points into klar.
    if (const auto trenner = paar.find(':'); trenner != std::string_view::npos)
        *static_cast<std::string*>(ziel) = paar.substr(0, trenner);
    explicit_bzero(klar, laenge);
    g_free(klar);
    return 0;
}

// A .netrc others can read is refused, as ssh refuses such keys: the passwords in it are no
// longer secret, and using them would hide that.
std::string netrcPruefen() {
    // An empty result means there is no file to use, and einrichten then leaves curl's .netrc
    // support off.
    const char* heim = std::getenv("HOME");
    if (!heim || !*heim)
        return {};
    const std::string datei = std::string(heim) + "/.netrc";
    struct stat st {};
    if (stat(datei.c_str(), &st) != 0)
        return {};
    // One permission bit for group or others is enough: mode 0640 is refused, 0600 passes.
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
    // Tested ahead of the scheme, so a password in the address is refused for https as well.
    if (!teil(u.get(), CURLUPART_PASSWORD).empty())
        throw NetzFehler("Ein Passwort gehört nicht in die Adresse (es stünde in der Liste der "
                         "Prozesse und im Verlauf der Shell), sondern in ~/.netrc.");
    if (strcasecmp(schema.c_str(), "https") == 0)
        return;
    if (strcasecmp(schema.c_str(), "http") == 0) {
        // The host is compared as text, without a name lookup. curl returns an IPv6 host with its
        // brackets, hence "[::1]".
        if (host == "127.0.0.1" || host == "[::1]" || strcasecmp(host.c_str(), "localhost") == 0)
            return;
        throw NetzFehler("Unverschlüsselt (http://) nur zu diesem Rechner; für „" + host +
                         "“ bitte https:// verwenden.");
    }
    throw NetzFehler("Nur https:// wird unterstützt, nicht „" + schema + "“.");
}

Verbindung::Verbindung() {
    // Built once, by the first connection, and torn down when the program ends, so the handles of
    // later connections find curl already initialised.
    static Globales globales;
    // Before the handle: a refusal thrown after it would leave the handle to no destructor.
    netrc_ = netrcPruefen();
    curl_ = curl_easy_init();
    if (!curl_)
        throw NetzFehler("Die Netzbibliothek curl kann nicht starten.");
}

Verbindung::~Verbindung() {
    for (CURL* c : weitere_)
        curl_easy_cleanup(c);
    curl_easy_cleanup(curl_);
    vergessen(passwort_);
}

// curl keeps pointers to `antwort` and to the text of `a`, so both must stay where they are until
// the transfer ends. The header list goes out through `kopf`, and the caller has to free it
// afterwards.
void Verbindung::einrichten(CURL* c, const Anfrage& a, Antwort& antwort, void*& kopf) {
    adressePruefen(a.url);
    // Clears what the previous request set, such as its body, method or login, but keeps the
    // handle's open connections for reuse.
    curl_easy_reset(c);
    curl_easy_setopt(c, CURLOPT_URL, a.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is handed to the caller in Antwort::ort rather than followed, so the next address
    // passes adressePruefen before anything is sent to it.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    // Together with the next option this ends a transfer that stays below one byte per second for
    // 600 seconds; a slow one that keeps moving has no total limit.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // A server that indexes a large collection may think for minutes before it answers.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 600L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    const std::string benutzer = benutzerAus(a.url);
    // Once the keyring has given a password it takes the place of ~/.netrc for the rest of the
    // connection. The user in the URL goes before the remembered one.
    if (!passwort_.empty()) {
        // curl copies both.
        curl_easy_setopt(c, CURLOPT_USERNAME, benutzer.empty() ? benutzer_.c_str() : benutzer.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, passwort_.c_str());
    } else if (!netrc_.empty()) {
        curl_easy_setopt(c, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_OPTIONAL));
        curl_easy_setopt(c, CURLOPT_NETRC_FILE, netrc_.c_str());
        // The request is watched only while no user name is known. curl calls the debug function
        // only with VERBOSE on, and the reset at the next request switches both off again.
        if (benutzer.empty() && benutzer_.empty()) {
            curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, anmeldungLesen);
            curl_easy_setopt(c, CURLOPT_DEBUGDATA, &benutzer_);
            curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
        }
    }
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, a.methode.c_str());
    // CUSTOMREQUEST replaces just the verb; these branches decide whether a body goes out. A
    // PROPFIND with empty text still sends a body of length 0, a DELETE without text sends none.
    if (a.methode == "GET") {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else if (a.methode != "DELETE" || !a.text.empty()) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, a.text.c_str());
        // The explicit size keeps curl from measuring the text with strlen, which would cut it at
        // a null byte.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(a.text.size()));
    }
    curl_slist* liste = nullptr;
    // A body is never sent on a 100-continue round trip: it costs a wait per request.
    liste = curl_slist_append(liste, "Expect:");
    for (const std::string& k : a.kopfzeilen)
        liste = curl_slist_append(liste, k.c_str());
    kopf = liste;
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, liste);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, textSammeln);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &antwort.text);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, kopfLesen);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &antwort);
}

void Verbindung::abschliessen(CURL* c, const std::string& url, Antwort& antwort) {
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &antwort.status);
    char* ort = nullptr;
    // This is the absolute address curl would have gone to, null when there was no redirect. The
    // string belongs to the handle, so it is copied.
    if (curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &ort) == CURLE_OK && ort)
        antwort.ort = ort;
    // A 1xx/3xx header block before the final one must not leave a stale ETag behind.
    if (antwort.status < 200 || antwort.status >= 300)
        antwort.etag.clear();
    // The first name known stays: one that anmeldungLesen noted during the transfer is not
    // overwritten, and neither is one from an earlier URL.
    if (benutzer_.empty()) {
        const std::string b = benutzerAus(url);
        if (!b.empty())
            benutzer_ = b;
    }
}

namespace {

[[noreturn]] void abgelehnt(const std::string& url) {
    throw NetzFehler(ohneBenutzer(url) +
                     ": Anmeldung abgelehnt (401). Benutzer und Passwort gehören in ~/.netrc "
                     "oder in den Schlüsselbund (siehe „man adressen“).");
}

}  // namespace

bool Verbindung::schluesselbundFragen(const std::string& url) {
    // The keyring is asked once per connection, whatever it answers. A further 401 gets false here
    // and ends in abgelehnt instead of a loop.
    if (std::exchange(schluesselbundGefragt_, true))
        return false;
    const Url u = zerlegen(url);
    std::string benutzer = teil(u.get(), CURLUPART_USER, CURLU_URLDECODE);
    // Without a name in the URL, the login noted from ~/.netrc is looked up. If that is empty too,
    // schluesselbundPasswort returns nothing.
    if (benutzer.empty())
        benutzer = benutzer_;
    passwort_ = schluesselbundPasswort(teil(u.get(), CURLUPART_SCHEME), teil(u.get(), CURLUPART_HOST),
                                       benutzer);
    return !passwort_.empty();
}

namespace {

struct KopfFrei {
    void operator()(void* k) const noexcept { curl_slist_free_all(static_cast<curl_slist*>(k)); }
};
using Kopf = std::unique_ptr<void, KopfFrei>;

}  // namespace

Antwort Verbindung::ausfuehren(const Anfrage& a) {
    Antwort antwort;
    void* roh = nullptr;
    einrichten(curl_, a, antwort, roh);
    const Kopf kopf(roh);
    const CURLcode rc = curl_easy_perform(curl_);
    // Only a failed transfer throws here. A 404 or 500 is a completed one and goes back to the
    // caller with its status.
    if (rc != CURLE_OK)
        throw NetzFehler(ohneBenutzer(a.url) + ": " + curl_easy_strerror(rc));
    abschliessen(curl_, a.url, antwort);
    return antwort;
}

Antwort Verbindung::anfrage(const std::string& methode, const std::string& url,
                            const std::string& text, const std::vector<std::string>& kopfzeilen) {
    const Anfrage a{methode, url, text, kopfzeilen};
    Antwort antwort = ausfuehren(a);
    // The second run sends the same request again, now with passwort_ set, and its answer replaces
    // the refused one.
    if (antwort.status == 401 && schluesselbundFragen(url))
        antwort = ausfuehren(a);
    if (antwort.status == 401)
        abgelehnt(url);
    return antwort;
}

void Verbindung::anfragen(const std::vector<Anfrage>& anfragen, std::size_t gleichzeitig,
                          const std::function<void(std::size_t, Antwort&&)>& fertig) {
    struct Platz {
        CURL* c = nullptr;
        std::size_t index = 0;
        Antwort antwort;
        Kopf kopf;
        bool belegt = false;
    };
    // At least one slot, and no more than there are requests: 8 wanted for 3 requests gives 3. An
    // empty list gives one slot that is never started, and the loop below returns in its first
    // round.
    gleichzeitig = std::max<std::size_t>(1, std::min(gleichzeitig, anfragen.size()));
    while (weitere_.size() + 1 < gleichzeitig) {
        CURL* c = curl_easy_init();
        if (!c)
            throw NetzFehler("Die Netzbibliothek curl kann nicht starten.");
        weitere_.push_back(c);
    }
    // The size is final: curl holds pointers to each slot's answer, and growing the vector would
    // move them.
    std::vector<Platz> plaetze(gleichzeitig);
    for (std::size_t i = 0; i < gleichzeitig; ++i)
        plaetze[i].c = i == 0 ? curl_ : weitere_[i - 1];
    // Lets every transfer go before the handle is freed, also when a failure ends the loop.
    struct Mehrfach {
        // Declared after `plaetze`, so it is destroyed first: transfers are detached while their
        // header lists and answers still exist.
        CURLM* m;
        std::vector<Platz>& plaetze;
        ~Mehrfach() {
            for (Platz& p : plaetze)
                if (p.belegt)
                    curl_multi_remove_handle(m, p.c);
            curl_multi_cleanup(m);
        }
    } mehrfach{curl_multi_init(), plaetze};
    if (!mehrfach.m)
        throw NetzFehler("Die Netzbibliothek curl kann nicht starten.");
    curl_multi_setopt(mehrfach.m, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(gleichzeitig));

    std::size_t naechste = 0;
    auto starten = [&](Platz& p) {
        p.index = naechste++;
        p.antwort = {};
        void* roh = nullptr;
        einrichten(p.c, anfragen[p.index], p.antwort, roh);
        p.kopf.reset(roh);
        curl_multi_add_handle(mehrfach.m, p.c);
        p.belegt = true;
    };
    for (Platz& p : plaetze)
        if (naechste < anfragen.size())
            starten(p);
    for (;;) {
        int laufend = 0;
        const CURLMcode mc = curl_multi_perform(mehrfach.m, &laufend);
        if (mc != CURLM_OK)
            throw NetzFehler(std::string("curl: ") + curl_multi_strerror(mc));
        int rest = 0;
        while (CURLMsg* nachricht = curl_multi_info_read(mehrfach.m, &rest)) {
            if (nachricht->msg != CURLMSG_DONE)
                continue;
            const auto p = std::find_if(plaetze.begin(), plaetze.end(), [&](const Platz& q) {
                return q.belegt && q.c == nachricht->easy_handle;
            });
            // Read before the handle is removed, because the message does not survive
            // curl_multi_remove_handle.
            const CURLcode rc = nachricht->data.result;
            curl_multi_remove_handle(mehrfach.m, p->c);
            // The slot is released before anything below can throw, so the destructor does not
            // remove its handle a second time.
            p->belegt = false;
            p->kopf.reset();
            const std::string& url = anfragen[p->index].url;
            if (rc != CURLE_OK)
                throw NetzFehler(ohneBenutzer(url) + ": " + curl_easy_strerror(rc));
            abschliessen(p->c, url, p->antwort);
            if (p->antwort.status == 401)
                abgelehnt(url);
            // Answers arrive in the order they finish, not in the order of the list; the index
            // tells which request each belongs to.
            fertig(p->index, std::move(p->antwort));
            if (naechste < anfragen.size())
                starten(*p);
        }
        // The slots decide, not `laufend`: that count dates from before the loop above, which may
        // have started new transfers. If it was 0 while a slot is taken, the wait is skipped and
        // curl runs again at once.
        if (std::none_of(plaetze.begin(), plaetze.end(), [](const Platz& q) { return q.belegt; }))
            return;
        if (laufend > 0) {
            const CURLMcode pc = curl_multi_poll(mehrfach.m, nullptr, 0, 1000, nullptr);
            if (pc != CURLM_OK)
                throw NetzFehler(std::string("curl: ") + curl_multi_strerror(pc));
        }
    }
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

// Returns a placeholder instead of throwing, since it is called while error messages are being
// built. A password is removed along with the user.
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
    // An empty name leaves the URL as it is, including a user already in it. Encoding keeps an "@"
    // in the name from ending it early: "a@b" becomes "a%40b".
    if (!benutzer.empty())
        curl_url_set(u.get(), CURLUPART_USER, benutzer.c_str(), CURLU_URLENCODE);
    return zusammen(u.get());
}

std::string benutzerAus(const std::string& url) {
    const Url u = zerlegen(url);
    return teil(u.get(), CURLUPART_USER, CURLU_URLDECODE);
}

}  // namespace abgleich
