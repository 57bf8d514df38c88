#pragma once

#include <stdexcept>
#include <string>

// A failure reported by the database library (or by our checks of its results).
// what() is the text the user sees; code() is SQLite's result code, SQLITE_ERROR where our own
// check of a result failed.
class DatenbankFehler : public std::runtime_error {
  public:
    DatenbankFehler(const std::string& meldung, int code)
        : std::runtime_error(meldung), code_(code) {}
    int code() const noexcept { return code_; }

  private:
    int code_;
};
