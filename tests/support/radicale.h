#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "http.h"
#include "testhilfen.h"

namespace testhilfen {

// Radicale on a free port of 127.0.0.1, configured in a temporary folder, with the users anna
// (password geheim) and bert (bertpw) in a bcrypt htpasswd, and a HOME whose .netrc holds both
// passwords, as a user would set it up: the process's HOME is set to it. With
// `anfragenProtokollieren` its log (ordner().datei("log")) names every request it receives.
class Radicale {
  public:
    explicit Radicale(bool anfragenProtokollieren = false);
    ~Radicale();
    Radicale(const Radicale&) = delete;
    Radicale& operator=(const Radicale&) = delete;

    std::string wurzel() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    const TempVerzeichnis& ordner() const { return ordner_; }
    // The folder Radicale keeps a collection's cards in, one .vcf per card.
    std::string ablage(const std::string& benutzer, const std::string& name) const;

    // A new, empty address book collection; its URL (without the user name).
    std::string sammlung(const std::string& name, const std::string& benutzer = "anna");

    abgleich::Verbindung& verbindung() { return *verbindung_; }

  private:
    TempVerzeichnis ordner_;
    int port_ = 0;
    pid_t pid_ = -1;
    std::optional<abgleich::Verbindung> verbindung_;  // reads the .netrc made first
};

// vdirsyncer syncing a collection of that server, as anna, with a folder of .vcf files
// (conflicts: the folder wins).
class Vdirsyncer {
  public:
    explicit Vdirsyncer(const std::string& url);
    // discover on the first run, then sync; throws with vdirsyncer's output when it fails.
    void sync();
    std::filesystem::path karten() const { return ordner_.datei("karten"); }
    // The folder's cards as "Vorname|Nachname|Wohnort|Strasse|EMail".
    std::multiset<std::string> inhalt() const;
    // The card of the contact with this surname; empty when there is none.
    std::filesystem::path dateiVon(const std::string& nachname) const;

  private:
    TempVerzeichnis ordner_;
};

}  // namespace testhilfen
