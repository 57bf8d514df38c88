/*
 * Checks through SQL statements whether the program's own tables are complete, and runs the set-up
 * statements for both groups when a check says no. The checks go through a caller's query or
 * straight over the connection; the repair has one implementation, which the query overload hands
 * over to. Separately, a declared column type is mapped to the way SQLite stores a number, and
 * time-ordered UIDs are built from a state that only counts upwards.
 */
#include "eigenetabellen.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <span>
#include <string>

#include "datenbankfehler.h"
#include "sqlite3connection.h"
#include "sqlquery.h"
#include "sqltransaction.h"
#include "vorbereitet.h"

namespace {

// The statement must yield its answer as the text "1" in the first column. The query is shared
// with the caller, so its previous statement and result are gone afterwards.
bool ja(SQLQuery& query, const Anweisung& anweisung) {
    query.close();
    query.setSQL(anweisung);
    query.open();
    const bool wahr = query.field(0) == "1";
    query.close();
    return wahr;
}

// The write lock taken first, and the set-up's statements, fail as the change the user asked
// for, not as transaction control.
DatenbankFehler alsAnweisung(const DatenbankFehler& e) {
    return DatenbankFehler(e.what(), e.code(), DatenbankFehler::Quelle::Anweisung);
}

}  // namespace

bool nummernstandVollstaendig(SQLQuery& query) {
    return ja(query, Anweisungen::NummernstandVollstaendig) &&
           ja(query, Anweisungen::NummernstandBelegt);
}

bool eigeneTabellenVollstaendig(SQLQuery& query) {
    return nummernstandVollstaendig(query) && ja(query, Anweisungen::KontaktdatenVollstaendig);
}

void schreibenBeginnen(SQLite3Connection& verbindung) {
    try {
        verbindung.execute(Anweisungen::SchreibendBeginnen);
    } catch (const DatenbankFehler& e) {
        throw alsAnweisung(e);
    }
}

void eigeneTabellenSichern(SQLTransaction& transaktion, SQLQuery& query) {
    if (eigeneTabellenVollstaendig(query))
        return;
    query.close();
    eigeneTabellenSichern(transaktion.database());
}

// Asks the same three questions as eigeneTabellenVollstaendig(), but with statements of its own,
// so no caller's query is disturbed. A question that returns no row counts as no.
void eigeneTabellenSichern(SQLite3Connection& verbindung) {
    auto ja = [&](const Anweisung& anweisung) {
        Vorbereitet frage(verbindung, anweisung.sql);
        return frage.schritt() && frage.zahl(0) == 1;
    };
    if (ja(Anweisungen::NummernstandVollstaendig) && ja(Anweisungen::NummernstandBelegt) &&
        ja(Anweisungen::KontaktdatenVollstaendig))
        return;
    // Stays empty inside a caller's transaction; the set-up then becomes permanent only with the
    // caller's commit.
    std::optional<SQLTransaction> eigene;
    if (!verbindung.inTransaction()) {
        eigene.emplace(verbindung);
        eigene->startWriting();
    }
    for (const auto& schritte : {std::span<const Anweisung>(Anweisungen::NummernstandEinrichten),
                                 std::span<const Anweisung>(Anweisungen::KontaktdatenEinrichten)})
        for (const Anweisung& anweisung : schritte) {
            try {
                verbindung.execute(anweisung.sql);
            } catch (const DatenbankFehler& e) {
                throw alsAnweisung(e);
            }
        }
    if (eigene)
        eigene->commit();
}

Nummernart nummernart(std::string_view typ) {
    std::string t(typ);
    std::transform(t.begin(), t.end(), t.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    const auto hat = [&t](const char* teil) { return t.find(teil) != std::string::npos; };
    // The order of the tests decides: "FLOATING POINT" contains INT and is therefore Ganz,
    // although FLOA would match further down.
    if (hat("INT"))
        return Nummernart::Ganz;
    if (hat("CHAR") || hat("CLOB") || hat("TEXT") || hat("BLOB") || t.empty())
        return Nummernart::Text;
    if (hat("REAL") || hat("FLOA") || hat("DOUB"))
        return Nummernart::Gleitend;
    return Nummernart::Ganz;  // NUMERIC: a whole number's text becomes an integer
}

Nummernart nummernart(SQLite3Connection& verbindung) {
    Vorbereitet typ(verbindung, Anweisungen::NummerTyp.sql);
    // Without a row the type is empty, which gives Text.
    return nummernart(typ.schritt() ? typ.text(0) : std::string_view());
}

UidGeber::UidGeber() {
    std::random_device quelle;
    std::seed_seq saat{quelle(), quelle(), quelle(), quelle()};
    zufall_.seed(saat);
    // 9 characters of prefix and 36 of UUID, so later calls need no new allocation.
    text_.reserve(45);
}

std::string_view UidGeber::naechste() {
    const auto jetzt = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::system_clock::now().time_since_epoch())
            .count());
    constexpr std::uint64_t Unten = (std::uint64_t{1} << 62) - 1, Oben = 0xFFF;
    if (jetzt > zeit_) {
        zeit_ = jetzt;
        const std::uint64_t z = zufall_();
        unten_ = z & Unten;
        // The top bit left clear, so that counting up within the millisecond has room.
        oben_ = (z >> 53) & 0x7FF;
    } else if (unten_ < Unten) {
        ++unten_;  // the same millisecond, or the clock went back: keep counting up
    } else {
        // The 62 bits are used up: carry into oben_, and from there into zeit_. zeit_ may then run
        // ahead of the clock, and counting goes on until the clock passes it.
        unten_ = 0;
        if (oben_ < Oben) {
            ++oben_;
        } else {
            oben_ = 0;
            ++zeit_;
        }
    }
    static constexpr char Ziffern[] = "0123456789abcdef";
    char u[32];
    // Fills the digits from the right, lowest four bits first; leading zeros are kept.
    const auto schreiben = [&u](int von, int stellen, std::uint64_t wert) {
        for (int i = von + stellen - 1; i >= von; --i, wert >>= 4)
            u[i] = Ziffern[wert & 0xF];
    };
    schreiben(0, 12, zeit_ & 0xFFFFFFFFFFFF);
    // The digit 7 is the version: oben_ = 0x2a gives "702a".
    schreiben(12, 4, 0x7000 | oben_);
    // The two top bits become 10, the variant, so this group starts with 8, 9, a or b.
    schreiben(16, 16, (std::uint64_t{2} << 62) | unten_);
    text_.assign("urn:uuid:");
    text_.append(u, 8).append(1, '-').append(u + 8, 4).append(1, '-').append(u + 12, 4);
    text_.append(1, '-').append(u + 16, 4).append(1, '-').append(u + 20, 12);
    return text_;
}
