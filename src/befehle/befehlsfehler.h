#pragma once

#include <stdexcept>
#include <string>

namespace befehle {

// A call of the command line that could not be done. what() is the one German line the user
// sees, naming the file and, where there is one, SQLite's own message.
class BefehlsFehler : public std::runtime_error {
  public:
    explicit BefehlsFehler(const std::string& meldung) : std::runtime_error(meldung) {}
};

}  // namespace befehle
