#include "zieldatei.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

namespace {

[[noreturn]] void systemfehler(const std::string& was) {
    throw std::system_error(errno, std::generic_category(), was);
}

}  // namespace

mode_t neueDateiRechte() {
    const mode_t maske = ::umask(0);
    ::umask(maske);
    return 0666 & ~maske;
}

Zieldatei::Zieldatei(std::filesystem::path ziel, mode_t rechte) : ziel_(std::move(ziel)) {
    // Hidden and in the same folder: a rename within one file system is atomic.
    const std::filesystem::path ordner =
        ziel_.has_parent_path() ? ziel_.parent_path() : std::filesystem::path(".");
    std::string versteckt = ".";
    versteckt += ziel_.filename().string();
    versteckt += ".XXXXXX";
    const std::string muster = (ordner / versteckt).string();
    std::vector<char> name(muster.begin(), muster.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        systemfehler("mkstemp");
    arbeitsname_ = name.data();
    const bool ok = ::fchmod(fd, rechte) == 0;
    const int fehler = errno;
    ::close(fd);
    if (!ok) {
        ::unlink(arbeitsname_.c_str());
        errno = fehler;
        systemfehler("fchmod");
    }
}

Zieldatei::~Zieldatei() {
    if (!veroeffentlicht_)
        ::unlink(arbeitsname_.c_str());
    // SQLite's side files of the temporary name; they are gone after a clean close.
    for (const char* endung : {"-journal", "-wal", "-shm"})
        ::unlink((arbeitsname_ + endung).c_str());
}

bool Zieldatei::veroeffentlichen(bool ueberschreiben) {
    const std::string ziel = ziel_.string();
    if (ueberschreiben) {
        if (std::rename(arbeitsname_.c_str(), ziel.c_str()) != 0)
            systemfehler("rename");
    } else if (::renameat2(AT_FDCWD, arbeitsname_.c_str(), AT_FDCWD, ziel.c_str(),
                           RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST)
            return false;
        if (errno != EINVAL && errno != ENOSYS)
            systemfehler("renameat2");
        // A file system without RENAME_NOREPLACE: a hard link fails just as atomically on an
        // existing name.
        if (::link(arbeitsname_.c_str(), ziel.c_str()) != 0) {
            if (errno == EEXIST)
                return false;
            systemfehler("link");
        }
        ::unlink(arbeitsname_.c_str());
    }
    veroeffentlicht_ = true;
    return true;
}
