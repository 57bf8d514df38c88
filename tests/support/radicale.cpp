/*
 * Runs a real CardDAV server and a real sync client as child processes, each working in its own
 * directory. The Radicale constructor prepares logins and a home directory, then starts the server
 * on a free port and returns only once that very process answers; the destructor ends it. The
 * address returned by sammlung() can be handed to a Vdirsyncer, whose sync() then matches a local
 * card directory with it. Tests look at the outcome through ablage() on the server's side and
 * through inhalt() and dateiVon() on the client's.
 */
#include "radicale.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "kartenabgleich.h"

namespace fs = std::filesystem;

namespace testhilfen {

namespace {

// Binds to port 0, so the kernel picks a free port, and reads the choice back with getsockname.
// The socket is closed before returning, so the port is only a candidate: another process may take
// it first.
int freierPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(s);
    return ntohs(a.sin_port);
}

// Whether process `pid` holds the socket listening on 127.0.0.1:port.
bool lauschtAuf(pid_t pid, int port) {
    char lokal[16];
    std::snprintf(lokal, sizeof lokal, "0100007F:%04X", static_cast<unsigned>(port));
    std::ifstream tabelle("/proc/net/tcp");
    std::string zeile;
    // The first line holds the column headings.
    std::getline(tabelle, zeile);
    while (std::getline(tabelle, zeile)) {
        std::istringstream felder(zeile);
        std::vector<std::string> f(10);
        for (std::string& feld : f)
            felder >> feld;
        // 1: local address, 3: state (0A listening), 9: inode.
        if (f[1] != lokal || f[3] != "0A")
            continue;
        // The table names no process, but each socket descriptor under /proc/<pid>/fd is a link of
        // this form, so the inode ties the listening socket to `pid`.
        const fs::path sockel = "socket:[" + f[9] + "]";
        // With an error code, a process that has ended or a descriptor that closes during the walk
        // does not throw.
        std::error_code fehler;
        for (fs::directory_iterator d("/proc/" + std::to_string(pid) + "/fd", fehler), ende;
             !fehler && d != ende; d.increment(fehler))
            if (fs::read_symlink(d->path(), fehler) == sockel)
                return true;
    }
    return false;
}

}  // namespace

