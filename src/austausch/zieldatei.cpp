#include "zieldatei.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

namespace {

[[noreturn]] void systemfehler(const std::string& was) {
    throw std::system_error(errno, std::generic_category(), was);
}

// SQLite's side files of a temporary name; they are gone after a clean close.
constexpr const char* Nebendateien[] = {"", "-journal", "-wal", "-shm"};

// The temporary files a signal handler removes. The handler may only touch memory that is
// there already and call async-signal-safe functions, hence fixed buffers and unlink.
constexpr int Plaetze = 4;
constexpr std::size_t NamenLaenge = PATH_MAX + 16;
char wegraeumen[Plaetze][std::size(Nebendateien)][NamenLaenge];
std::atomic<bool> belegt[Plaetze];
constexpr int Signale[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction vorher[std::size(Signale)];
bool eingerichtet[std::size(Signale)];
int angemeldet = 0;

extern "C" void beiSignal(int signal) {
    for (int i = 0; i < Plaetze; ++i)
        if (belegt[i].load())
            for (const char* name : wegraeumen[i])
                ::unlink(name);
    // Ends the process as the signal would have without this handler.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

int anmelden(const std::string& name) {
    if (name.size() + 16 > NamenLaenge)
        return -1;
    int platz = 0;
    while (platz < Plaetze && belegt[platz].load())
        ++platz;
    if (platz == Plaetze)
        return -1;
    for (std::size_t j = 0; j < std::size(Nebendateien); ++j) {
        std::string voll = name + Nebendateien[j];
        std::memcpy(wegraeumen[platz][j], voll.c_str(), voll.size() + 1);
    }
    belegt[platz].store(true);
    if (angemeldet++ == 0) {
        for (std::size_t s = 0; s < std::size(Signale); ++s) {
            struct sigaction neu {};
            neu.sa_handler = beiSignal;
            sigemptyset(&neu.sa_mask);
            eingerichtet[s] = ::sigaction(Signale[s], nullptr, &vorher[s]) == 0 &&
                              vorher[s].sa_handler != SIG_IGN &&  // nohup keeps its meaning
                              ::sigaction(Signale[s], &neu, nullptr) == 0;
        }
    }
    return platz;
}

void abmelden(int platz) {
    if (platz < 0)
        return;
    belegt[platz].store(false);
    if (--angemeldet == 0)
        for (std::size_t s = 0; s < std::size(Signale); ++s)
            if (eingerichtet[s])
                ::sigaction(Signale[s], &vorher[s], nullptr);
}

}  // namespace

mode_t neueDateiRechte() {
    const mode_t maske = ::umask(0);
    ::umask(maske);
    return 0666 & ~maske;
}

bool Zieldatei::ersetzbar(const std::filesystem::path& ziel) {
    struct stat info {};
    // Nothing there, or a path that cannot be (the write reports that with its reason).
    if (::lstat(ziel.c_str(), &info) != 0)
        return true;
    return S_ISREG(info.st_mode);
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
    // A signal between creating the file and noting its name would leave the file behind;
    // held back until then, it finds the name.
    sigset_t signale, vorherigeMaske;
    sigemptyset(&signale);
    for (const int s : Signale)
        sigaddset(&signale, s);
    ::pthread_sigmask(SIG_BLOCK, &signale, &vorherigeMaske);
    const int fd = ::mkstemp(name.data());
    if (fd >= 0) {
        arbeitsname_ = name.data();
        platz_ = anmelden(arbeitsname_);
    }
    const int mkstempFehler = errno;
    ::pthread_sigmask(SIG_SETMASK, &vorherigeMaske, nullptr);
    if (fd < 0) {
        errno = mkstempFehler;
        systemfehler("mkstemp");
    }
    const bool ok = ::fchmod(fd, rechte) == 0;
    const int fehler = errno;
    ::close(fd);
    if (!ok) {
        ::unlink(arbeitsname_.c_str());
        abmelden(platz_);
        errno = fehler;
        systemfehler("fchmod");
    }
}

Zieldatei::~Zieldatei() {
    for (const char* endung : Nebendateien)
        if (*endung || !veroeffentlicht_)
            ::unlink((arbeitsname_ + endung).c_str());
    abmelden(platz_);
}

bool Zieldatei::veroeffentlichen(bool ueberschreiben) {
    const std::string ziel = ziel_.string();
    if (ueberschreiben) {
        if (!ersetzbar(ziel_))
            return false;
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
    if (platz_ >= 0)
        wegraeumen[platz_][0][0] = '\0';  // the published file is no longer the handler's
    return true;
}
