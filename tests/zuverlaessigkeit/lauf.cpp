/*
 * Supplies the reliability tests with user actions, their expected results and ways to damage a
 * file or its file system. An action is split into vorbereiten() and druecken(), so that a test
 * can arm a fault between the two, and nachher() gives the rows that dreiZeilen() should have
 * become. The byte helpers go around SQLite and throw on failure. The mount and flag helpers
 * instead return a reason as text, and the mounting ones first move the process into its own mount
 * namespace, whose result is kept for the whole run.
 */
#include "lauf.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "fehlerschutz.h"

namespace zuv {

const char* name(Aktion a) {
    switch (a) {
        case Aktion::Hinzufuegen:
            return "Hinzufügen";
        case Aktion::Aendern:
            return "Eintrag ändern";
        case Aktion::Loeschen:
            return "Löschen";
        case Aktion::Neuladen:
            return "1 ... ∞";
    }
    return "?";
}

// Works on a started program whose list shows the rows of dreiZeilen(), because changing and
// deleting click an entry by its number.
void vorbereiten(Programm& p, Aktion a) {
    switch (a) {
        case Aktion::Hinzufuegen:
            p.tun(&TForm1::ButtonNeuClick);
            p.tippen(Feld::EditVorname, "Dora");
            p.tippen(Feld::EditNachname, "Eck");
            break;
        case Aktion::Aendern:
            p.klicken(p.zeileMitNummer("2"));
            p.tippen(Feld::EditVorname, "Berndt");
            break;
        case Aktion::Loeschen:
            p.klicken(p.zeileMitNummer("3"));
            // The answer is queued ahead because the question comes up during the press itself,
            // when the test cannot step in.
            p.fenster.antworten.push_back(Knopf::Ja);
            break;
        case Aktion::Neuladen:
            break;
    }
}

void druecken(Programm& p, Aktion a) {
    switch (a) {
        case Aktion::Hinzufuegen:
            p.tun(&TForm1::ButtonHinzuClick);
            break;
        case Aktion::Aendern:
            p.tun(&TForm1::ButtonAendernClick);
            break;
        case Aktion::Loeschen:
            p.tun(&TForm1::ButtonLoeschenClick);
            break;
        case Aktion::Neuladen:
            p.tun(&TForm1::ButtonNummerClick);
            break;
    }
}

// Must be kept in step with vorbereiten(): the names typed there appear here again. The untouched
// fields of a new entry are expected as empty strings.
std::vector<testhilfen::Zeile> nachher(Aktion a) {
    auto z = dreiZeilen();
    const std::string stempel = "07.02.2018 14:03:59";
    switch (a) {
        case Aktion::Hinzufuegen:
            z.push_back({"4", "Dora", "Eck", "", "", "", stempel});
            break;
        case Aktion::Aendern:
            // Index 1 is entry number 2, as the vector counts from 0. A change also renews the
            // stamp, here from 01.03.2018 09:00:00.
            z[1][1] = "Berndt";
            z[1][6] = stempel;
            break;
        case Aktion::Loeschen:
            z.pop_back();
            break;
        case Aktion::Neuladen:
            break;
    }
    return z;
}

std::string lesen(const std::string& datei) {
    std::ifstream in(datei, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + datei);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void schreiben(const std::string& datei, long offset, const std::string& bytes) {
    // Opening for both reading and writing keeps the old content and fails if the file does not
    // exist; output alone would empty it.
    std::fstream f(datei, std::ios::binary | std::ios::in | std::ios::out);
    if (!f)
        throw std::runtime_error("cannot write " + datei);
    f.seekp(offset);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f.flush())
        throw std::runtime_error("cannot write " + datei);
}

void ersetzen(const std::string& datei, const std::string& bytes) {
    std::ofstream f(datei, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // This one check covers opening, writing and flushing, since a stream that failed earlier
    // stays failed.
    if (!f.flush())
        throw std::runtime_error("cannot write " + datei);
}

// Assumes a database with 4096-byte pages. Page 2, for example, covers bytes 4096 to 8191. The
// garbage is computed, not random, so a failing run can be repeated.
void seiteZerstoeren(const std::string& datei, int seite) {
    constexpr long Seitengroesse = 4096;
    std::string muell(Seitengroesse, '\0');
    for (std::size_t i = 0; i < muell.size(); ++i)
        muell[i] = static_cast<char>(0xA5 ^ (i * 7));
    schreiben(datei, (seite - 1) * Seitengroesse, muell);
    // Bytes 24..27: the change counter, big-endian.
    std::string zaehler = lesen(datei).substr(24, 4);
    // Only the lowest byte is raised. If it wraps from 255 to 0 the counter still differs, and a
    // difference is all SQLite looks for.
    zaehler[3] = static_cast<char>(zaehler[3] + 1);
    schreiben(datei, 24, zaehler);
}

namespace {
// Reads errno, so it has to be called before another system call can overwrite it.
std::string systemfehler(const std::string& was) {
    return was + ": " + std::strerror(errno);
}
}  // namespace

std::string eigenerMountNamensraum() {
    // The static runs the lambda once per process and keeps its result, so a failure is reported
    // again to later callers without another try.
    static const std::string ergebnis = [] {
        if (unshare(CLONE_NEWNS) != 0)
            return systemfehler("unshare(CLONE_NEWNS)");
        // A new namespace can inherit shared mounts, and mounts made under those would spread back
        // to the rest of the system. Making everything private stops that.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return systemfehler("mount --make-rprivate /");
        return std::string();
    }();
    return ergebnis;
}

std::string kleinePlatte(const std::string& verzeichnis, const std::string& groesse) {
    if (auto f = eigenerMountNamensraum(); !f.empty())
        return f;
    const std::string optionen = "size=" + groesse;
    // The new file system hides what the directory held before, so the files under test have to be
    // created after this call.
    if (mount("tmpfs", verzeichnis.c_str(), "tmpfs", 0, optionen.c_str()) != 0)
        return systemfehler("mount -t tmpfs");
    return "";
}

std::string nurLesbar(const std::string& verzeichnis, bool ja) {
    if (auto f = eigenerMountNamensraum(); !f.empty())
        return f;
    if (!ja) {
        // Writable again first, for files still open through the mount; then detached.
        if (mount(nullptr, verzeichnis.c_str(), nullptr, MS_REMOUNT | MS_BIND, nullptr) != 0)
            return systemfehler("mount -o remount,bind,rw");
        return umount2(verzeichnis.c_str(), MNT_DETACH) == 0 ? "" : systemfehler("umount");
    }
    // Binding the directory onto itself gives it a mount of its own, so that read-only applies to
    // it and not to the whole file system. The kernel ignores the read-only flag on the first
    // bind, hence the separate remount.
    if (mount(verzeichnis.c_str(), verzeichnis.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return systemfehler("mount --bind");
    if (mount(nullptr, verzeichnis.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
        0) {
        // The message is built before umount, which could change errno. The half-done bind is then
        // taken away again.
        const std::string f = systemfehler("mount -o remount,bind,ro");
        umount(verzeichnis.c_str());
        return f;
    }
    return "";
}

std::string unveraenderlich(const std::string& datei, bool ja) {
    // Opened read-only because an immutable file refuses to be opened for writing, and clearing
    // the flag has to work too.
    const int fd = open(datei.c_str(), O_RDONLY);
    if (fd < 0)
        return systemfehler("open " + datei);
    int flags = 0;
    std::string f;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        f = systemfehler("ioctl FS_IOC_GETFLAGS");
    } else {
        // Changes the one bit and writes the other flags back as they were read.
        flags = ja ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        if (ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0)
            f = systemfehler("chattr " + std::string(ja ? "+i" : "-i"));
    }
    close(fd);
    return f;
}

std::string auffuellen(const std::string& verzeichnis) {
    const std::string pfad = verzeichnis + "/fueller";
    const int fd = open(pfad.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        throw std::runtime_error(systemfehler("open " + pfad));
    const std::string block(4096, 'f');
    // A short write is not the end yet: the loop goes on until a write brings nothing more, which
    // uses up the last partial block too.
    while (write(fd, block.data(), block.size()) > 0) {
    }
    // Saved before close can change it. Only ENOSPC means full; another error would leave space
    // free and make the test meaningless.
    const int fehler = errno;
    close(fd);
    if (fehler != ENOSPC)
        throw std::runtime_error("filling " + pfad + " stopped: " + std::strerror(fehler));
    return pfad;
}

std::string integritaet(const std::string& datei) {
    std::string ergebnis;
    // SQLite gives a single row "ok" for an intact file, otherwise a row per problem; these are
    // joined by line breaks.
    for (const auto& z : testhilfen::abfrage(datei, "PRAGMA integrity_check"))
        ergebnis += (ergebnis.empty() ? "" : "\n") + z.at(0);
    return ergebnis;
}

// The order matters to nachher(), which changes the second row and removes the last. By surname
// the order would differ: Adler, number 2, comes before Berg, number 1.
std::vector<testhilfen::Zeile> dreiZeilen() {
    return {
        {"1", "Anna", "Berg", "50667 Köln", "Breite Straße 14", "anna@example.de",
         "07.02.2018 14:03:59"},
        {"2", "Bernd", "Adler", "10115 Berlin", "Invalidenstraße 3", "bernd@example.de",
         "01.03.2018 09:00:00"},
        {"3", "Clara", "Zander", "80331 München", "Marienplatz 1", "clara@example.de",
         "15.12.2019 23:59:59"},
    };
}

}  // namespace zuv
