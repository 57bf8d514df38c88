// The process killed (SIGKILL, a power cut to the program) after a commit and at every single
// write of one: on the next start every committed change is there, a half-made one is not, and
// the file is intact.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "lauf.h"

using namespace testhilfen;
using namespace zuv;

namespace {

// A VFS over the default one that kills the process just before the n-th operation that
// changes a file on disk (write, truncate, sync, delete).
long bisAbbruch = -1;  // operations still allowed; -1: never kill
// Set once in abbruchVfsEinrichten(). Each wrapper hands this pointer on rather than its own first
// argument, so the real VFS never sees the copy there.
sqlite3_vfs* echtesVfs = nullptr;
sqlite3_vfs abbruchVfs;
sqlite3_io_methods abbruchMethoden;

// Called before the real operation, so the one that hits zero never reaches the disk. With
// bisAbbruch = 2 two operations pass and the third kills. SIGKILL cannot be caught, so no
// destructor and no rollback gets a chance to tidy the file.
void schritt() {
    if (bisAbbruch >= 0 && bisAbbruch-- == 0)
        kill(getpid(), SIGKILL);
}

// Our file is the real VFS's file behind a header whose methods count and pass on.
struct Datei {
    // SQLite sees only this member, so it has to stay first: a Datei* and the sqlite3_file* SQLite
    // holds are then the same address.
    sqlite3_file basis;
};
// The real file lies directly behind the header in the same block, which holds only while szOsFile
// counts both parts.
sqlite3_file* echt(sqlite3_file* f) {
    return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + sizeof(Datei));
}

void abbruchVfsEinrichten() {
    echtesVfs = sqlite3_vfs_find(nullptr);
    // Starting from a copy keeps the entries not replaced below, such as randomness, sleep and
    // time, working as in the default VFS.
    abbruchVfs = *echtesVfs;
    abbruchVfs.zName = "abbruch";
    abbruchVfs.pNext = nullptr;
    // SQLite allocates this many bytes for each file. With the real size alone, the real VFS would
    // write past the end of the block.
    abbruchVfs.szOsFile = static_cast<int>(sizeof(Datei)) + echtesVfs->szOsFile;
    abbruchVfs.xOpen = [](sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags,
                          int* aus) {
        const int rc = echtesVfs->xOpen(echtesVfs, name, echt(f), flags, aus);
        // SQLite calls xClose whenever pMethods is set, even after a failed open, so the header
        // must be null exactly when the real file's pointer is null.
        f->pMethods = echt(f)->pMethods ? &abbruchMethoden : nullptr;
        return rc;
    };
    // Counted like a write because in DELETE mode removing the journal is what commits the
    // transaction.
    abbruchVfs.xDelete = [](sqlite3_vfs*, const char* name, int syncDir) {
        schritt();
        return echtesVfs->xDelete(echtesVfs, name, syncDir);
    };
    abbruchVfs.xAccess = [](sqlite3_vfs*, const char* name, int flags, int* aus) {
        return echtesVfs->xAccess(echtesVfs, name, flags, aus);
    };
    abbruchVfs.xFullPathname = [](sqlite3_vfs*, const char* name, int n, char* aus) {
        return echtesVfs->xFullPathname(echtesVfs, name, n, aus);
    };

    auto& m = abbruchMethoden;
    std::memset(&m, 0, sizeof m);
    // Version 3 promises SQLite the shared-memory and the fetch methods as well, so all of them
    // have to be filled in. WAL mode needs the xShm group.
    m.iVersion = 3;
    m.xClose = [](sqlite3_file* f) { return echt(f)->pMethods->xClose(echt(f)); };
    m.xRead = [](sqlite3_file* f, void* p, int n, sqlite3_int64 o) {
        return echt(f)->pMethods->xRead(echt(f), p, n, o);
    };
    m.xWrite = [](sqlite3_file* f, const void* p, int n, sqlite3_int64 o) {
        schritt();
        return echt(f)->pMethods->xWrite(echt(f), p, n, o);
    };
    m.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) {
        schritt();
        return echt(f)->pMethods->xTruncate(echt(f), n);
    };
    m.xSync = [](sqlite3_file* f, int flags) {
        schritt();
        return echt(f)->pMethods->xSync(echt(f), flags);
    };
    m.xFileSize = [](sqlite3_file* f, sqlite3_int64* n) {
        return echt(f)->pMethods->xFileSize(echt(f), n);
    };
    m.xLock = [](sqlite3_file* f, int l) { return echt(f)->pMethods->xLock(echt(f), l); };
    m.xUnlock = [](sqlite3_file* f, int l) { return echt(f)->pMethods->xUnlock(echt(f), l); };
    m.xCheckReservedLock = [](sqlite3_file* f, int* aus) {
        return echt(f)->pMethods->xCheckReservedLock(echt(f), aus);
    };
    m.xFileControl = [](sqlite3_file* f, int op, void* arg) {
        return echt(f)->pMethods->xFileControl(echt(f), op, arg);
    };
    m.xSectorSize = [](sqlite3_file* f) { return echt(f)->pMethods->xSectorSize(echt(f)); };
    m.xDeviceCharacteristics = [](sqlite3_file* f) {
        return echt(f)->pMethods->xDeviceCharacteristics(echt(f));
    };
    m.xShmMap = [](sqlite3_file* f, int i, int n, int b, void volatile** p) {
        return echt(f)->pMethods->xShmMap(echt(f), i, n, b, p);
    };
    m.xShmLock = [](sqlite3_file* f, int o, int n, int fl) {
        return echt(f)->pMethods->xShmLock(echt(f), o, n, fl);
    };
    m.xShmBarrier = [](sqlite3_file* f) { echt(f)->pMethods->xShmBarrier(echt(f)); };
    m.xShmUnmap = [](sqlite3_file* f, int d) { return echt(f)->pMethods->xShmUnmap(echt(f), d); };
    m.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
        return echt(f)->pMethods->xFetch(echt(f), o, n, p);
    };
    m.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) {
        return echt(f)->pMethods->xUnfetch(echt(f), o, p);
    };
    // The 1 makes this the default VFS, so connections that name no VFS go through it. It has to
    // happen before the program opens its database.
    sqlite3_vfs_register(&abbruchVfs, 1);
}

