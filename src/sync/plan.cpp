/*
 * Decides what has to change in the file and on the server, without writing to either. Each card
 * is compared three ways: the entry, the server's card and the basis, which is the card as saved
 * by an earlier sync. planen goes through the fetched cards, then the deleted hrefs, then whatever
 * is left, and gathers file changes, cards to send, state records and conflicts in one Plan. When
 * the server refuses a send, nachholen merges again and adds to that same plan.
 */
#include "plan.h"

#include "spalten.h"

namespace abgleich {

namespace {

// Nothing is deleted unasked where a side would lose more than this many and most of its cards.
constexpr int MassenGrenze = 10;

// Empty parts leave no gap: number 12 without a first name gives "12", one space and the last
// name.
std::string nameVon(const std::string& nummer, const austausch::Eintrag& e) {
    std::string s = nummer;
    for (const std::string* t : {&e.vorname, &e.nachname})
        if (!t->empty())
            s += (s.empty() ? "" : " ") + *t;
    return s;
}

// The server's card as the entry `uid` takes it, stamped with its REV where it has one.
Lokalaenderung vomServer(const Geholt& h, const std::string& uid,
                         const std::optional<Karte>& vorher, const std::string& jetzt) {
    Karte k = h.karte;
    // The entry's UID may differ from the one in the server's card, so it is set explicitly.
    k.uid = uid;
    k.eintrag.datum = datumAusRev(h.karte.rev());
    // Without a readable REV the time of the sync serves as the stamp.
    if (k.eintrag.datum.empty())
        k.eintrag.datum = jetzt;
    return {false, uid, vorher, std::move(k)};
}

// Good for one planen call: the constructor moves the entries out of `e`, and planen moves the
// plan out. gespeichert_ points into `e`, which has to outlive the object.
class Planer {
  public:
    explicit Planer(Eingabe& e);
    Plan planen();

  private:
    Lokal* lokalMit(const std::string& uid);
    const std::optional<Karte>& basis(const Gespeichert& g);
    void senden(std::string href, const std::string& uid, std::string etag,
                std::optional<Karte> basis, const Lokal* l, bool neu);
    void vergleichen(const Geholt& h, const std::string& uid, const std::optional<Karte>& basis);
    void nurLokal(const Geholt& h, const std::string& uid, const std::optional<Karte>& basis);
    std::string uidFuer(const Geholt& h);
    void geholtPlanen();
    void geloeschtPlanen();
    void unerwaehntPlanen();