Radicale::Radicale(bool anfragenProtokollieren) {
    const std::string users = ordner_.datei("users");
    // The order matters: -c creates the file for the first user, and the second call adds to it.
    for (const std::string& benutzer :
         {"-c '" + users + "' anna geheim", "'" + users + "' bert bertpw"}) {
        const std::string befehl = std::string(HTPASSWD) + " -B -b " + benutzer + " 2>/dev/null";
        if (std::system(befehl.c_str()) != 0)
            throw std::runtime_error("htpasswd");
    }
    fs::create_directory(ordner_.datei("heim"));
    testhilfen::dateiSchreiben(ordner_.datei("heim/.netrc"),
                               "machine 127.0.0.1 login anna password geheim\n"
                               "machine 127.0.0.1 login bert password bertpw\n");
    ::chmod(ordner_.datei("heim/.netrc").c_str(), 0600);
    ::setenv("HOME", ordner_.datei("heim").c_str(), 1);
    verbindung_.emplace();
    // Ready once this Radicale listens on its port and answers there.
    const auto bereit = [this] {
        // 200 rounds with a pause of 50 ms give the server at least ten seconds before the attempt
        // counts as failed.
        for (int i = 0; i < 200; ++i) {
            // WNOHANG returns 0 while the child runs and its pid once it has ended. The child is
            // then reaped, and -1 tells the caller that there is nothing left to stop.
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            if (lauschtAuf(pid_, port_)) {
                try {
                    abgleich::Verbindung v;
                    // Any answer that raises no NetzFehler will do; the status is not looked at.
                    v.anfrage("GET", wurzel(), "", {});
                    return true;
                } catch (const abgleich::NetzFehler&) {
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    // Tests run in parallel: a port found free can be taken by another test's server before this
    // one binds it. This Radicale then ends, or another answers there; the next port is tried.
    for (int versuch = 0; versuch < 5; ++versuch) {
        port_ = freierPort();
        testhilfen::dateiSchreiben(
            ordner_.datei("config"),
            "[server]\nhosts = 127.0.0.1:" + std::to_string(port_) +
                "\n[auth]\ntype = htpasswd\nhtpasswd_filename = " + users +
                "\nhtpasswd_encryption = bcrypt\n[rights]\ntype = owner_only\n"
                "[storage]\nfilesystem_folder = " +
                ordner_.datei("sammlungen") + "\n[logging]\nlevel = " +
                (anfragenProtokollieren ? "info" : "warning") + "\n");
        pid_ = ::fork();
        // The child sends its output to the log and becomes the server. Only a failed execl
        // reaches _exit, which ends the copy without running the test process's exit handlers.
        if (pid_ == 0) {
            // Appending keeps the output of earlier attempts, so the exception after the last one
            // shows them all.
            const int n =
                ::open(ordner_.datei("log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            ::dup2(n, 1);
            ::dup2(n, 2);
            ::execl(RADICALE, RADICALE, "--config", ordner_.datei("config").c_str(), nullptr);
            ::_exit(127);
        }
        if (bereit())
            return;
        // The guard is essential: kill with pid -1 would signal every process this user may
        // signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    throw std::runtime_error("Radicale startet nicht: " +
                             testhilfen::dateiLesen(ordner_.datei("log")));
}

// Waiting for the end keeps the server from still using its directory when ordner_ is destroyed
// after this body.
Radicale::~Radicale() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
}

std::string Radicale::ablage(const std::string& benutzer, const std::string& name) const {
    return ordner_.datei("sammlungen/collection-root/" + benutzer + "/" + name);
}

// Creates an address book and returns its URL without the user that mitBenutzer adds for the
// request. The rights are owner_only, so the path begins with the same `benutzer` who sends it.
std::string Radicale::sammlung(const std::string& name, const std::string& benutzer) {
    const std::string url = wurzel() + benutzer + "/" + name + "/";
    const auto a = verbindung_->anfrage(
        "MKCOL", abgleich::mitBenutzer(url, benutzer),
        "<d:mkcol xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\"><d:set><d:prop>"
        "<d:resourcetype><d:collection/><c:addressbook/></d:resourcetype></d:prop></d:set>"
        "</d:mkcol>",
        {"Content-Type: application/xml"});
    // 201 means created; any other status, as for a name that already exists, throws.
    if (a.status != 201)
        throw std::runtime_error("MKCOL " + std::to_string(a.status));
    return url;
}

// Only writes the configuration; nothing is synced until sync(). The login is fixed, so `url` must
// be a collection that this user may write. On a conflict the local file wins.
Vdirsyncer::Vdirsyncer(const std::string& url) {
    fs::create_directories(ordner_.datei("karten"));
    testhilfen::dateiSchreiben(
        ordner_.datei("config"),
        "[general]\nstatus_path = \"" + ordner_.datei("status") +
            "\"\n"
            "[pair buch]\na = \"lokal\"\nb = \"server\"\ncollections = null\n"
            "conflict_resolution = \"a wins\"\n"
            "[storage lokal]\ntype = \"filesystem\"\npath = \"" +
            ordner_.datei("karten") +
            "\"\nfileext = \".vcf\"\n"
            "[storage server]\ntype = \"carddav\"\nurl = \"" +
            url + "\"\nusername = \"anna\"\npassword = \"geheim\"\n");
}

void Vdirsyncer::sync() {
    const std::string vorn = std::string(VDIRSYNCER) + " -c '" + ordner_.datei("config") + "' ";
    // Discovery is needed before the first sync; a status directory shows that it has been done.
    const bool entdecken = !fs::exists(ordner_.datei("status"));
    std::string befehl = "(";
    if (entdecken)
        befehl += vorn + "discover && ";
    // The parentheses send the output of both commands to the log, which starts afresh on each
    // call. Input from /dev/null keeps a prompt from blocking the test.
    befehl += vorn + "sync) >'" + ordner_.datei("log") + "' 2>&1 </dev/null";
    if (std::system(befehl.c_str()) != 0)
        throw std::runtime_error("vdirsyncer: " + testhilfen::dateiLesen(ordner_.datei("log")));
}

// One string per card, such as "V|N|50667 Köln|S|e". A multiset makes the directory's order
// irrelevant yet still counts duplicates, and an unreadable card stays visible as an entry.
std::multiset<std::string> Vdirsyncer::inhalt() const {
    std::multiset<std::string> s;
    for (const auto& e : fs::directory_iterator(karten())) {
        const auto i = abgleich::karteLesen(testhilfen::dateiLesen(e.path()));
        s.insert(i ? i->eintrag.vorname + "|" + i->eintrag.nachname + "|" + i->eintrag.wohnort +
                         "|" + i->eintrag.strasse + "|" + i->eintrag.email
                   : "(unlesbar)");
    }
    return s;
}

// Returns the first match in directory order, which is unspecified, so the surname should be
// unique. Without a match the path is empty.
fs::path Vdirsyncer::dateiVon(const std::string& nachname) const {
    for (const auto& e : fs::directory_iterator(karten())) {
        const auto i = abgleich::karteLesen(testhilfen::dateiLesen(e.path()));
        if (i && i->eintrag.nachname == nachname)
            return e.path();
    }
    return {};
}

}  // namespace testhilfen