enum class Ende { Durchgelaufen, Getoetet, Anders };

// Runs the program in a child process: start, prepare the action, then press its button with
// the kill armed. nachCommit kills once the commit is done, before the reload.
Ende imKind(const std::string& db, Aktion aktion, long abbruchBei, bool nachCommit) {
    // SQLite connections must not be carried across a fork, so the child opens its own afterwards.
    // Registering the VFS in the child also leaves the parent, which checks the file later, on the
    // real one.
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        abbruchVfsEinrichten();
        Programm p(db);
        p.starten();
        vorbereiten(p, aktion);
        if (nachCommit)
            p.fenster.beimNaechstenLeeren = [] { kill(getpid(), SIGKILL); };
        // Armed only now, so operation 0 is the first one caused by the button and not one from
        // starting or preparing.
        bisAbbruch = abbruchBei;
        druecken(p, aktion);
        bisAbbruch = -1;
        // _exit skips destructors and exit handlers, so the child neither closes the program in an
        // orderly way nor runs on into the parent's tests. Code 3 tells the parent that the action
        // reported something, which becomes Ende::Anders.
        _exit(p.fenster.fehler.empty() && p.fenster.nachrichten.empty() ? 0 : 3);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        throw std::runtime_error("waitpid failed");
    // Only SIGKILL counts as the intended death. A crash by another signal, such as SIGSEGV, falls
    // through to Anders and fails the test.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return Ende::Getoetet;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return Ende::Durchgelaufen;
    return Ende::Anders;
}

// The next start: no start failure, an intact file, and its rows.
std::vector<Zeile> neuStarten(const std::string& db) {
    // This runs in the parent, on the real VFS. Opening the file lets SQLite roll back a left-over
    // journal or recover the WAL, so the start comes before the checks.
    Programm p(db);
    p.starten();
    EXPECT_TRUE(p.fenster.nachrichten.empty());
    EXPECT_TRUE(p.fenster.fehler.empty());
    EXPECT_EQ(integritaet(db), "ok");
    return zeilen(db);
}

// The parameter is the journal mode, so each test runs once per mode.
class Absturz : public ::testing::TestWithParam<const char*> {
  protected:
    TempVerzeichnis tmp;
    std::string datei(const std::string& name) {
        const std::string db = tmp.datei(name + ".db");
        erzeugeDatenbank(db, Schema::IntegerPrimaryKey, dreiZeilen());
        // WAL is recorded in the database file and so outlasts this connection; DELETE is SQLite's
        // default.
        sql(db, std::string("PRAGMA journal_mode = ") + GetParam());
        return db;
    }
};

TEST_P(Absturz, KilledRightAfterACommit) {
    int n = 0;
    for (Aktion a : {Aktion::Hinzufuegen, Aktion::Aendern, Aktion::Loeschen}) {
        SCOPED_TRACE(name(a));
        const std::string db = datei(std::to_string(++n));
        // The count is off (-1), so only the hook can kill here. Getoetet therefore also proves
        // that the hook was reached.
        ASSERT_EQ(imKind(db, a, -1, true), Ende::Getoetet);
        EXPECT_EQ(neuStarten(db), nachher(a));
    }
}

// Tries k = 0, 1, 2 and so on, with a fresh database each time, until the action finishes before
// its kill is due. An action of 5 counted operations is killed for k = 0 to 4 and runs through at
// k = 5, so no operation is left out.
TEST_P(Absturz, KilledAtEveryWriteOfACommit) {
    int n = 0;
    for (Aktion a : {Aktion::Hinzufuegen, Aktion::Aendern, Aktion::Loeschen}) {
        SCOPED_TRACE(name(a));
        const auto danach = nachher(a);
        int alt = 0, neu = 0;  // kills after which the file held the old or the new state
        for (long k = 0;; ++k) {
            SCOPED_TRACE("killed before write operation " + std::to_string(k));
            ASSERT_LT(k, 100) << "the action never ran through";
            const std::string db = datei(std::to_string(++n));
            const Ende ende = imKind(db, a, k, false);
            ASSERT_NE(ende, Ende::Anders);
            const auto rows = neuStarten(db);
            if (ende == Ende::Durchgelaufen) {
                EXPECT_EQ(rows, danach);
                // A kill before the very first operation has to leave the old rows, so zero here
                // would mean that no kill hit the action before its commit.
                EXPECT_GT(alt, 0);
                break;
            }
            // Either state is right, since a kill may fall before or after the point of commit.
            // Anything else is a torn change.
            if (rows == danach)
                ++neu;
            else if (rows == dreiZeilen())
                ++alt;
            else
                ADD_FAILURE() << "half a change in the file";
        }
        RecordProperty(
            std::string(name(a)) + " killed/old/new",
            std::to_string(alt + neu) + "/" + std::to_string(alt) + "/" + std::to_string(neu));
    }
}

INSTANTIATE_TEST_SUITE_P(Journal, Absturz, ::testing::Values("DELETE", "WAL"));

}  // namespace
