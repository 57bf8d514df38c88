#pragma once

// Shared by the reliability tests: the actions the fault tests make, raw access to the file's
// bytes and faults of the file system.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "programm.h"

namespace zuv {

inline constexpr const char* Gesperrt = "SQLite3Connection1 : database is locked";

using testhilfen::Fremdverbindung;
using testhilfen::Programm;

// The three changes the fault tests make, and reloading: the user's part up to the press of
// the button, the press, and the rows after one success on dreiZeilen() at the clock's default.
enum class Aktion { Hinzufuegen, Aendern, Loeschen, Neuladen };
const char* name(Aktion a);
void vorbereiten(Programm& p, Aktion a);
void druecken(Programm& p, Aktion a);
std::vector<testhilfen::Zeile> nachher(Aktion a);

// The file's bytes.
std::string lesen(const std::string& datei);
// Writes the bytes at the offset without changing the rest; the file keeps its length unless
// the bytes reach beyond it.
void schreiben(const std::string& datei, long offset, const std::string& bytes);
// Replaces the whole content.
void ersetzen(const std::string& datei, const std::string& bytes);
// Overwrites one page (1-based) with garbage and changes the file change counter, as another
// process writing would; otherwise a program holding the old pages in its cache never rereads it.
void seiteZerstoeren(const std::string& datei, int seite);

// Faults that need privileges. Each returns "" when done, else why it cannot be done here.

// Gives this process a mount namespace of its own, once; mounts made afterwards are seen by no
// other process and vanish with it.
std::string eigenerMountNamensraum();
// Mounts a tmpfs of the given size over the directory.
std::string kleinePlatte(const std::string& verzeichnis, const std::string& groesse);
// Mounts the directory over itself read-only, or back read-write.
std::string nurLesbar(const std::string& verzeichnis, bool ja);
// Sets or clears the file's immutable flag, which even root cannot write through.
std::string unveraenderlich(const std::string& datei, bool ja);
// Fills the file system of the directory with one file until it is full; returns its path.
std::string auffuellen(const std::string& verzeichnis);

// "ok" or what integrity_check found.
std::string integritaet(const std::string& datei);

// Three entries, numbers 1 to 3.
std::vector<testhilfen::Zeile> dreiZeilen();

// An address book of dreiZeilen() in a folder of its own.
struct DreiZeilenBuch {
    testhilfen::TempVerzeichnis tmp;
    std::string datei = tmp.datei("Adressen.db");
    DreiZeilenBuch() {
        testhilfen::erzeugeDatenbank(datei, testhilfen::Schema::IntegerPrimaryKey, dreiZeilen());
    }
};

class DreiZeilenTest : public ::testing::Test, protected DreiZeilenBuch {};

}  // namespace zuv
