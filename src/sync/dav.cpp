/*
 * Turns multistatus answers into plain structs and writes the XML bodies of the sync's queries,
 * both with libxml2. Reading parses the whole text into a tree, walks it with helpers that accept
 * null and match by namespace and local name, and copies out the values before the tree is freed.
 * Writing uses one Schreiber per body: the root element opens first and declares both prefixes,
 * the children rely on them, and fertig closes the document and hands out the text. No state is
 * kept between calls.
 */
#include "dav.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlwriter.h>

#include <cstring>
#include <functional>
#include <memory>

#include "http.h"

namespace abgleich {

namespace {

// Elements are told apart by these URIs, since each server chooses its own prefixes.
constexpr const char* Dav = "DAV:";
constexpr const char* CardDav = "urn:ietf:params:xml:ns:carddav";

// Type and namespace are checked first: text nodes between the elements, and elements without a
// namespace, have no URI to compare.
bool ist(const xmlNode* n, const char* ns, const char* name) {
    return n && n->type == XML_ELEMENT_NODE && n->ns &&
           std::strcmp(reinterpret_cast<const char*>(n->ns->href), ns) == 0 &&
           std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

// A null `n` gives null, so calls can be nested without checks: where prop is missing, the lookup
// inside it comes out null as well.
const xmlNode* kind(const xmlNode* n, const char* ns, const char* name) {
    for (const xmlNode* k = n ? n->children : nullptr; k; k = k->next)
        if (ist(k, ns, name))
            return k;
    return nullptr;
}

void kinder(const xmlNode* n, const char* ns, const char* name,
            const std::function<void(const xmlNode*)>& tun) {
    for (const xmlNode* k = n ? n->children : nullptr; k; k = k->next)
        if (ist(k, ns, name))
            tun(k);
}

// libxml2 allocates the content, so it is copied and freed here; a missing element reads as empty.
std::string textVon(const xmlNode* n) {
    if (!n)
        return {};
    xmlChar* t = xmlNodeGetContent(n);
    std::string s = t ? reinterpret_cast<const char*>(t) : "";
    xmlFree(t);
    return s;
}

// Indented XML puts line breaks around a value, which would otherwise become part of an href or
// token. Past the npos check a non-blank character exists, so the second search finds one too.
std::string getrimmt(std::string s) {
    const auto a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// "HTTP/1.1 404 Not Found" -> 404
int statusAus(const std::string& zeile) {
    const auto leer = zeile.find(' ');
    if (leer == std::string::npos)
        return 0;
    // stoi stops at the first non-digit and throws when there is no number or one too large; both
    // give 0, which is not a success status.
    try {
        return std::stoi(zeile.substr(leer + 1));
    } catch (...) {
        return 0;
    }
}

struct DokFrei {
    void operator()(xmlDoc* d) const noexcept { xmlFreeDoc(d); }
};
using Dokument = std::unique_ptr<xmlDoc, DokFrei>;

// Null when the text is not well-formed; the callers treat that like a wrong root element.
Dokument parsen(const std::string& xml) {
    // No network, no entity expansion: the answer comes from a server, not from us.
    Dokument d(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                             XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    return d;
}

// The writer: every value goes through libxml2's escaping.
class Schreiber {
  public:
    // The writer is created on puffer_, which therefore has to stay declared before w_.
    Schreiber() : puffer_(xmlBufferCreate()), w_(xmlNewTextWriterMemory(puffer_, 0)) {
        xmlTextWriterStartDocument(w_, nullptr, "UTF-8", nullptr);
    }
    // The writer goes first, as it still writes to the buffer when freed; after fertig it is
    // already gone and w_ is null.
    ~Schreiber() {
        if (w_)
            xmlFreeTextWriter(w_);
        xmlBufferFree(puffer_);
    }
    Schreiber(const Schreiber&) = delete;
    Schreiber& operator=(const Schreiber&) = delete;

    // Only the root passes `ns`; below it the prefix is enough, because the declaration is in
    // scope.
    void auf(const char* praefix, const char* name, const char* ns = nullptr) {
        xmlTextWriterStartElementNS(w_, x(praefix), x(name), x(ns));
    }
    void zu() { xmlTextWriterEndElement(w_); }
    void leer(const char* praefix, const char* name) {
        auf(praefix, name);
        zu();
    }
    void text(const char* praefix, const char* name, const std::string& wert) {
        xmlTextWriterWriteElementNS(w_, x(praefix), x(name), nullptr, x(wert.c_str()));
    }
    // Has to follow auf directly: an attribute can be added only while the start tag is open.
    void namensraum(const char* praefix, const char* ns) {
        std::string a = std::string("xmlns:") + praefix;
        xmlTextWriterWriteAttribute(w_, x(a.c_str()), x(ns));
    }
    // The last call on a Schreiber, made once. Freeing the writer flushes what it still holds, so
    // the buffer is read only afterwards.
    std::string fertig() {
        xmlTextWriterEndDocument(w_);
        xmlFreeTextWriter(w_);
        w_ = nullptr;
        return reinterpret_cast<const char*>(xmlBufferContent(puffer_));
    }

  private:
    static const xmlChar* x(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
    xmlBufferPtr puffer_;
    xmlTextWriterPtr w_;
};

}  // namespace

Mehrfachstatus mehrfachstatusLesen(const std::string& xml) {
    const Dokument d = parsen(xml);
    const xmlNode* wurzel = d ? xmlDocGetRootElement(d.get()) : nullptr;
    if (!ist(wurzel, Dav, "multistatus"))
        throw NetzFehler("Der Server antwortet nicht mit einer WebDAV-Liste (multistatus).");
    Mehrfachstatus m;
    // Stays empty for answers that carry no token, such as those to PROPFIND.
    m.token = getrimmt(textVon(kind(wurzel, Dav, "sync-token")));
    kinder(wurzel, Dav, "response", [&](const xmlNode* r) {
        Mitglied g;
        g.href = getrimmt(textVon(kind(r, Dav, "href")));
        // A removed member comes with a bare status such as 404 and no propstat.
        if (const xmlNode* s = kind(r, Dav, "status"))
            g.status = statusAus(getrimmt(textVon(s)));
        bool gefunden = false;
        kinder(r, Dav, "propstat", [&](const xmlNode* ps) {
            const int status = statusAus(getrimmt(textVon(kind(ps, Dav, "status"))));
            // Properties are grouped by status, and those the server lacks come under 404; values
            // are taken from the 2xx groups alone.
            if (status < 200 || status >= 300)
                return;
            gefunden = true;
            const xmlNode* prop = kind(ps, Dav, "prop");
            if (const xmlNode* e = kind(prop, Dav, "getetag"))
                g.etag = getrimmt(textVon(e));
            // Not trimmed like the other values: line breaks are part of a card.
            if (const xmlNode* k = kind(prop, CardDav, "address-data"))
                g.karte = textVon(k);
            if (kind(kind(prop, Dav, "resourcetype"), CardDav, "addressbook"))
                g.adressbuch = true;
            g.prinzipal = getrimmt(textVon(kind(kind(prop, Dav, "current-user-principal"), Dav, "href")));
            g.heimat = getrimmt(textVon(kind(kind(prop, CardDav, "addressbook-home-set"), Dav, "href")));
        });
        // With neither a status nor a successful propstat nothing was readable, so the default 200
        // must not stand.
        if (!kind(r, Dav, "status") && !gefunden)
            g.status = 404;
        m.mitglieder.push_back(std::move(g));
    });
    return m;
}

bool tokenAbgelehnt(const std::string& xml) {
    const Dokument d = parsen(xml);
    const xmlNode* wurzel = d ? xmlDocGetRootElement(d.get()) : nullptr;
    // A 403 can have other causes, so the named condition has to be present; an unreadable body
    // gives false, and auflisten then reports the 403 as an error.
    return ist(wurzel, Dav, "error") && kind(wurzel, Dav, "valid-sync-token");
}

namespace {

// What is asked of each member: its ETag and, with `karten`, its card.
void gefragt(Schreiber& s, bool karten) {
    s.auf("d", "prop");
    s.leer("d", "getetag");
    if (karten)
        s.leer("c", "address-data");
    s.zu();
}

}  // namespace

std::string syncAnfrage(const std::string& token, bool karten) {
    Schreiber s;
    s.auf("d", "sync-collection", Dav);
    s.namensraum("c", CardDav);
    // Written even when empty, which asks for the full listing; level 1 below limits it to direct
    // members.
    s.text("d", "sync-token", token);
    s.text("d", "sync-level", "1");
    gefragt(s, karten);
    s.zu();
    return s.fertig();
}

std::string multigetAnfrage(const std::vector<std::string>& hrefs) {
    Schreiber s;
    s.auf("c", "addressbook-multiget", CardDav);
    s.namensraum("d", Dav);
    gefragt(s, true);
    for (const std::string& h : hrefs)
        s.text("d", "href", h);
    s.zu();
    return s.fertig();
}

// Discovery sends this one body everywhere; its requests differ only in URL and Depth.
std::string propfindAnfrage() {
    Schreiber s;
    s.auf("d", "propfind", Dav);
    s.namensraum("c", CardDav);
    s.auf("d", "prop");
    s.leer("d", "current-user-principal");
    s.leer("c", "addressbook-home-set");
    s.leer("d", "resourcetype");
    s.zu();
    s.zu();
    return s.fertig();
}

}  // namespace abgleich
