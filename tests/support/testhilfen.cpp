/*
 * Creates and inspects address book databases directly through SQLite, and supplies temporary
 * folders, file access and ICU text functions. Fremdverbindung owns one database handle; the free
 * functions taking a file name open one for the length of a single call. erzeugeDatenbank takes
 * its table definition from Anweisungen but inserts the rows itself. The text functions compute
 * German sort keys and case folding straight from ICU, as a yardstick independent of the program's
 * code.
 */
#include "testhilfen.h"
#include <fstream>
#include <sstream>

#include <sqlite3.h>
#include <stdlib.h>
#include <unicode/coll.h>
#include <unicode/sortkey.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <memory>
#include <stdexcept>

#include "anweisungen.h"

namespace testhilfen {

TempVerzeichnis::TempVerzeichnis() {
    // mkdtemp replaces the six X in place and creates the directory, so it needs a writable
    // buffer, and pfad_ can be set only afterwards.
    std::string muster = (std::filesystem::temp_directory_path() / "adressen-test-XXXXXX").string();
    if (!mkdtemp(muster.data()))
        throw std::runtime_error("mkdtemp fehlgeschlagen");
    pfad_ = muster;
}

// The error_code overload ignores a failed removal; an exception leaving a destructor would end
// the test program.
TempVerzeichnis::~TempVerzeichnis() {
    std::error_code fehler;
    std::filesystem::remove_all(pfad_, fehler);
}

Fremdverbindung::Fremdverbindung(const std::string& datei, bool anlegen) {
    const int flags = SQLITE_OPEN_READWRITE | (anlegen ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(datei.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message and must be closed.
        // The text is copied first, and the close happens here because the destructor doesn't run
        // after a throwing constructor.
        const std::string meldung = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close_v2(db_);
        throw std::runtime_error("open: " + meldung);
    }
}

Fremdverbindung::~Fremdverbindung() {
    sqlite3_close_v2(db_);
}

// The text may hold several statements. Execution stops at the first that fails, and those before
// it stay in effect unless a transaction encloses them.
std::string Fremdverbindung::ausfuehren(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return sqlite3_errmsg(db_);
    return "";
}

std::vector<std::vector<std::string>> Fremdverbindung::abfrage(const std::string& sql) {
    sqlite3_stmt* roh = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &roh, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db_));
    // Owns the statement from here on, so that it is finalized on a throw as well.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(roh, sqlite3_finalize);
    std::vector<std::vector<std::string>> ergebnis;
    int rc;
    while ((rc = sqlite3_step(roh)) == SQLITE_ROW) {
        std::vector<std::string> zeile;
        for (int i = 0; i < sqlite3_column_count(roh); ++i) {
            // The order matters: sqlite3_column_text converts the value to text, and
            // sqlite3_column_bytes then gives the length of that text. Using the length keeps
            // embedded zero bytes.
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(roh, i));
            zeile.emplace_back(
                t ? std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(roh, i)))
                  : std::string());
        }
        ergebnis.push_back(std::move(zeile));
    }
    // The loop also ends on errors such as a locked file; only SQLITE_DONE means that the rows are
    // complete.
    if (rc != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(db_));
    return ergebnis;
}

std::vector<Zeile> Fremdverbindung::zeilen() {
    std::vector<Zeile> ergebnis;
    for (const auto& z : abfrage("SELECT * FROM Namen ORDER BY rowid")) {
        Zeile zeile;
        // Bounded by both sizes: surplus columns are ignored and missing ones stay empty.
        for (std::size_t i = 0; i < zeile.size() && i < z.size(); ++i)
            zeile[i] = z[i];
        ergebnis.push_back(zeile);
    }
    return ergebnis;
}

void sql(const std::string& datei, const std::string& anweisung) {
    Fremdverbindung db(datei, true);
    const std::string fehler = db.ausfuehren(anweisung);
    if (!fehler.empty())
        throw std::runtime_error(fehler);
}

