#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

// A file that appears under its name only when it is complete: it is written under a
// temporary name beside the target and renamed at the end, so a failure or a crash never
// leaves a half-written file where the user expects a finished one. SIGINT, SIGTERM, SIGHUP
// and SIGQUIT remove the temporary file before the process ends; only SIGKILL or a power
// failure can leave it behind.
class Zieldatei {
  public:
    // Creates the empty temporary file beside `ziel` with the permission bits `rechte`.
    // Throws std::system_error when the folder does not allow it.
    Zieldatei(std::filesystem::path ziel, mode_t rechte);
    // Removes the temporary file (and what SQLite left beside it) unless it was published.
    ~Zieldatei();
    Zieldatei(const Zieldatei&) = delete;
    Zieldatei& operator=(const Zieldatei&) = delete;

    // The name to write to.
    const std::string& arbeitsname() const { return arbeitsname_; }

    // Gives the finished file its name. Without `ueberschreiben` an existing file is kept and
    // the result is false; the check and the rename are one step, so no file that appeared in
    // the meantime is overwritten. With it only a regular file is replaced: anything else at
    // the name (a device, a FIFO, a folder, a link) also gives false. Throws std::system_error
    // on other failures.
    bool veroeffentlichen(bool ueberschreiben);

    // Whether `--force` may replace what is at `ziel`: nothing, or a regular file.
    static bool ersetzbar(const std::filesystem::path& ziel);

  private:
    std::filesystem::path ziel_;
    std::string arbeitsname_;
    bool veroeffentlicht_ = false;
    int platz_ = -1;  // where an interrupting signal finds the name to remove
};

// The permission bits a newly created file gets from the process's umask, as `open` would
// give them.
mode_t neueDateiRechte();
