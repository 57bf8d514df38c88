#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "anweisungen.h"
#include "austausch.h"
#include "eigenetabellen.h"
#include "kontakte.h"
#include "sqlquery.h"
#include "sqltransaction.h"
#include "vorbereitet.h"

namespace austausch {

namespace {

// An entry's content columns, in table order.
using Inhalt = std::array<std::string_view, InhaltsSpalten>;

// The content of the row whose column `wert` gives, or what else `wert` gives per column.
template <class T = std::string_view, class Wert>
constexpr std::array<T, InhaltsSpalten> inhaltVon(Wert wert) {
    std::array<T, InhaltsSpalten> t{};
    std::size_t i = 0;
    for (Spalte s : AlleSpalten)
        if (istInhalt(s))
            t[i++] = wert(s);
    return t;
}
// The parameters that carry the content columns, in the same order.
constexpr auto InhaltsParameter = inhaltVon<const char*>([](Spalte s) { return parameter(s); });

// The key under which equal entries meet: the content texts eight bytes at a time, each after
// its length, so no text can run into the next. A hit is only a candidate; the texts are
// compared after it.
std::uint64_t schluessel(const Inhalt& texte) {
    std::uint64_t h = 0x243F6A8885A308D3ull;
    // Every bit of w reaches the high bits through the product, and the shift brings the high
    // bits down for the next word.
    auto mischen = [&h](std::uint64_t w) {
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 32;
    };
    for (const std::string_view t : texte) {
        mischen(t.size());
        std::size_t i = 0;
        for (; i + 8 <= t.size(); i += 8) {
            std::uint64_t w;
            std::memcpy(&w, t.data() + i, 8);
            mischen(w);
        }
        if (i < t.size()) {
            std::uint64_t w = 0;
            std::memcpy(&w, t.data() + i, t.size() - i);
            mischen(w);
        }
    }
    // The table takes its key from the high half.
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 32);
}

// Key and rowid per row, open addressing: 16 bytes a row, where a node-based map of strings took
// ten times that for a large address book.
class Schluesseltabelle {
  public:
    // A row under its key: the file's line it came from (0 for a row that was there before) and
    // whether a record met it by its UID, with that record's line.
    class Platz {
      public:
        std::int64_t rowid() const { return rowid_; }
        // For equal texts: the line of the record the row came from or was met by, 0 if none.
        std::int32_t zeile() const { return (oben_ & Vorher) ? 0 : zeile_; }
        bool perUid() const { return oben_ & PerUid; }

      private:
        friend class Schluesseltabelle;
        static constexpr std::uint32_t PerUid = 1u << 31, Vorher = 1u << 30;
        static constexpr std::uint32_t Schluessel = Vorher - 1;
        std::uint32_t oben_ = 0;  // 30 bits of the key, the two marks above them
        std::int32_t zeile_ = -1;  // -1: free. With Vorher: the line of the UID, not of the texts
        std::int64_t rowid_ = 0;
    };
    static_assert(sizeof(Platz) == 16);

