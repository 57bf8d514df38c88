#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "spalten.h"
#include "uhr.h"

struct sqlite3;

namespace testhilfen {

// The message of the error of type E that `aufruf` throws, "(kein Fehler)" when it throws none.
template <typename E>
std::string meldungVon(const std::function<void()>& aufruf) {
    try {
        aufruf();
    } catch (const E& e) {
        return e.what();
    }
    return "(kein Fehler)";
}

// A fresh directory under the system's temp dir, removed with everything in it at the end.
class TempVerzeichnis {
  public:
    TempVerzeichnis();
    ~TempVerzeichnis();
    TempVerzeichnis(const TempVerzeichnis&) = delete;
    TempVerzeichnis& operator=(const TempVerzeichnis&) = delete;
    const std::filesystem::path& pfad() const { return pfad_; }
    std::string datei(const std::string& name) const { return (pfad_ / name).string(); }

  private:
    std::filesystem::path pfad_;
};

using Zeile = Spaltenwerte<std::string>;

enum class Schema {
    IntegerPrimaryKey,  // ID INTEGER PRIMARY KEY, the other columns TEXT
    OhneTypen,          // seven columns without types or constraints
};
inline constexpr std::array<Schema, 2> BeideSchemata{Schema::IntegerPrimaryKey, Schema::OhneTypen};
// Names the cases of a test run on both table kinds (a test parameter's info in, its name out).
struct SchemaName {
    template <class Info>
    std::string operator()(const Info& info) const {
        return info.param == Schema::IntegerPrimaryKey ? "IntegerPrimaryKey" : "OhneTypen";
    }
};

// Another process's connection to the file, straight through the SQLite library (not through
// the program's store) and without busy timeout: it fails at once where the file is locked.
class Fremdverbindung {
  public:
    // anlegen: create the file when missing.
    explicit Fremdverbindung(const std::string& datei, bool anlegen = false);
    ~Fremdverbindung();
    Fremdverbindung(const Fremdverbindung&) = delete;
    Fremdverbindung& operator=(const Fremdverbindung&) = delete;

    // Runs the statements; returns "" or the library's message.
    std::string ausfuehren(const std::string& sql);
    // The rows of a query, every column as text (NULL as ""); throws std::runtime_error.
    std::vector<std::vector<std::string>> abfrage(const std::string& sql);
    // The rows of Namen in rowid order as this connection sees them (its own lock allows it).
    std::vector<Zeile> zeilen();

    sqlite3* handle() const { return db_; }

  private:
    sqlite3* db_ = nullptr;
};

// The statement a connection is stepping through, as SQLite holds it: what a query runs, seen
// from outside the query. Throws std::logic_error unless exactly one statement is running.
struct LaufendeAnweisung {
    std::string sql;
    int spalten;
};
LaufendeAnweisung laufendeAnweisung(sqlite3* db);

// One statement through a connection of its own; throws std::runtime_error with SQLite's
// message on failure.
void sql(const std::string& datei, const std::string& anweisung);

// Creates table Namen of the given kind and inserts the rows (values bound as text), all in one
// transaction; throws std::runtime_error with SQLite's message, also when Namen exists already.
void erzeugeDatenbank(const std::string& datei, Schema schema,
                      const std::vector<Zeile>& zeilen = {});
// The same with `anzahl` rows asked one by one from `zeile`, so no large book is held at once.
void erzeugeDatenbank(const std::string& datei, Schema schema, std::size_t anzahl,
                      const std::function<Zeile()>& zeile);

// Every row of Namen, each column as text (NULL as ""), in rowid order.
std::vector<Zeile> zeilen(const std::string& datei);

// A file's bytes, and a file made of these bytes.
std::string dateiLesen(const std::string& pfad);
void dateiSchreiben(const std::string& pfad, const std::string& text);
// The rows of a query, every column as text.
std::vector<std::vector<std::string>> abfrage(const std::string& datei, const std::string& sql);

// The whole sort key of the name under ICU's German collation (through ICU's C++ interface, not
// the program's): names are in German dictionary order when their keys are in byte order.
std::string deutscherSchluessel(const std::string& name);
// The code points of valid UTF-8 text.
std::u32string zeichen(std::string_view utf8);
// Unicode's simple case folding: of one character, and of each character of a UTF-8 text.
char32_t gefaltet(char32_t c);
std::string gefaltet(std::string_view utf8);

// A clock that shows what the test sets.
class FesteUhr : public Uhr {
  public:
    Zeitpunkt zeit{2018, 2, 7, 14, 3, 59};
    Zeitpunkt jetzt() const override { return zeit; }
};

}  // namespace testhilfen
