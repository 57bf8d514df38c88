// Loaded into the program under test: read() on the file whose path ends in the value of
// ADRESSEN_LESEFEHLER fails with EIO once 8 KiB of it have been read, as a failing disk or
// network share does. Other files are read as usual.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" ssize_t read(int fd, void* puffer, size_t anzahl) {
    using Lesen = ssize_t (*)(int, void*, size_t);
    static const auto echt = reinterpret_cast<Lesen>(dlsym(RTLD_NEXT, "read"));
    const char* gemeint = std::getenv("ADRESSEN_LESEFEHLER");
    if (gemeint) {
        char link[64], pfad[PATH_MAX];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = readlink(link, pfad, sizeof pfad);
        if (n > 0 && std::string_view(pfad, static_cast<size_t>(n)).ends_with(gemeint)) {
            if (lseek(fd, 0, SEEK_CUR) >= 8192) {
                errno = EIO;
                return -1;
            }
            if (anzahl > 4096)
                anzahl = 4096;
        }
    }
    return echt(fd, puffer, anzahl);
}
