#include "testhilfen.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <memory>
#include <stdexcept>

namespace testhilfen {

TempVerzeichnis::TempVerzeichnis() {
    std::string muster = (std::filesystem::temp_directory_path() / "adressen-test-XXXXXX").string();
    if (!mkdtemp(muster.data()))
        throw std::runtime_error("mkdtemp fehlgeschlagen");
    pfad_ = muster;
}

TempVerzeichnis::~TempVerzeichnis() {
    std::error_code fehler;
    std::filesystem::remove_all(pfad_, fehler);
}

namespace {
struct Schliessen {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, Schliessen>;

Db oeffnen(const std::string& datei) {
    sqlite3* roh = nullptr;
    const int rc =
        sqlite3_open_v2(datei.c_str(), &roh, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Db db(roh);
    if (rc != SQLITE_OK)
        throw std::runtime_error(std::string("open: ") + sqlite3_errstr(rc));
    return db;
}

void pruefe(sqlite3* db, int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}
}  // namespace

void sql(const std::string& datei, const std::string& anweisung) {
    Db db = oeffnen(datei);
    pruefe(db.get(), sqlite3_exec(db.get(), anweisung.c_str(), nullptr, nullptr, nullptr));
}

void erzeugeDatenbank(const std::string& datei, Schema schema, const std::vector<Zeile>& zs) {
    Db db = oeffnen(datei);
    const char* tabelle =
        schema == Schema::IntegerPrimaryKey
            ? "CREATE TABLE Namen (ID INTEGER PRIMARY KEY, Vorname TEXT, Nachname TEXT, "
              "Wohnort TEXT, Strasse TEXT, EMail TEXT, Datum TEXT)"
            : "CREATE TABLE Namen (ID, Vorname, Nachname, Wohnort, Strasse, EMail, Datum)";
    pruefe(db.get(), sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr));
    pruefe(db.get(), sqlite3_exec(db.get(), tabelle, nullptr, nullptr, nullptr));
    sqlite3_stmt* roh = nullptr;
    pruefe(db.get(), sqlite3_prepare_v2(db.get(), "INSERT INTO Namen VALUES (?,?,?,?,?,?,?)", -1,
                                        &roh, nullptr));
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(roh, sqlite3_finalize);
    for (const Zeile& z : zs) {
        for (std::size_t i = 0; i < z.size(); ++i)
            sqlite3_bind_text(roh, static_cast<int>(i) + 1, z[i].data(),
                              static_cast<int>(z[i].size()), SQLITE_TRANSIENT);
        pruefe(db.get(), sqlite3_step(roh));
        sqlite3_reset(roh);
    }
    stmt.reset();
    pruefe(db.get(), sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr));
}

std::vector<std::vector<std::string>> abfrage(const std::string& datei, const std::string& s) {
    Db db = oeffnen(datei);
    sqlite3_stmt* roh = nullptr;
    pruefe(db.get(), sqlite3_prepare_v2(db.get(), s.c_str(), -1, &roh, nullptr));
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(roh, sqlite3_finalize);
    std::vector<std::vector<std::string>> ergebnis;
    int rc;
    while ((rc = sqlite3_step(roh)) == SQLITE_ROW) {
        std::vector<std::string> zeile;
        for (int i = 0; i < sqlite3_column_count(roh); ++i) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(roh, i));
            zeile.emplace_back(
                t ? std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(roh, i)))
                  : std::string());
        }
        ergebnis.push_back(std::move(zeile));
    }
    pruefe(db.get(), rc);
    return ergebnis;
}

std::vector<Zeile> zeilen(const std::string& datei) {
    std::vector<Zeile> ergebnis;
    for (const auto& z : abfrage(datei, "SELECT * FROM Namen ORDER BY rowid")) {
        Zeile zeile;
        for (std::size_t i = 0; i < zeile.size() && i < z.size(); ++i)
            zeile[i] = z[i];
        ergebnis.push_back(zeile);
    }
    return ergebnis;
}

}  // namespace testhilfen
