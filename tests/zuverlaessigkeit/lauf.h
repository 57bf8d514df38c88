#pragma once

// Shared by the reliability tests: the program's logic over a real file with a scripted window,
// a second connection playing another process, and raw access to the file's bytes.

#include <sqlite3.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Unit1.h"
#include "fakehauptfenster.h"
#include "testhilfen.h"

namespace zuv {

inline constexpr const char* Gesperrt = "SQLite3Connection1 : database is locked";

// A scripted window with one seam for injecting a fault: vorNeuladen runs once, the next time
// the list is cleared. After a change that is the moment between its commit and its reload,
// the only moment another process can take the whole file while the program runs.
class Stoerfenster : public FakeHauptfenster {
  public:
    std::function<void()> vorNeuladen;
    void listeLeeren() override {
        if (vorNeuladen) {
            auto einmal = std::move(vorNeuladen);
            vorNeuladen = nullptr;
            einmal();
        }
        FakeHauptfenster::listeLeeren();
    }
};

// One run of the program: every handler goes through the same guard as in the real window,
// so a failure ends up in fenster.fehler with the text the user would read.
class Programm {
  public:
    explicit Programm(const std::string& datei, std::string zeitTrenner = ":");

    testhilfen::FesteUhr uhr;
    Stoerfenster fenster;
    TForm1 form;

    void tun(void (TForm1::*handler)());
    void starten() { tun(&TForm1::FormCreate); }
    // A click on list entry i, as the list box reports it.
    void klicken(int i);
    // "Markierten Eintrag löschen" with the answer given to the question.
    void loeschen(Knopf antwort);
    // Typing into a field.
    void tippen(Feld feld, const std::string& text) { fenster.feld(feld) = text; }
    // "Neuer Eintrag", the five fields typed, "Hinzufügen".
    void hinzufuegen(const std::array<std::string, 5>& werte);
    // The index of the list line that starts with "<id> ", -1 when none does.
    int zeileMitNummer(const std::string& id) const;
};

// The three changes the fault tests make, and reloading: the user's part up to the press of
// the button, the press, and the rows after one success on dreiZeilen() at the clock's default.
enum class Aktion { Hinzufuegen, Aendern, Loeschen, Neuladen };
const char* name(Aktion a);
void vorbereiten(Programm& p, Aktion a);
void druecken(Programm& p, Aktion a);
std::vector<testhilfen::Zeile> nachher(Aktion a);

// Another process's connection to the same file, without busy timeout.
class Fremdverbindung {
  public:
    explicit Fremdverbindung(const std::string& datei);
    ~Fremdverbindung();
    Fremdverbindung(const Fremdverbindung&) = delete;
    Fremdverbindung& operator=(const Fremdverbindung&) = delete;

    // Runs the statements; returns "" or the library's message.
    std::string ausfuehren(const std::string& sql);
    // The rows of Namen in rowid order as this connection sees them (its own lock allows it).
    std::vector<testhilfen::Zeile> zeilen();

  private:
    sqlite3* db_ = nullptr;
};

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

}  // namespace zuv