    // zeile: the file's line the row came from, 0 for a row that was there before.
    Platz& eintragen(std::uint64_t k, std::int64_t rowid, std::int32_t zeile) {
        if (2 * (belegt_ + 1) > plaetze_.size())
            wachsen();
        Platz p;
        p.oben_ = oben(k);
        p.zeile_ = zeile;
        p.rowid_ = rowid;
        ++belegt_;
        return einordnen(p);
    }
    // Room for n rows at once: growing keeps the old and the new table side by side, half as
    // much again as the table itself at the moment of the peak.
    void reservieren(std::size_t n) {
        int bits = std::max(bits_, 10);
        while ((std::size_t{1} << bits) < 2 * n)
            ++bits;
        if (bits != bits_)
            umziehen(bits);
    }
    // The first row under k for which f(platz) is true. Only part of a row's key is kept: a hit
    // is a candidate, which f confirms. Valid until the next eintragen.
    template <typename F>
    Platz* suchen(std::uint64_t k, F f) {
        if (plaetze_.empty())
            return nullptr;
        const std::uint32_t o = oben(k);
        for (std::size_t i = platz(o); plaetze_[i].zeile_ >= 0; i = (i + 1) & maske())
            if ((plaetze_[i].oben_ & Platz::Schluessel) == o && f(plaetze_[i]))
                return &plaetze_[i];
        return nullptr;
    }
    // The line of the record that met the row under k by its UID; none when no record did.
    std::optional<std::int32_t> uidZeile(std::uint64_t k, std::int64_t rowid) {
        const Platz* p =
            suchen(k, [rowid](const Platz& q) { return q.rowid_ == rowid && q.perUid(); });
        if (!p)
            return std::nullopt;
        if (p->oben_ & Platz::Vorher)
            return p->zeile_;
        if (const auto z = uidZeilen_.find(rowid); z != uidZeilen_.end())
            return z->second;
        return p->zeile_;
    }
    // The record on that line met the row by its UID.
    void perUidGetroffen(Platz& p, std::int32_t zeile) {
        if (p.zeile_ == zeile) {
            p.oben_ |= Platz::PerUid;
        } else if (p.zeile() == 0) {
            p.oben_ |= Platz::PerUid | Platz::Vorher;
            p.zeile_ = zeile;
        } else {
            // Rare: a record with equal texts met the row before; both lines are kept.
            uidZeilen_.emplace(p.rowid_, zeile);
            p.oben_ |= Platz::PerUid;
        }
    }
    // A record with equal texts met the row.
    void zeileSetzen(Platz& p, std::int32_t zeile) {
        if (p.oben_ & Platz::Vorher) {
            // Rare: the row was met by its UID and then by its texts; both lines are kept.
            uidZeilen_.emplace(p.rowid_, p.zeile_);
            p.oben_ &= ~Platz::Vorher;
        }
        p.zeile_ = zeile;
    }