// Everything between BEGIN and COMMIT is one transaction. If a step or the callback throws, the
// statement is finalized, the connection closes and SQLite rolls back, leaving neither table nor
// rows.
void erzeugeDatenbank(const std::string& datei, Schema schema, std::size_t anzahl,
                      const std::function<Zeile()>& zeile) {
    Fremdverbindung db(datei, true);
    const auto pruefe = [&](int rc) {
        if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
            throw std::runtime_error(sqlite3_errmsg(db.handle()));
    };
    const std::string tabelle = Anweisungen::tabelleAnlegen(schema == Schema::IntegerPrimaryKey);
    pruefe(sqlite3_exec(db.handle(), "BEGIN", nullptr, nullptr, nullptr));
    pruefe(sqlite3_exec(db.handle(), tabelle.c_str(), nullptr, nullptr, nullptr));
    sqlite3_stmt* roh = nullptr;
    pruefe(sqlite3_prepare_v2(db.handle(), "INSERT INTO Namen VALUES (?,?,?,?,?,?,?)", -1, &roh,
                              nullptr));
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(roh, sqlite3_finalize);
    for (std::size_t n = 0; n < anzahl; ++n) {
        const Zeile z = zeile();
        // SQLite counts parameters from 1, so z[0] goes to the first placeholder. SQLITE_TRANSIENT
        // makes it copy the text. In an INTEGER PRIMARY KEY column the text "1" is stored as the
        // integer 1; without column types it stays text.
        for (std::size_t i = 0; i < z.size(); ++i)
            pruefe(sqlite3_bind_text(roh, static_cast<int>(i) + 1, z[i].data(),
                                     static_cast<int>(z[i].size()), SQLITE_TRANSIENT));
        pruefe(sqlite3_step(roh));
        pruefe(sqlite3_reset(roh));
    }
    stmt.reset();
    pruefe(sqlite3_exec(db.handle(), "COMMIT", nullptr, nullptr, nullptr));
}

void erzeugeDatenbank(const std::string& datei, Schema schema, const std::vector<Zeile>& zs) {
    std::size_t naechste = 0;
    // The callback runs once per row, zs.size() times at most, so the index stays in range.
    erzeugeDatenbank(datei, schema, zs.size(), [&] { return zs[naechste++]; });
}

std::vector<std::vector<std::string>> abfrage(const std::string& datei, const std::string& s) {
    return Fremdverbindung(datei).abfrage(s);
}

// A statement is busy once it has been stepped and until it finishes or is reset, so this must be
// called in the middle of a query. The text returned has its placeholders, not the bound values.
LaufendeAnweisung laufendeAnweisung(sqlite3* db) {
    sqlite3_stmt* laufend = nullptr;
    for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s)) {
        if (!sqlite3_stmt_busy(s))
            continue;
        if (laufend)
            throw std::logic_error("mehr als eine Anweisung läuft");
        laufend = s;
    }
    if (!laufend)
        throw std::logic_error("keine Anweisung läuft");
    return {sqlite3_sql(laufend), sqlite3_column_count(laufend)};
}

std::vector<Zeile> zeilen(const std::string& datei) {
    return Fremdverbindung(datei).zeilen();
}

std::string deutscherSchluessel(const std::string& name) {
    // Built on the first call and reused. Normalization makes "ü" and "u" with a combining
    // diaeresis give the same key.
    static const std::unique_ptr<icu::Collator> deutsch = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale("de"), status));
        if (U_SUCCESS(status))
            c->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
        if (U_FAILURE(status))
            throw std::runtime_error(std::string("ICU: ") + u_errorName(status));
        return c;
    }();
    UErrorCode status = U_ZERO_ERROR;
    icu::CollationKey k;
    deutsch->getCollationKey(icu::UnicodeString::fromUTF8(name), k, status);
    if (U_FAILURE(status))
        throw std::runtime_error(std::string("ICU: ") + u_errorName(status));
    int32_t n = 0;
    const std::uint8_t* bytes = k.getByteArray(n);
    // Copies the bytes out before k, which owns them, goes away. std::string compares bytes as
    // unsigned, so < on two results follows the key order.
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
}

std::u32string zeichen(std::string_view utf8) {
    std::u32string aus;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // The lead byte alone gives the length, hence the need for valid input. "ü" is C3 BC: two
        // bytes, C3 & 1F = 3, and 3 << 6 | 3C = FC.
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k < n; ++k)
            c = (c << 6) |
                (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
        aus += c;
        i += static_cast<std::size_t>(n);
    }
    return aus;
}

// Simple folding maps one character to one: "Ä" becomes "ä", while "ß" stays as it is.
char32_t gefaltet(char32_t c) {
    return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

// Folding can change the byte length, for example from three bytes for "ẞ" to two for "ß", so the
// text is rebuilt. U8_APPEND_UNSAFE doesn't check bounds; U8_MAX_LENGTH bytes hold any one
// character.
std::string gefaltet(std::string_view utf8) {
    std::string aus;
    for (char32_t c : zeichen(utf8)) {
        char bytes[U8_MAX_LENGTH];
        int32_t n = 0;
        U8_APPEND_UNSAFE(bytes, n, static_cast<UChar32>(gefaltet(c)));
        aus.append(bytes, static_cast<std::size_t>(n));
    }
    return aus;
}

// A file that can't be opened gives "", just like an empty one.
std::string dateiLesen(const std::string& pfad) {
    std::ifstream ein(pfad, std::ios::binary);
    std::ostringstream s;
    s << ein.rdbuf();
    return s.str();
}

void dateiSchreiben(const std::string& pfad, const std::string& text) {
    // Replaces earlier content. The temporary stream closes at the end of the statement, so a
    // program started next finds the text written out.
    std::ofstream(pfad, std::ios::binary) << text;
}

}  // namespace testhilfen