    Eingabe& e_;
    Plan p_;
    std::map<std::string, Lokal> lokal_;                      // by UID
    std::map<std::string, const Gespeichert*> gespeichert_;  // by href
    std::unordered_map<std::string, std::string> hrefVonUid_;
    // Entries the server has no card for, by content: another client may have made the same
    // person, or a book synced before UIDs sent it without recording it.
    std::unordered_map<std::string, std::string> ohneKarteNachInhalt_;  // -> uid
    std::set<std::string> erledigt_;                                    // entries dealt with
    std::map<std::string, std::optional<Karte>> basen_;  // read once each, by href
};

Planer::Planer(Eingabe& e) : e_(e) {
    for (Lokal& l : e_.lokal) {
        // Copied before the move takes the card it sits in.
        const std::string uid = l.karte.uid;
        lokal_.emplace(uid, std::move(l));
    }
    for (const Gespeichert& g : e_.gespeichert) {
        hrefVonUid_[g.uid] = g.href;
        gespeichert_.emplace(g.href, &g);
    }
    // Needs hrefVonUid_ complete. Of several entries with the same content emplace keeps the
    // first, the one with the lowest UID.
    for (const auto& [uid, l] : lokal_)
        if (!hrefVonUid_.count(uid))
            ohneKarteNachInhalt_.emplace(l.karte.eintrag.inhaltsSchluessel(), uid);
    p_.lokalAnzahl = lokal_.size();
    p_.serverAnzahl = e_.serverAnzahl;
}

Lokal* Planer::lokalMit(const std::string& uid) {
    const auto l = lokal_.find(uid);
    return l == lokal_.end() ? nullptr : &l->second;
}

// An unreadable basis is remembered as nullopt too and counts as none. The reference stays valid
// while basen_ grows, because std::map does not move its elements.
const std::optional<Karte>& Planer::basis(const Gespeichert& g) {
    auto b = basen_.find(g.href);
    if (b == basen_.end())
        b = basen_.emplace(g.href, karteLesen(e_.basisText(g.uid))).first;
    return b->second;
}

void Planer::senden(std::string href, const std::string& uid, std::string etag,
                    std::optional<Karte> basis, const Lokal* l, bool neu) {
    Senden s{std::move(href), uid, std::move(etag), std::move(basis), {}, {}, {}, {}, neu};
    // Without an entry this is a deletion: karte and lokal stay empty, which is how nachholen
    // recognises it.
    if (l) {
        s.karte = l->karte;
        s.text = karteSchreiben(l->karte);
        s.nummer = l->nummer;
        s.lokal = l->karte;
    }
    p_.senden.push_back(std::move(s));
}

void Planer::nurLokal(const Geholt& h, const std::string& uid, const std::optional<Karte>& b) {
    // Without a basis the card is simply new here; only with one does it undo a deletion, and only
    // then is it counted in zurueck.
    if (!b || !b->gleich(h.karte)) {
        // New on the server, or changed there while deleted here: it comes (back).
        p_.lokalAendern(vomServer(h, uid, std::nullopt, e_.jetzt));
        if (b)
            ++p_.zurueck;
        p_.zustand.push_back({uid, h.href, h.etag, h.text});
    } else {
        // Deleted here, unchanged there.
        senden(h.href, uid, h.etag, b, nullptr, false);
        ++p_.serverLoeschungen;
    }
}

void Planer::vergleichen(const Geholt& h, const std::string& uid,
                         const std::optional<Karte>& b) {
    const Lokal* l = lokalMit(uid);
    // Keeps unerwaehntPlanen from sending the entry once more and uidFuer from giving it to a
    // second card.
    erledigt_.insert(uid);
    if (!l)
        return nurLokal(h, uid, b);
    // Without a basis nothing shows which side changed, so an entry that differs from the card is
    // merged, not overwritten.
    const bool lokalGeaendert = !b || !b->gleich(l->karte);
    const bool beideGleich = l->karte.gleich(h.karte);
    if (!lokalGeaendert || beideGleich) {
        if (!beideGleich)
            p_.lokalAendern(vomServer(h, uid, l->karte, e_.jetzt));
        // Recorded even when the contents agree, since the ETag may be new and a later send with
        // the old one would be refused.
        p_.zustand.push_back({uid, h.href, h.etag, h.text});
        return;
    }
    Karte neu = zusammenfuehren(b, l->karte, h.karte, l->nummer, e_.jetzt, p_.konflikte);
    neu.uid = uid;
    if (!neu.gleich(l->karte))
        p_.lokalAendern({false, uid, l->karte, neu});
    // The merge took nothing from the entry that the server lacks, so there is nothing to send.
    // Otherwise no state is recorded here: the server has yet to accept the card.
    if (neu.gleich(h.karte)) {
        p_.zustand.push_back({uid, h.href, h.etag, h.text});
        return;
    }
    // Written before `neu` is moved away. The server's card goes along as the basis, so a refused
    // send is merged against what was known of it here.
    std::string text = karteSchreiben(neu);
    p_.senden.push_back({h.href, uid, h.etag, h.karte, std::move(neu), std::move(text), l->nummer,
                         l->karte, false});
}

// The entry a card the file has never seen belongs to: the one with its UID, else one with
// the same content that has no card yet, else a new one.
std::string Planer::uidFuer(const Geholt& h) {
    std::string uid = h.karte.uid;
    if (!uid.empty() && lokal_.count(uid) && !erledigt_.count(uid))
        return uid;
    const auto n = ohneKarteNachInhalt_.find(h.karte.eintrag.inhaltsSchluessel());
    if (n != ohneKarteNachInhalt_.end() && !erledigt_.count(n->second)) {
        // Copied because the erase destroys the original.
        const std::string alt = n->second;
        ohneKarteNachInhalt_.erase(n);
        // A UID that is missing or belongs to another entry cannot be taken over, so this one
        // keeps its own.
        if (uid.empty() || lokal_.count(uid))
            return alt;
        // The entry takes the card's UID.
        auto knoten = lokal_.extract(alt);
        // Recorded before the UID is replaced, so the card in it still has the old one.
        p_.uidwechsel.push_back({knoten.mapped().nummer, uid, knoten.mapped().karte});
        knoten.key() = uid;
        knoten.mapped().karte.uid = uid;
        lokal_.insert(std::move(knoten));
        return uid;
    }
    // A UID found in lokal_ here belongs to an entry already dealt with, so the card gets a new
    // one.
    if (uid.empty() || lokal_.count(uid))
        uid = e_.neueUid();
    return uid;
}

void Planer::geholtPlanen() {
    std::map<std::string, const Geholt*> geholt;  // by href, in a fixed order
    for (const Geholt& h : e_.geholt)
        geholt[h.href] = &h;
    for (const auto& [href, h] : geholt) {
        auto g = gespeichert_.find(href);
        // An unknown href with a recorded UID is taken as the same card at a new address, and so
        // compared with its basis.
        if (g == gespeichert_.end() && !h->karte.uid.empty())
            if (const auto u = hrefVonUid_.find(h->karte.uid); u != hrefVonUid_.end())
                g = gespeichert_.find(u->second);
        if (g != gespeichert_.end()) {
            // Removes the record under the old href.
            if (g->second->href != href)
                p_.zustand.push_back({g->second->uid, g->second->href, "", "", true});
            vergleichen(*h, g->second->uid, basis(*g->second));
            continue;
        }
        vergleichen(*h, uidFuer(*h), std::nullopt);
    }
}

void Planer::geloeschtPlanen() {
    for (const std::string& href : e_.geloescht) {
        // at throws for an unknown href: `geloescht` may hold only hrefs that are in the saved
        // state.
        const Gespeichert& g = *gespeichert_.at(href);
        const Lokal* l = lokalMit(g.uid);
        erledigt_.insert(g.uid);
        if (!l) {
            // Gone on both sides, so only the record is removed.
            p_.zustand.push_back({g.uid, href, "", "", true});
            continue;
        }
        const auto& b = basis(g);
        // An entry is deleted only when it provably equals its basis. Otherwise it is sent with an
        // empty ETag, which makes CardDav create the card anew.
        if (b && b->gleich(l->karte)) {
            p_.lokalAendern({true, g.uid, l->karte, {}});
            ++p_.lokalLoeschungen;
        } else {
            // Changed here, deleted there: the change wins and goes back to the server.
            senden(href, g.uid, "", b, l, false);
            ++p_.zurueck;
        }
    }
}

void Planer::unerwaehntPlanen() {
    std::set<std::string> geholt;
    for (const Geholt& h : e_.geholt)
        geholt.insert(h.href);
    for (const auto& [href, g] : gespeichert_) {
        // erledigt_ also covers a card fetched under a new href, whose old record is still in
        // gespeichert_.
        if (geholt.count(href) || e_.geloescht.count(href) || erledigt_.count(g->uid))
            continue;
        const Lokal* l = lokalMit(g->uid);
        const auto& b = basis(*g);
        if (!l) {
            // The saved ETag protects the card: if it changed after all, the server refuses the
            // deletion.
            senden(href, g->uid, g->etag, b, nullptr, false);
            ++p_.serverLoeschungen;
        } else if (!b || !b->gleich(l->karte)) {
            senden(href, g->uid, g->etag, b, l, false);
        }
    }
    // No record and no fetched card matched: these are new to the server.
    for (const auto& [uid, l] : lokal_)
        if (!hrefVonUid_.count(uid) && !erledigt_.count(uid))
            senden(e_.neueHref(uid), uid, "", std::nullopt, &l, true);
}

Plan Planer::planen() {
    geholtPlanen();
    geloeschtPlanen();
    // The server did not mention these: unchanged there.
    unerwaehntPlanen();
    return std::move(p_);
}

}  // namespace

void Plan::lokalAendern(Lokalaenderung a) {
    // lokalNach_ holds positions in `lokal`, so its elements must not be removed or reordered.
    const auto [i, neu] = lokalNach_.emplace(a.uid, lokal.size());
    if (neu) {
        lokal.push_back(std::move(a));
    } else {
        // A second change to an entry replaces the first but keeps its `vorher`, the state before
        // any change of this plan.
        a.vorher = std::move(lokal[i->second].vorher);
        lokal[i->second] = std::move(a);
    }
}

Plan planen(Eingabe eingabe) {
    return Planer(eingabe).planen();
}

bool zuVielLoeschen(const Plan& p) {
    auto zuViel = [](int n, std::size_t von) {
        // Both conditions have to hold: 11 of 21 is too many (22 > 21), 11 of 22 is not, and 10 of
        // 10 passes.
        return n > MassenGrenze && static_cast<std::size_t>(n) * 2 > von;
    };
    return zuViel(p.lokalLoeschungen, p.lokalAnzahl) || zuViel(p.serverLoeschungen, p.serverAnzahl);
}

Karte zusammenfuehren(const std::optional<Karte>& basis, const Karte& lokal, const Karte& server,
                      const std::string& nummer, const std::string& jetzt,
                      std::vector<Konflikt>& konflikte) {
    austausch::Eintrag e = lokal.eintrag;
    // The entry's change is as old as its stamp, whatever REV the lines it kept still say.
    const auto lokalZeit = zeitAusDatum(lokal.eintrag.datum);
    const auto serverZeit = zeitAusRev(server.rev());
    // Settles every conflict of the card the same way. The entry wins on equal times or without a
    // readable REV; it loses when only its own stamp is unreadable.
    const bool serverNeuer = serverZeit && (!lokalZeit || *serverZeit > *lokalZeit);
    for (Spalte spalte : AlleSpalten) {
        if (!istInhalt(spalte))
            continue;
        const std::string& l = lokal.eintrag[spalte];
        const std::string& s = server.eintrag[spalte];
        // `e` starts as the local entry, so keeping its value takes no step. Basis A, local B,
        // server A keeps B; A, A, C takes C; A, B, C is a conflict. Without a basis every
        // difference is one.
        if (l == s || (basis && s == basis->eintrag[spalte]))
            continue;
        if (basis && l == basis->eintrag[spalte]) {
            e[spalte] = s;
            continue;
        }
        // The value that wins comes before the one that loses.
        konflikte.push_back({nummer, nameVon(nummer, lokal.eintrag),
                             beschreibung(spalte).bezeichnung, serverNeuer ? s : l,
                             serverNeuer ? l : s, serverNeuer});
        if (serverNeuer)
            e[spalte] = s;
    }
    Karte k = server.mitWeiteren(weitereZusammenfuehren(
        basis ? basis->weitere() : std::vector<std::string_view>{}, lokal.weitere(),
        server.weitere()));
    e.datum = jetzt;
    k.eintrag = std::move(e);
    // The entry's UID stays, whatever the server's card says.
    k.uid = lokal.uid;
    return k;
}

// True means that `s` is ready to be sent again; false means that the plan already holds all that
// is left to do. `h` is the card as it is now, nullopt when it is gone.
bool nachholen(Senden& s, const std::optional<Geholt>& h, const std::string& stempel, Plan& p) {
    if (!h) {
        if (!s.karte) {
            // The deletion wanted here has already happened; only the record remains to be
            // removed.
            p.zustand.push_back({s.uid, s.href, "", "", true});
            return false;
        }
        s.etag.clear();  // gone meanwhile: a new card again
        return true;
    }
    if (!s.karte || !s.lokal) {
        // Deleted here, changed there: the change wins.
        p.lokalAendern(vomServer(*h, s.uid, std::nullopt, stempel));
        p.zustand.push_back({s.uid, s.href, h->etag, h->text});
        ++p.zurueck;
        return false;
    }
    Karte neu = zusammenfuehren(s.basis, *s.karte, h->karte, s.nummer, stempel, p.konflikte);
    neu.uid = s.uid;
    p.lokalAendern({false, s.uid, s.lokal, neu});
    if (neu.gleich(h->karte)) {
        p.zustand.push_back({s.uid, s.href, h->etag, h->text});
        return false;
    }
    // ETag and basis move on to the card just merged, so another refusal merges only what changed
    // after it.
    s.etag = h->etag;
    s.basis = h->karte;
    s.text = karteSchreiben(neu);
    s.karte = std::move(neu);
    return true;
}

}  // namespace abgleich