  private:
    static std::uint32_t oben(std::uint64_t k) {
        return static_cast<std::uint32_t>(k >> 32) & Platz::Schluessel;
    }
    std::size_t maske() const { return plaetze_.size() - 1; }
    std::size_t platz(std::uint32_t oben) const {
        return static_cast<std::size_t>((oben * 0x9E3779B97F4A7C15ull) >> (64 - bits_));
    }
    Platz& einordnen(const Platz& p) {
        std::size_t i = platz(p.oben_ & Platz::Schluessel);
        while (plaetze_[i].zeile_ >= 0)
            i = (i + 1) & maske();
        return plaetze_[i] = p;
    }
    void wachsen() { umziehen(plaetze_.empty() ? 10 : bits_ + 1); }
    void umziehen(int bits) {
        std::vector<Platz> alt = std::move(plaetze_);
        bits_ = bits;
        plaetze_.assign(std::size_t{1} << bits_, Platz{});
        for (const Platz& p : alt)
            if (p.zeile_ >= 0)
                einordnen(p);
    }
    std::vector<Platz> plaetze_;
    std::size_t belegt_ = 0;
    int bits_ = 0;
    // The line of the UID for rows met both by UID and by equal texts.
    std::unordered_map<std::int64_t, std::int32_t> uidZeilen_;
};

// A whole number without leading zeros, as an INTEGER column would hold it; nothing otherwise.
std::optional<std::int64_t> ganzeZahl(std::string_view s) {
    if (s.empty() || s.size() > NummerHoechstensStellen ||
        !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t n = 0;
    std::from_chars(s.data(), s.data() + s.size(), n);
    return n;
}

// Our own file's numbers turned out not to be usable as a whole; the import starts again with
// new numbers.
struct NummernBelegt {};

// Takes the records into Namen as the reader hands them over: a record equal to a row already
// there or to an earlier record is skipped, every other one inserted at once. Nothing of the
// file is held but the key of each row and what the report needs.
class Importeur : public Leser {
  public:
    Importeur(SQLite3Connection& db, const std::string& zeitstempel, bool eigeneNummernErlaubt,
              std::size_t behalten)
        : db_(db),
          zeitstempel_(zeitstempel),
          eigeneNummernErlaubt_(eigeneNummernErlaubt),
          behalten_(behalten),
          gleich_(db, Anweisungen::GleicherEintrag.sql),
          gleichMitZeilen_(db, Anweisungen::GleicherEintragMitEigenschaften.sql),
          kontakte_(db) {
        // Only the keys and rowids of the rows already there are kept; a record whose key
        // matches is compared with those rows by rowid, so that a large address book is neither
        // held in memory nor scanned once per record.
        {
            Vorbereitet anzahl(db, Anweisungen::AnzahlZeilen.sql);
            anzahl.schritt();
            const auto zeilen = static_cast<std::size_t>(anzahl.zahl(0));
            schluessel_.reservieren(zeilen);
            if (eigeneNummernErlaubt_)
                nummern_.reserve(zeilen);
        }
        Vorbereitet alle(db, Anweisungen::ZeilenMitRowid.sql);
        // The rowid comes first, then the columns in table order.
        const auto spalte = [&alle](Spalte s) { return alle.text(1 + static_cast<int>(s)); };
        while (alle.schritt()) {
            schluessel_.eintragen(schluessel(inhaltVon(spalte)), alle.zahl(0), 0);
            if (eigeneNummernErlaubt_)
                if (const auto n = ganzeZahl(spalte(Spalte::ID)))
                    nummern_.push_back(*n);
        }
        std::sort(nummern_.begin(), nummern_.end());
    }

    void kopf(bool eigeneDatei, const std::string& hinweis) override {
        eigeneDatei_ = eigeneDatei;
        ergebnis.hinweis = hinweis;
        ergebnis.neuNummeriert = eigeneDatei && !eigeneNummernErlaubt_;
    }
    void hinweis(const std::string& h) override {
        ergebnis.hinweis += (ergebnis.hinweis.empty() ? "" : " ") + h;
    }

    void datensatz(const Datensatz& d) override {
        const Eintrag& e = d.eintrag;
        const Inhalt t = inhaltVon([&e](Spalte s) { return std::string_view(e[s]); });
        const std::uint64_t k = schluessel(t);
        const std::string_view datum = eigeneDatei_ ? std::string_view(e.datum) : zeitstempel_;
        // A record whose UID an entry has is that entry, as it is now elsewhere.
        if (!d.uid.empty()) {
            if (auto v = kontakte_.mitUid(d.uid)) {
                // The entry as it is now stands under the key of its texts, marked once a record
                // met it by its UID.
                const std::uint64_t jetzt =
                    schluessel(inhaltVon([v](Spalte s) { return std::string_view(v->eintrag[s]); }));
                if (const auto z = schluessel_.uidZeile(jetzt, v->rowid)) {
                    melden(
                        d.zeile, [&] { return "gleiche UID wie in Zeile " + std::to_string(*z); },
                        false, Auslassung::InDatei);
                    return;
                }
                // A CSV row brings no further lines: the entry keeps its own.
                const bool zeilenGleich =
                    d.eigenschaften.empty() || d.eigenschaften == v->eigenschaften;
                if (v->eintrag.gleicherInhalt(e) && zeilenGleich) {
                    melden(
                        d.zeile,
                        [&] { return "gleicher Eintrag schon vorhanden (Nummer " + v->nummer + ")"; },
                        true, Auslassung::Vorhanden);
                    ++ergebnis.doppelt;
                    auto* p = schluessel_.suchen(
                        jetzt, [v](const auto& q) { return q.rowid() == v->rowid; });
                    // None: texts the table stores otherwise than they were given.
                    schluessel_.perUidGetroffen(p ? *p : schluessel_.eintragen(jetzt, v->rowid, 0),
                                                d.zeile);
                    return;
                }
                kontakte_.aktualisieren(v->rowid, e, datum);
                if (!d.eigenschaften.empty())
                    kontakte_.eigenschaftenSetzen(v->rowid, d.eigenschaften);
                schluessel_.perUidGetroffen(schluessel_.eintragen(k, v->rowid, d.zeile), d.zeile);
                ++ergebnis.aktualisiert;
                return;
            }
        }
        // Equal texts: the row under this key that holds them; its line when it came from the
        // file, so that a repeat within the file names the line of the first. With further
        // lines, an entry that has none yet (and was not met in this file) takes them, and one
        // that has others is another contact: the search goes on to the next row with the same
        // texts, so that equal entries are each met once.
        bool uebernehmen = false;
        std::optional<std::string> nummer;
        Vorbereitet& abfrage = d.eigenschaften.empty() ? gleich_ : gleichMitZeilen_;
        auto* frueher = schluessel_.suchen(k, [&](const auto& p) {
            abfrage.binden(Anweisungen::Rowid, p.rowid());
            for (std::size_t i = 0; i < t.size(); ++i)
                abfrage.binden(InhaltsParameter[i], t[i]);
            const bool gleich = abfrage.schritt();
            std::string da;
            if (gleich) {
                nummer = abfrage.text(0);
                if (!d.eigenschaften.empty())
                    da = abfrage.text(1);
            }
            abfrage.zuruecksetzen();
            if (!gleich)
                return false;
            if (!d.eigenschaften.empty()) {
                uebernehmen = da.empty() && p.zeile() == 0;
                if (!uebernehmen && da != d.eigenschaften)
                    return false;
            }
            return true;
        });
        if (uebernehmen) {
            kontakte_.eigenschaftenSetzen(frueher->rowid(), d.eigenschaften);
            ++ergebnis.aktualisiert;
            schluessel_.zeileSetzen(*frueher, d.zeile);
            return;
        }
        if (frueher && frueher->zeile() > 0) {
            melden(
                d.zeile,
                [&] { return "gleicher Eintrag wie in Zeile " + std::to_string(frueher->zeile()); },
                true, Auslassung::InDatei);
            ++ergebnis.doppelt;
            return;
        }
        if (frueher) {
            melden(
                d.zeile, [&] { return "gleicher Eintrag schon vorhanden (Nummer " + *nummer + ")"; },
                true, Auslassung::Vorhanden);
            ++ergebnis.doppelt;
            schluessel_.zeileSetzen(*frueher, d.zeile);
            return;
        }

        std::string_view nummerNeu;
        if (eigeneDatei_ && eigeneNummernErlaubt_) {
            // Our own file keeps its numbers only as a whole: all whole numbers, none twice,
            // none in use.
            const auto n = ganzeZahl(e.nummer);
            if (!n || std::binary_search(nummern_.begin(), nummern_.end(), *n) || !nehmen(*n))
                throw NummernBelegt{};
            nummerNeu = e.nummer;
        } else {
            if (naechste_ == 0) {
                // Past every number the file ever gave, not only past the rows there now.
                Vorbereitet frei(db_, Anweisungen::NaechsteNummerGemerkt.sql);
                frei.schritt();
                naechste_ = frei.zahl(0);
                ergebnis.ersteNummer = std::to_string(naechste_);
            }
            nummerText_ = std::to_string(naechste_++);
            nummerNeu = nummerText_;
        }
        const std::int64_t rowid =
            kontakte_.hinzufuegen(nummerNeu, e, datum, d.uid, d.eigenschaften);
        auto& neu = schluessel_.eintragen(k, rowid, d.zeile);
        if (!d.uid.empty())
            schluessel_.perUidGetroffen(neu, d.zeile);
        ++ergebnis.hinzugefuegt;
    }

    void uebersprungen(Uebersprungen u) override {
        const Auslassung art = u.ohneVerlust ? Auslassung::Leer : Auslassung::Unlesbar;
        melden(std::move(u), art);
    }

    ImportErgebnis ergebnis;

  private:
    // False if the file gave this number before. Our own files list their numbers in ascending
    // order, which a sorted list holds in an eighth of a hash set's memory; the rest go to a set.
    bool nehmen(std::int64_t n) {
        if (genommenAufsteigend_.empty() || n > genommenAufsteigend_.back()) {
            genommenAufsteigend_.push_back(n);
            return true;
        }
        return !std::binary_search(genommenAufsteigend_.begin(), genommenAufsteigend_.end(), n) &&
               genommenUebrige_.insert(n).second;
    }
    void melden(Uebersprungen u, Auslassung art) {
        if (zaehlen(art))
            ergebnis.uebersprungen.push_back(std::move(u));
    }
    // Counts one more of the kind; true while its lines are still kept. A re-import skips every
    // record, and the reason of each is only written out for the first few.
    bool zaehlen(Auslassung art) { return ++ergebnis.jeAuslassung[static_cast<std::size_t>(art)] <= behalten_; }
    template <class Grund>
    void melden(int zeile, Grund grund, bool ohneVerlust, Auslassung art) {
        if (zaehlen(art))
            ergebnis.uebersprungen.push_back({zeile, grund(), ohneVerlust});
    }

    SQLite3Connection& db_;
    std::string_view zeitstempel_;
    bool eigeneNummernErlaubt_;
    std::size_t behalten_;
    bool eigeneDatei_ = false;
    // By position: the rowid, then the content texts in table order.
    Vorbereitet gleich_;
    Vorbereitet gleichMitZeilen_;
    Schluesseltabelle schluessel_;
    std::vector<std::int64_t> nummern_;  // sorted: a third of a hash set's memory
    std::vector<std::int64_t> genommenAufsteigend_;
    std::unordered_set<std::int64_t> genommenUebrige_;
    std::int64_t naechste_ = 0;
    std::string nummerText_;
    Kontaktschreiber kontakte_;
};

}  // namespace

ImportErgebnis importieren(SQLite3Connection& db, const std::function<void(Leser&)>& quelle,
                           const std::string& zeitstempel, std::size_t behalten) {
    // Taking the write lock at once keeps another writer from slipping in between the checks and
    // the inserts.
    SQLTransaction transaktion(db);
    transaktion.startWriting();
    try {
        // A file without the program's own tables gets them with this import, or not at all.
        eigeneTabellenSichern(db);
        for (const bool eigeneNummern : {true, false}) {
            db.execute(Anweisungen::EigeneNummernMerken);
            try {
                Importeur importeur(db, zeitstempel, eigeneNummern, behalten);
                quelle(importeur);
                db.execute(Anweisungen::EigeneNummernBehalten);
                transaktion.commit();
                return std::move(importeur.ergebnis);
            } catch (const NummernBelegt&) {
                db.execute(Anweisungen::EigeneNummernVerwerfen);
                db.execute(Anweisungen::EigeneNummernBehalten);
            }
        }
        throw std::logic_error("Import ohne Ende");  // the second round never throws NummernBelegt
    } catch (...) {
        try {
            transaktion.rollback();
        } catch (...) {
            // The first failure is the one to report; SQLite rolls back on close in any case.
        }
        throw;
    }
}

ImportErgebnis importieren(SQLite3Connection& db, const Gelesen& gelesen,
                           const std::string& zeitstempel) {
    return importieren(
        db,
        [&](Leser& leser) {
            leser.kopf(gelesen.eigeneDatei, gelesen.hinweis);
            // Records and skipped ones in file order, as a reader hands them over.
            auto d = gelesen.datensaetze.begin();
            auto u = gelesen.uebersprungen.begin();
            while (d != gelesen.datensaetze.end() || u != gelesen.uebersprungen.end()) {
                if (u == gelesen.uebersprungen.end() ||
                    (d != gelesen.datensaetze.end() && d->zeile < u->zeile))
                    leser.datensatz(*d++);
                else
                    leser.uebersprungen(*u++);
            }
        },
        zeitstempel);
}

}  // namespace austausch
