/*
 * Runs the database classes against real SQLite files in temporary directories and checks what
 * reaches the file, when locks are held and how errors surface. Komponenten joins connection,
 * transaction and query. A test gives the query a statement with named values, opens or executes
 * it, and commits through the transaction. Results are then read by path through helpers with
 * their own access to the file, so an uncommitted change does not show there. A query must be
 * closed before it takes another statement. The later tests cover the check of shown values before
 * a change or delete, and the memory of the highest number given.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "datenbankfehler.h"
#include "eigenetabellen.h"
#include "sqlite3connection.h"
#include "sqlquery.h"
#include "sqltransaction.h"
#include "testhilfen.h"
#include "vorbereitet.h"

using namespace testhilfen;

namespace {

// A row's values for the insert and the change, each under its column's parameter.
std::vector<Wert> werteVon(const Zeile& z) {
    // The values come out in the order of AlleSpalten, though the statement matches them by name.
    // The test with a missing value relies on that order when it drops the last one with pop_back.
    std::vector<Wert> werte;
    for (Spalte s : AlleSpalten)
        werte.push_back({parameter(s), z[s]});
    return werte;
}

// A row as it was shown, for the check of changing and deleting.
std::vector<Wert> gezeigt(const Zeile& z) {
    // The number is left out because callers add it under its ordinary parameter. Sending it here
    // too would give a combined list a name the statement does not have, which stops it with a
    // logic_error.
    std::vector<Wert> werte;
    for (Spalte s : AlleSpalten)
        if (s != Spalte::ID)
            werte.push_back({Anweisungen::gezeigtParameter(s), z[s]});
    return werte;
}
// The values of a change of row `alt` to `neu`, and of deleting `alt`.
std::vector<Wert> aendern(const Zeile& neu, const Zeile& alt) {
    // The row is looked up by the number in `neu`, as `gezeigt` carries none. Both rows must
    // therefore have the same number, or the shown values of one row would be compared with
    // another.
    std::vector<Wert> werte = werteVon(neu);
    // The vector returned by `gezeigt` lives until the loop ends, so its elements can be moved out
    // instead of copied.
    for (Wert& w : gezeigt(alt))
        werte.push_back(std::move(w));
    return werte;
}
// Unlike a change, a delete has no new values to bring the number along, so it is added here by
// hand.
std::vector<Wert> loeschen(const Zeile& alt) {
    std::vector<Wert> werte = gezeigt(alt);
    werte.push_back({parameter(Spalte::ID), alt[Spalte::ID]});
    return werte;
}

// The three components as the window holds them.
struct Komponenten {
    // The order of these members matters. Each is built from the one before it, and destruction
    // runs backwards: the query goes first, then the transaction, and the connection last, while
    // nothing uses it any more.
    SQLite3Connection verbindung;
    SQLTransaction transaktion{verbindung};
    SQLQuery abfrage{transaktion};
    // Only the file's name is set. The connection is made at the first statement, so a test can
    // still prepare the file or look at the unconnected state after this.
    explicit Komponenten(const std::string& datei) { verbindung.setDatabaseName(datei); }

    // Leaves the change in an open transaction; the caller must commit, or it is rolled back on
    // destruction. The close comes first because setSQL throws while a result set is open.
    void einfuegen(const Zeile& zeile) {
        abfrage.close();
        abfrage.setSQL(Anweisungen::Einfuegen, werteVon(zeile));
        abfrage.execSQL();
    }
    // Opens the statement and reads every row as the program does.
    std::vector<std::vector<std::string>> lesen(const Anweisung& anweisung,
                                                std::vector<Wert> werte = {}) {
        // Ends a read that an earlier call may have left open. There is no matching close at the
        // end, which lets tests see that reaching the last row is enough to end the transaction.
        abfrage.close();
        abfrage.setSQL(anweisung, std::move(werte));
        abfrage.open();
        std::vector<std::vector<std::string>> zeilen;
        for (; !abfrage.eof(); abfrage.next()) {
            std::vector<std::string> zeile;
            // The width is taken from the statement SQLite is running, not from the query class,
            // so the check of `fields` below has an independent measure. With an empty result the
            // loop body is not entered.
            const int spalten = testhilfen::laufendeAnweisung(verbindung.handle()).spalten;
            for (int i = 0; i < spalten; ++i)
                zeile.emplace_back(abfrage.field(i));
            // The whole row at once reads the same texts.
            std::vector<std::string_view> alle(zeile.size());
            // The views are compared as copied strings before `next` moves on, so nothing here
            // depends on them outliving the row.
            abfrage.fields(alle);
            EXPECT_EQ(std::vector<std::string>(alle.begin(), alle.end()), zeile);
            // One place more than the row has columns, such as 8 for a row of 7, must be refused.
            // The loop goes on afterwards, so the refusal must leave the query on its row.
            std::vector<std::string_view> zuViele(zeile.size() + 1);
            EXPECT_THROW(abfrage.fields(zuViele), std::out_of_range);
            zeilen.push_back(std::move(zeile));
        }
        return zeilen;
    }
};

// The error's message, SQLite code and source, or a failure when there was none.
struct Fehler {
    // The default code -1 is no SQLite result code, so a test that compares codes also fails when
    // no error came.
    std::string meldung;
    int code = -1;
    DatenbankFehler::Quelle quelle = DatenbankFehler::Quelle::Anweisung;
};
// Catches DatenbankFehler alone. An exception of another type, such as the logic_error for wrongly
// named values, passes through and fails the test. Without any exception the failure is recorded
// and an empty Fehler returned, so the caller's comparisons still run.
Fehler fehlerVon(const std::function<void()>& aktion) {
    try {
        aktion();
    } catch (const DatenbankFehler& e) {
        return {e.what(), e.code(), e.quelle()};
    }
    ADD_FAILURE() << "no error";
    return {};
}

// GoogleTest builds a new fixture for each test, so no test sees another's file. `tmp` must stay
// declared before `datei`, whose path is made from it.
class Store : public ::testing::Test {
  protected:
    TempVerzeichnis tmp;
    std::string datei = tmp.datei("Adressen.db");

    // Writes for real through separate access, then removes the row again, so the table is as
    // before when it returns true. Number 99 must be free and Namen must have its seven columns.
    // An error other than a lock is recorded as a failure.
    bool andereKoennenSchreiben() {
        try {
            sql(datei, "INSERT INTO Namen VALUES ('99', '', '', '', '', '', '')");
            sql(datei, "DELETE FROM Namen WHERE ID = '99'");
            return true;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "database is locked");
            return false;
        }
    }
};

// The positions are number, first name, surname, place, street, e-mail and stamp. Tests that index
// a row, such as [2] for the surname, depend on this order.
const Zeile Anna{
    "1", "Anna", "Berg", "50667 Köln", "Domweg 1", "anna@example.de", "07.02.2018 14:03:59"};

// A read holds the file only while its rows are being read: a program sitting idle between
// actions must let other programs commit.
TEST_F(Store, ConnectsOnFirstUseAndAReadHoldsTheFileOnlyUntilItsRowsAreRead) {
    // A single row is enough: `open` stops on it without having reached the end, so the read is
    // still running when the locks are looked at.
    erzeugeDatenbank(datei, Schema::IntegerPrimaryKey, {Anna});
    Komponenten k(datei);
    EXPECT_FALSE(k.verbindung.connected());
    EXPECT_FALSE(k.transaktion.active());
    // Neither setting the statement nor building the components connects; `open` does both, the
    // connecting and the starting of the transaction.
    k.abfrage.setSQL(Anweisungen::Probe);
    k.abfrage.open();
    EXPECT_TRUE(k.verbindung.connected());
    EXPECT_TRUE(k.transaktion.active());
    // A reader standing on a row keeps SQLite's shared lock, and another connection cannot finish
    // a commit until that lock is gone.
    EXPECT_FALSE(andereKoennenSchreiben()) << "the read stands on a row";
    k.abfrage.close();
    EXPECT_FALSE(k.transaktion.active());
    EXPECT_TRUE(andereKoennenSchreiben());

    EXPECT_EQ(k.lesen(Anweisungen::ListeNachNummer).size(), 1u);
    EXPECT_FALSE(k.transaktion.active()) << "ended at the last row, before any close";
    EXPECT_TRUE(andereKoennenSchreiben());

    // A transaction holding a change outlives the reads made in it.
    k.einfuegen({"2", "Bernd", "Zander", "", "", "", ""});
    // Two rows: Anna from the file and Bernd, who so far exists only in this transaction. Reading
    // to the end must not end it, or Bernd would be committed or lost too early.
    EXPECT_EQ(k.lesen(Anweisungen::Probe).size(), 2u);
    EXPECT_TRUE(k.transaktion.active());
    EXPECT_FALSE(andereKoennenSchreiben());
    k.transaktion.commit();
    EXPECT_FALSE(k.transaktion.active());
    EXPECT_TRUE(andereKoennenSchreiben());
    EXPECT_EQ(zeilen(datei).size(), 2u);
    k.transaktion.commit();  // nothing open: no "cannot commit" error

    // One the caller began is the caller's: reads in it leave it open.
    k.verbindung.execute("BEGIN IMMEDIATE");
    EXPECT_EQ(k.lesen(Anweisungen::Probe).size(), 2u);
    EXPECT_TRUE(k.transaktion.active());
    EXPECT_FALSE(andereKoennenSchreiben());
    k.transaktion.commit();
    EXPECT_TRUE(andereKoennenSchreiben());
}

// A statement that changes no row, or fails, must not leave the transaction holding the file;
// when an earlier change is pending, that change stays for the next commit.
TEST_F(Store, AStatementThatChangesNothingKeepsOnlyAChangeAlreadyPending) {
    // An empty `fehler` selects the path where the statement runs but hits no row; otherwise the
    // text is the exact message expected.
    struct Fall {
        const char* name;
        Anweisung anweisung;
        std::vector<Wert> werte;
        const char* fehler;  // "" when it runs
    };
    // The table holds only number 1, and 2 once a change is pending. So 99 misses in both rounds,
    // and inserting 1 collides in both.
    const Fall faelle[] = {
        {"update of a missing number", Anweisungen::Aendern,
         aendern({"99", "x", "x", "", "", "", ""}, {"99", "", "", "", "", "", ""}), ""},
        {"delete of a missing number", Anweisungen::Loeschen,
         loeschen({"99", "", "", "", "", "", ""}), ""},
        {"insert of a number in use", Anweisungen::Einfuegen,
         werteVon({"1", "", "", "", "", "", ""}),
         "UNIQUE constraint failed: Namen.ID"},
    };
    for (const Fall& f : faelle) {
        // Each case runs on a new file, once with nothing pending and once after an uncommitted
        // insert. The state after the statement must equal the state before it, which is why
        // `schonGeaendert` serves as the expected value below.
        for (const bool schonGeaendert : {false, true}) {
            SCOPED_TRACE(std::string(f.name) + (schonGeaendert ? ", a change pending" : ""));
            TempVerzeichnis eigenes;
            const std::string d = eigenes.datei("Adressen.db");
            erzeugeDatenbank(d, Schema::IntegerPrimaryKey, {Anna});
            Komponenten k(d);
            if (schonGeaendert)
                k.einfuegen({"2", "Bernd", "Zander", "", "", "", ""});
            k.abfrage.setSQL(f.anweisung, f.werte);
            if (*f.fehler == '\0') {
                k.abfrage.execSQL();
                EXPECT_EQ(k.abfrage.rowsAffected(), 0);
            } else {
                EXPECT_EQ(fehlerVon([&] { k.abfrage.execSQL(); }).meldung, f.fehler);
            }
            EXPECT_EQ(k.verbindung.changePending(), schonGeaendert);
            EXPECT_EQ(k.transaktion.active(), schonGeaendert);
            // A second program tries to delete Anna. This shows from outside whether the file is
            // held, beyond what `k` says about itself.
            Komponenten andere(d);
            andere.abfrage.setSQL(Anweisungen::Loeschen, loeschen(Anna));
            if (schonGeaendert) {
                // The lock will not go away during this call, so waiting would only slow the test.
                // With no wait the statement fails at once.
                andere.verbindung.setBusyTimeout(std::chrono::milliseconds(0));
                EXPECT_EQ(fehlerVon([&] { andere.abfrage.execSQL(); }).meldung,
                          "database is locked");
                // Two rows, Anna and Bernd, prove that the earlier insert survived the statement
                // that failed or found nothing.
                k.transaktion.commit();
                EXPECT_EQ(zeilen(d).size(), 2u);
            } else {
                andere.abfrage.execSQL();
                // Anna can be deleted, so `k` holds no lock. The file ends up empty, since she was
                // its only row in this round.
                EXPECT_EQ(andere.abfrage.rowsAffected(), 1);
                andere.transaktion.commit();
                EXPECT_TRUE(zeilen(d).empty());
            }
        }
    }
}

// The busy timeout: a lock another program lets go of within the wait only delays a statement;
// one held longer fails it with the usual message.
TEST_F(Store, AStatementWaitsForAnotherProgramsLock) {
    erzeugeDatenbank(datei, Schema::IntegerPrimaryKey, {Anna});
    Komponenten k(datei);
    k.lesen(Anweisungen::Probe);  // connected with the program's own wait

    // The lock belongs to a second connection in the same process; SQLite treats it like one of
    // another program.
    Komponenten andere(datei);
    andere.verbindung.execute("BEGIN IMMEDIATE");
    // The thread uses `andere` while the main thread works only with `k`. The main thread does not
    // touch `andere` again until after the join.
    std::thread loslassen([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        andere.verbindung.execute("ROLLBACK");
    });
    // Starts while the lock is held and must wait about 300 ms for the ROLLBACK. No exception is
    // expected, so the connection's own wait has to be longer than that.
    k.einfuegen({"2", "Bernd", "Zander", "", "", "", ""});
    k.transaktion.commit();
    loslassen.join();
    EXPECT_EQ(zeilen(datei).size(), 2u);

    andere.verbindung.execute("BEGIN IMMEDIATE");
    // Now the wait is 200 ms and the lock stays until the ROLLBACK further down, so this insert is
    // bound to run out of time.
    k.verbindung.setBusyTimeout(std::chrono::milliseconds(200));
    const Fehler e = fehlerVon([&] { k.einfuegen({"3", "Carl", "Adler", "", "", "", ""}); });
    EXPECT_EQ(e.meldung, "database is locked");
    EXPECT_FALSE(k.transaktion.active());
    andere.verbindung.execute("ROLLBACK");
    // The same insert again on the same components: the failure must leave them usable. Anna,
    // Bernd and now Carl make three rows.
    k.einfuegen({"3", "Carl", "Adler", "", "", "", ""});
    k.transaktion.commit();
    EXPECT_EQ(zeilen(datei).size(), 3u);
}

// Committing while the query stands on Anna's row must end the read as well. Reading a field
// afterwards throws out_of_range instead of touching a statement that is no longer on a row.
TEST_F(Store, CommitClosesTheOpenResultSetFirst) {
    erzeugeDatenbank(datei, Schema::IntegerPrimaryKey, {Anna});
    Komponenten k(datei);
    k.abfrage.setSQL(Anweisungen::ListeNachNummer);
    k.abfrage.open();
    ASSERT_FALSE(k.abfrage.eof());
    k.transaktion.commit();
    EXPECT_FALSE(k.abfrage.active());
    EXPECT_TRUE(k.abfrage.eof());
    EXPECT_FALSE(k.transaktion.active());
    EXPECT_THROW(k.abfrage.field(0), std::out_of_range);
    // One place is the smallest useful request, and even that must be refused, because a closed
    // query has no columns to give.
    std::string_view eins[1];
    EXPECT_THROW(k.abfrage.fields(eins), std::out_of_range);
}

// The same table is counted from two sides. Before the commit the helper finds 1 row in the file
// while the own connection finds 2; after it the helper finds 2 as well.
TEST_F(Store, ExecuteStartsATransactionWhoseChangeReachesTheFileOnlyAtCommit) {
    erzeugeDatenbank(datei, Schema::IntegerPrimaryKey, {Anna});
    Komponenten k(datei);
    k.einfuegen({"2", "Bernd", "Zander", "", "", "", ""});
    EXPECT_TRUE(k.transaktion.active());
    EXPECT_EQ(zeilen(datei).size(), 1u) << "not committed yet";
    EXPECT_EQ(k.lesen(Anweisungen::Probe).size(), 2u) << "the own transaction sees it";
    k.transaktion.commit();
    EXPECT_EQ(zeilen(datei).size(), 2u);
}

TEST_F(Store, DestructionRollsBackWhatWasNotCommitted) {
    erzeugeDatenbank(datei, Schema::IntegerPrimaryKey, {Anna});
    {
        // Bernd is committed and Carl is not, so exactly one of the two inserts may survive the
        // end of this block.
        Komponenten k(datei);
        k.einfuegen({"2", "Bernd", "Zander", "", "", "", ""});
        k.transaktion.commit();
        k.einfuegen({"3", "Carl", "Adler", "", "", "", ""});
        k.abfrage.setSQL(Anweisungen::Probe);
        k.abfrage.open();  // left open: the destructors must still roll back
    }
    // Read only after the block has ended, when the components are gone. Index 1 is the second row
    // and index 2 its surname, so Bernd Zander must be there and Carl Adler must not.
    const auto rest = zeilen(datei);
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[1][2], "Zander");
    EXPECT_TRUE(andereKoennenSchreiben()) << "nothing left locked";
}

// Each case prepares its own file, runs one statement and compares message, code and source. The
// codes are SQLite's primary result codes: 1 for a general error and 19 for a violated constraint.
TEST_F(Store, StatementErrorsCarryTheConnectionNameAndTheLibraryMessage) {
    struct Fall {
        const char* name;
        std::function<void(const std::string&)> vorbereiten;
        Anweisung anweisung;
        std::vector<Wert> werte;
        const char* meldung;
        int code;
    };
    const std::vector<Fall> faelle = {
        {"no table",
         [](const std::string& d) { sql(d, "CREATE TABLE Andere (x)"); },
         Anweisungen::Probe,
         {},
         "no such table: Namen",
         1},
        {"missing column",
         [](const std::string& d) {
             // The table exists under the right name but has no Datum column, so the search fails
             // on the column and not on the table.
             sql(d, "CREATE TABLE Namen (ID, Vorname, Nachname, Wohnort, Strasse)");
         },
         Anweisungen::SucheDatum,
         {{Anweisungen::Muster, "%"}},
         "no such column: Datum",
         1},
        {"duplicate number",
         [](const std::string& d) { erzeugeDatenbank(d, Schema::IntegerPrimaryKey, {Anna}); },
         Anweisungen::Einfuegen, werteVon({"1", "", "", "", "", "", ""}),
         "UNIQUE constraint failed: Namen.ID", 19},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        TempVerzeichnis eigenes;
        const std::string d = eigenes.datei("Adressen.db");
        f.vorbereiten(d);
        Komponenten k(d);
        k.abfrage.setSQL(f.anweisung, f.werte);
        const Fehler e = fehlerVon([&] {
            // A statement that needs at least one result column is opened as a read; the insert in
            // the last case needs none and is executed. Taking the wrong call would test another
            // path than the program's.
            if (f.anweisung.mindestSpalten > 0)
                k.abfrage.open();
            else
                k.abfrage.execSQL();
        });
        EXPECT_EQ(e.meldung, f.meldung);
        EXPECT_EQ(e.code, f.code);
        EXPECT_EQ(e.quelle, DatenbankFehler::Quelle::Anweisung);
        // After the error no result set may be left open, or the next setSQL on this query would
        // throw.
        EXPECT_FALSE(k.abfrage.active());
    }
}

TEST_F(Store, TransactionStatementErrorsCarryTheLibraryMessageAlone) {
    erzeugeDatenbank(datei, Schema::IntegerPrimaryKey, {Anna});
    Komponenten k(datei);
    // The first BEGIN succeeds and stays open when the second fails. It must be rolled back before
    // the insert below, which is meant to start a transaction of its own.
    k.verbindung.execute("BEGIN");
    const Fehler begin = fehlerVon([&] { k.verbindung.execute("BEGIN"); });
    EXPECT_EQ(begin.meldung, "cannot start a transaction within a transaction");
    k.verbindung.execute("ROLLBACK");

    // Another reader, standing on a row, keeps the file shared, so COMMIT cannot write it.
    k.einfuegen({"2", "Bernd", "Zander", "", "", "", ""});
    // This reader can still open although `k` has already written: SQLite lets others read until
    // the writer commits. Its shared lock is what then stops the COMMIT.
    Komponenten leser(datei);
    leser.abfrage.setSQL(Anweisungen::Probe);
    leser.abfrage.open();
    // The reader does not move on during the commit, so the full wait is spent. 100 ms keeps the
    // test short.
    k.verbindung.setBusyTimeout(std::chrono::milliseconds(100));
    const Fehler commit = fehlerVon([&] { k.transaktion.commit(); });
    EXPECT_EQ(commit.meldung, "database is locked");
    EXPECT_EQ(commit.code, 5);
    // The source tells a failed COMMIT from a failed statement. The message alone could not, since
    // both can read "database is locked".
    EXPECT_EQ(commit.quelle, DatenbankFehler::Quelle::Transaktion);

    // The change stays in the open transaction and goes in with the next commit.
    EXPECT_TRUE(k.transaktion.active());
    // The reader has to let go first; only then can the second commit get the file to itself. The
    // row is not inserted again, so two rows show that the failed commit lost nothing.
    leser.abfrage.close();
    k.transaktion.commit();
    EXPECT_EQ(zeilen(datei).size(), 2u);
}

// SQLite does not read a file's content when it opens it, so a wrong file shows up only with the
// first statement. Code 26 is SQLite's result for a file that is not a database.
TEST_F(Store, DamagedOrForeignFilesFailWhenTheStatementIsPrepared) {
    struct Fall {
        const char* name;
        std::function<void(const std::string&)> vorbereiten;
    };
    const std::vector<Fall> faelle = {
        {"header overwritten",
         [](const std::string& d) {
             // A proper database is made first and then damaged. Opening with both `in` and `out`
             // keeps the rest of the file, while `out` alone would empty it. The 100 bytes written
             // are the length of SQLite's file header.
             erzeugeDatenbank(d, Schema::IntegerPrimaryKey, {Anna});
             std::fstream f(d, std::ios::in | std::ios::out | std::ios::binary);
             f << std::string(100, 'x');
         }},
        {"plain text", [](const std::string& d) { std::ofstream(d) << std::string(2000, 'a'); }},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        TempVerzeichnis eigenes;
        const std::string d = eigenes.datei("Adressen.db");
        f.vorbereiten(d);
        Komponenten k(d);
        k.abfrage.setSQL(Anweisungen::Probe);
        const Fehler e = fehlerVon([&] { k.abfrage.open(); });
        EXPECT_EQ(e.meldung, "file is not a database");
        EXPECT_EQ(e.code, 26);
    }
}

// Namen has five columns here, fewer than the two list statements need. The error must come from
// `open`, before any field is read. NaechsteNummer still works on the same table and gives 2, one
// more than the only number, 1.
TEST_F(Store, AResultWithFewerColumnsThanTheStatementNeedsIsAnError) {
    sql(datei, "CREATE TABLE Namen (ID, Vorname, Nachname, Wohnort, Strasse)");
    sql(datei, "INSERT INTO Namen VALUES (1, 'Anna', 'Berg', '50667 Köln', 'Domweg 1')");
    Komponenten k(datei);
    for (const Anweisung& a : {Anweisungen::Probe, Anweisungen::ListeNachNummer}) {
        SCOPED_TRACE(a.sql);
        k.abfrage.setSQL(a);
        const Fehler e = fehlerVon([&] { k.abfrage.open(); });
        EXPECT_TRUE(e.meldung.starts_with("")) << e.meldung;
        // The query must be inactive after the error, since the loop's next round sets a new
        // statement on it.
        EXPECT_FALSE(k.abfrage.active());
    }
    // Statements that need only one column still run.
    EXPECT_EQ(k.lesen(Anweisungen::NaechsteNummer), (std::vector<std::vector<std::string>>{{"2"}}));
}

TEST_F(Store, ValuesAreStoredAndReadBackExactlyAsText) {
    erzeugeDatenbank(datei, Schema::IntegerPrimaryKey);
    // Quotes, a piece of SQL, the LIKE wildcards % and _, non-ASCII letters and an empty text. If
    // values were pasted into the statement instead of bound, the quotes would break it or change
    // its meaning.
    const Zeile werte = {
        "5", R"(O'Brien)", R"(Der "Alte")", "'); DROP TABLE Namen; --", "50%_x", "Straße ß äöü",
        ""};
    Komponenten k(datei);
    k.einfuegen(werte);
    k.transaktion.commit();

    EXPECT_EQ(k.lesen(Anweisungen::Probe),
              (std::vector<std::vector<std::string>>{{werte.begin(), werte.end()}}));
    // Read a second time past the query class, so a fault in writing cannot be hidden by a
    // matching one in reading.
    EXPECT_EQ(zeilen(datei), std::vector<Zeile>{werte});
}

// Without declared types the column keeps 7 as an integer, so the digits must come from the
// conversion to text. A NULL and an empty text look the same to the reader afterwards.
TEST_F(Store, NullReadsAsEmptyTextAndIntegersAsTheirDigits) {
    erzeugeDatenbank(datei, Schema::OhneTypen);
    sql(datei, "INSERT INTO Namen VALUES (7, NULL, 'Berg', NULL, NULL, NULL, NULL)");
    Komponenten k(datei);
    EXPECT_EQ(k.lesen(Anweisungen::Probe),
              (std::vector<std::vector<std::string>>{{"7", "", "Berg", "", "", "", ""}}));
}

// What the list shows as a row's number reaches that row and no other, in both kinds of table:
// no integer affinity turning "07" into 7, no text missing a number stored as integer or real.
TEST_F(Store, ANumberReachesOnlyTheRowsThatShowItInTheList) {
    // The numbers are chosen to catch a partial match: a search for 7 that compared only a
    // beginning or an end would also reach 70 or 17.
    const auto mitTypen = [](const std::string& d) {
        erzeugeDatenbank(d, Schema::IntegerPrimaryKey,
                         {{"7", "", "a", "", "", "", ""},
                          {"17", "", "a", "", "", "", ""},
                          {"70", "", "a", "", "", "", ""}});
    };
    // Rows alike but for the number, so that the check of the shown values reaches them all.
    const auto ohneTypen = [](const std::string& d) {
        erzeugeDatenbank(d, Schema::OhneTypen);
        sql(d,
            "INSERT INTO Namen VALUES (7, '', 'a', '', '', '', ''), ('07', '', 'a', '', '', "
            "'', ''), (7.0, '', 'a', '', '', '', ''), ('17', '', 'a', '', '', '', '')");
    };
    struct Fall {
        const char* name;
        std::function<void(const std::string&)> anlegen;
        const char* nummer;
        std::vector<std::string> erreicht;  // the numbers of the rows reached, as listed
    };
    // In the typed table the row is listed as 7, so 07, 7.0 and +7 must reach nothing. In the
    // untyped table 07 and 7.0 are listed themselves and each reaches just its own row.
    const std::vector<Fall> faelle = {
        {"typed 7", mitTypen, "7", {"7"}},       {"typed 07", mitTypen, "07", {}},
        {"typed 7.0", mitTypen, "7.0", {}},      {"typed +7", mitTypen, "+7", {}},
        {"typed empty", mitTypen, "", {}},       {"untyped 7", ohneTypen, "7", {"7"}},
        {"untyped 07", ohneTypen, "07", {"07"}}, {"untyped 7.0", ohneTypen, "7.0", {"7.0"}},
        {"untyped 17", ohneTypen, "17", {"17"}}, {"untyped empty", ohneTypen, "", {}},
    };
    // Ordering by rowid gives both calls for one file the same sequence, so lists from before and
    // after a delete can be compared directly.
    const auto nummern = [](const std::string& d, const std::string& bedingung) {
        std::vector<std::string> n;
        for (const auto& z :
             abfrage(d, "SELECT ID FROM Namen WHERE " + bedingung + " ORDER BY rowid"))
            n.push_back(z[0]);
        return n;
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const Zeile wieGezeigt{f.nummer, "", "a", "", "", "", ""};
        {
            // The change has its own directory and scope; the delete below then starts from an
            // untouched file.
            TempVerzeichnis eigenes;
            const std::string d = eigenes.datei("Adressen.db");
            f.anlegen(d);
            Komponenten k(d);
            k.abfrage.setSQL(Anweisungen::Aendern,
                             aendern({f.nummer, "x", "Neu", "o", "s", "m", "d"}, wieGezeigt));
            k.abfrage.execSQL();
            k.transaktion.commit();
            // Only changed rows carry the surname 'Neu'. Since the change keeps the number, the
            // list of their numbers shows which rows were reached, including none or too many.
            EXPECT_EQ(nummern(d, "Nachname = 'Neu'"), f.erreicht);
        }
        TempVerzeichnis eigenes;
        const std::string d = eigenes.datei("Adressen.db");
        f.anlegen(d);
        const auto vorher = nummern(d, "1");
        Komponenten k(d);
        k.abfrage.setSQL(Anweisungen::Loeschen, loeschen(wieGezeigt));
        k.abfrage.execSQL();
        k.transaktion.commit();
        // What must remain is the list from before without the reached numbers. For the untyped 7
        // that is 07, 7.0 and 17; where nothing is reached it is the whole list.
        std::vector<std::string> rest;
        for (const auto& n : vorher)
            if (std::find(f.erreicht.begin(), f.erreicht.end(), n) == f.erreicht.end())
                rest.push_back(n);
        EXPECT_EQ(nummern(d, "1"), rest);
    }
}

// Values go by name: one for a parameter the statement lacks, one given twice, or a parameter
// left without one stops the statement before it changes anything.
TEST_F(Store, ValuesMustNameEveryParameterOfTheStatementAndNothingElse) {
    erzeugeDatenbank(datei, Schema::IntegerPrimaryKey, {Anna});
    // Takes away the value that `werteVon` added last, so the statement has a parameter nobody
    // filled. It must be refused and not treated as NULL.
    auto ohneDatum = werteVon({"1", "x", "Neu", "o", "s", "m", "d"});
    ohneDatum.pop_back();
    struct Fall {
        const char* name;
        Anweisung anweisung;
        std::vector<Wert> werte;
    };
    // The doubled :id has the same value both times and is refused all the same, so agreement does
    // not excuse a repeated name.
    const std::vector<Fall> faelle = {
        {"unknown name", Anweisungen::Loeschen, {{":nummer", "1"}}},
        {"given twice", Anweisungen::Loeschen, {{":id", "1"}, {":id", "1"}}},
        {"one missing", Anweisungen::Aendern, ohneDatum},
        {"none for a search", Anweisungen::SucheName, {}},
        {"one too many", Anweisungen::Probe, {{Anweisungen::Muster, "%"}}},
    };
    // One set of components serves all cases. This works only because each refused statement
    // leaves the query closed; otherwise the next setSQL would throw.
    Komponenten k(datei);
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        k.abfrage.setSQL(f.anweisung, f.werte);
        // The exception is a logic_error, as the mistake lies in the calling code and not in the
        // database.
        EXPECT_THROW(f.anweisung.mindestSpalten > 0 ? k.abfrage.open() : k.abfrage.execSQL(),
                     std::logic_error);
        EXPECT_FALSE(k.abfrage.active());
        EXPECT_FALSE(k.transaktion.active());
    }
    EXPECT_EQ(zeilen(datei), std::vector<Zeile>{Anna});
}

// A prepared statement takes each value by its parameter's name, in whatever order they come,
// and stops at a name it does not have, also one that a buffer bound before holds now.
TEST_F(Store, APreparedStatementBindsByNameAndRefusesANameItLacks) {
    erzeugeDatenbank(datei, Schema::IntegerPrimaryKey, {Anna});
    SQLite3Connection db;
    db.setDatabaseName(datei);
    Vorbereitet aendern(db, Anweisungen::EintragAktualisieren.sql);
    const Zeile neu{"1", "Berta", "Eck", "10115 Berlin", "Hof 2", "b@example.de",
                    "01.01.2020 00:00:00"};
    // Anna's number is 1, and an INTEGER PRIMARY KEY is the rowid itself, so rowid 1 is her row.
    aendern.binden(Anweisungen::Rowid, std::int64_t{1});
    // The columns are bound from last to first, so a binding that went by position would put the
    // texts in the wrong places. ID is skipped because this statement has no parameter for it, as
    // shown below.
    for (auto s = AlleSpalten.rbegin(); s != AlleSpalten.rend(); ++s)
        if (*s != Spalte::ID)
            aendern.binden(parameter(*s), std::string_view(neu[*s]));
    // False means that no row came back, which is right for an UPDATE that has run to its end.
    EXPECT_FALSE(aendern.schritt());
    // SQLite takes new values only after a statement that has run is reset, so this must come
    // before the later bindings.
    aendern.zuruecksetzen();
    EXPECT_EQ(zeilen(datei), std::vector<Zeile>{neu});

    EXPECT_THROW(aendern.binden(parameter(Spalte::ID), std::string_view("2")), std::logic_error);
    // The same buffer holds first a known and then an unknown name. A lookup that remembered only
    // the address would take ":nummer" for ":vorname" and bind the wrong parameter.
    char name[16] = ":vorname";
    aendern.binden(name, std::string_view("Cora"));
    std::strcpy(name, ":nummer");
    EXPECT_THROW(aendern.binden(name, std::string_view("3")), std::logic_error);
}

TEST_F(Store, TheStatementCanOnlyBeReplacedWhileClosed) {
    erzeugeDatenbank(datei, Schema::IntegerPrimaryKey, {Anna});
    Komponenten k(datei);
    k.abfrage.setSQL(Anweisungen::Probe);
    k.abfrage.open();
    EXPECT_THROW(k.abfrage.setSQL(Anweisungen::ListeNachNummer), std::logic_error);
    // The refused replacement must leave the open read as it was. SQLite's own view of the running
    // statement is asked, not the query's.
    EXPECT_EQ(testhilfen::laufendeAnweisung(k.verbindung.handle()).sql, Anweisungen::Probe.sql);
    k.abfrage.close();
    k.abfrage.setSQL(Anweisungen::ListeNachNummer);
    k.abfrage.open();
    EXPECT_EQ(testhilfen::laufendeAnweisung(k.verbindung.handle()).sql,
              Anweisungen::ListeNachNummer.sql);
}

}  // namespace

// Changing and deleting reach the row only while it reads as it did when it was shown: a row
// another program changed or replaced meanwhile is left alone. Still one rowid lookup.
TEST(WieGezeigt, ChangeAndDeleteReachTheRowOnlyWhileItReadsAsShown) {
    // This is what the user saw. `neu` and the inserted row use number 4 too, so only the other
    // values decide whether the row is reached.
    const Zeile gezeigtVon{
        "4", "Dora", "Eck", "50667 Köln", "Ring 4", "d@example.de", "07.02.2018 14:03:59"};
    struct Fall {
        const char* name;
        const char* imFile;  // the row's values as the other program left them, SQL
        bool erreicht;
    };
    // Seven of the eight cases differ from the shown row, six of them in a single column, so a
    // column left out of the comparison makes exactly its own case fail.
    const Fall faelle[] = {
        {"unchanged",
         "'Dora', 'Eck', '50667 Köln', 'Ring 4', 'd@example.de', '07.02.2018 14:03:59'", true},
        {"first name",
         "'Dorothea', 'Eck', '50667 Köln', 'Ring 4', 'd@example.de', "
         "'07.02.2018 14:03:59'",
         false},
        {"surname", "'Dora', 'Ecke', '50667 Köln', 'Ring 4', 'd@example.de', '07.02.2018 14:03:59'",
         false},
        {"place", "'Dora', 'Eck', '50668 Köln', 'Ring 4', 'd@example.de', '07.02.2018 14:03:59'",
         false},
        {"street", "'Dora', 'Eck', '50667 Köln', 'Ring 5', 'd@example.de', '07.02.2018 14:03:59'",
         false},
        {"e-mail", "'Dora', 'Eck', '50667 Köln', 'Ring 4', 'e@example.de', '07.02.2018 14:03:59'",
         false},
        {"only the stamp",
         "'Dora', 'Eck', '50667 Köln', 'Ring 4', 'd@example.de', "
         "'07.02.2018 14:04:00'",
         false},
        {"another entry under the number", "'Carl', 'Adler', '', '', '', ''", false},
    };
    // Both kinds of table matter because '4' is stored as an integer in the typed one and as text
    // in the untyped one. With eight cases, each changed and deleted, that makes 32 runs.
    for (const Schema schema : {Schema::IntegerPrimaryKey, Schema::OhneTypen}) {
        for (const Fall& f : faelle) {
            for (const bool loeschend : {false, true}) {
                SCOPED_TRACE(std::string(f.name) + (loeschend ? ", delete" : ", change") +
                             (schema == Schema::OhneTypen ? ", untyped" : ""));
                TempVerzeichnis tmp;
                const std::string d = tmp.datei("Adressen.db");
                // Anna is a bystander: whatever happens to number 4, her row must come out
                // unchanged in each comparison.
                erzeugeDatenbank(d, schema, {Anna});
                sql(d, std::string("INSERT INTO Namen VALUES ('4', ") + f.imFile + ")");
                const auto vorher = zeilen(d);
                Komponenten k(d);
                const Zeile neu{"4", "x", "Neu", "o", "s", "m", "d"};
                k.abfrage.setSQL(loeschend ? Anweisungen::Loeschen : Anweisungen::Aendern,
                                 loeschend ? loeschen(gezeigtVon) : aendern(neu, gezeigtVon));
                k.abfrage.execSQL();
                k.transaktion.commit();
                // The count is asked for after the commit, so it must outlive the transaction.
                // Zero rows is no error; it is how a caller learns that the row no longer reads as
                // shown.
                EXPECT_EQ(k.abfrage.rowsAffected(), f.erreicht ? 1 : 0);
                if (!f.erreicht)
                    EXPECT_EQ(zeilen(d), vorher);
                else if (loeschend)
                    EXPECT_EQ(zeilen(d), std::vector<Zeile>{Anna});
                else
                    EXPECT_EQ(zeilen(d), (std::vector<Zeile>{Anna, neu}));
            }
        }
    }
}

// In SQL a comparison with NULL is never true, so a plain equality would leave this row out of
// reach for good. The shown values hold empty texts where the file holds NULL, and exactly one row
// must still match.
TEST(WieGezeigt, NullIsShownAsEmptyTextAndStillMatches) {
    TempVerzeichnis tmp;
    const std::string d = tmp.datei("Adressen.db");
    erzeugeDatenbank(d, Schema::IntegerPrimaryKey);
    sql(d, "INSERT INTO Namen VALUES (4, NULL, 'Eck', NULL, NULL, NULL, NULL)");
    Komponenten k(d);
    k.abfrage.setSQL(Anweisungen::Aendern, aendern({"4", "Dora", "Eck", "", "", "", ""},
                                                   {"4", "", "Eck", "", "", "", ""}));
    k.abfrage.execSQL();
    k.transaktion.commit();
    EXPECT_EQ(k.abfrage.rowsAffected(), 1);
}

TEST(WieGezeigt, ChangeAndDeleteAreStillARowidLookup) {
    TempVerzeichnis tmp;
    const std::string d = tmp.datei("Adressen.db");
    erzeugeDatenbank(d, Schema::IntegerPrimaryKey, {Anna});
    for (const Anweisung& a : {Anweisungen::Aendern, Anweisungen::Loeschen}) {
        SCOPED_TRACE(a.sql);
        std::string plan;
        // The last column of each plan row is its description. The plan can be asked for without
        // values, as the statement itself is not run.
        for (const auto& z : abfrage(d, std::string("EXPLAIN QUERY PLAN ") + a.sql))
            plan += z.back() + "\n";
        // The check of the shown values must come on top of the rowid search. If it kept SQLite
        // from using the key, the plan would say SCAN and each change would read the whole table.
        EXPECT_NE(plan.find("USING INTEGER PRIMARY KEY (rowid=?)"), std::string::npos) << plan;
        EXPECT_EQ(plan.find("SCAN"), std::string::npos) << plan;
    }
}

// The file remembers the highest number it ever gave, whoever gave it: the memory is set up
// from the rows once, and from then on every SQLite client keeps it, through the triggers.
class Nummernstand : public ::testing::TestWithParam<Schema> {
  protected:
    TempVerzeichnis tmp;
    std::string datei = tmp.datei("Adressen.db");

    // Reads the file from outside the components, so only a committed memory counts. There must be
    // a row in Nummernstand, as the first one is taken unchecked.
    std::string gemerkt() { return abfrage(datei, "SELECT Hoechste FROM Nummernstand")[0][0]; }
    // A proposal is only a read; it reserves nothing, so two windows can be given the same number.
    std::string vorschlag(Komponenten& k) {
        return k.lesen(Anweisungen::NaechsteNummerGemerkt)[0][0];
    }
    // The window's insert with that proposal; the number the entry got.
    std::string neu(Komponenten& k, const std::string& vorschlag) {
        // The number returned may differ from the one proposed, which is why it is taken from the
        // statement. "(keine)" stands in when none came back, so the comparison fails with a
        // readable text.
        k.abfrage.close();
        k.abfrage.setSQL(Anweisungen::NeuerEintrag,
                         werteVon({vorschlag, "Dora", "Eck", "", "", "", ""}));
        k.abfrage.execSQL();
        k.transaktion.commit();
        EXPECT_EQ(k.abfrage.rowsAffected(), 1);
        return k.abfrage.returned().value_or("(keine)");
    }
};

// Runs each of the tests below once per schema, with the number stored as the schema's column type
// dictates.
INSTANTIATE_TEST_SUITE_P(BeideSchemata, Nummernstand,
                         ::testing::ValuesIn(testhilfen::BeideSchemata), testhilfen::SchemaName{});

TEST_P(Nummernstand, IsSetUpFromTheRowsAndKeptByEveryClient) {
    // As texts, "9" would be the highest of these; as numbers it is 12. The expected 12 shows that
    // the numbers are compared by value, also where the column has no type.
    erzeugeDatenbank(datei, GetParam(),
                     {{"9", "", "", "", "", "", ""},
                      {"12", "", "", "", "", "", ""},
                      {"3", "", "", "", "", "", ""}});
    // Possible only without a type. None of the three counts as a number given: 3.5e2 would be 350
    // by value, yet the memory must stay at 12.
    if (GetParam() == Schema::OhneTypen)
        sql(datei,
            "INSERT INTO Namen VALUES ('abc', '', '', '', '', '', ''), "
            "('-50', '', '', '', '', '', ''), ('3.5e2', '', '', '', '', '', '')");
    Komponenten k(datei);
    eigeneTabellenSichern(k.transaktion, k.abfrage);
    EXPECT_FALSE(k.transaktion.active());
    EXPECT_EQ(gemerkt(), "12");

    // Another program, straight through the library: its inserts and changes of numbers count,
    // its deletes take nothing back.
    Fremdverbindung andere(datei);
    ASSERT_EQ(andere.ausfuehren("INSERT INTO Namen VALUES (20, 'a', '', '', '', '', '')"), "");
    // The insert lifts the memory from 12 to 20, and the delete after it changes nothing.
    // Renumbering 9 to 30 lifts it again. The condition names both 9 and '9' because the untyped
    // table may hold it as text.
    EXPECT_EQ(gemerkt(), "20");
    ASSERT_EQ(andere.ausfuehren("DELETE FROM Namen WHERE ID = 20"), "");
    ASSERT_EQ(andere.ausfuehren("UPDATE Namen SET ID = 30 WHERE ID IN (9, '9')"), "");
    EXPECT_EQ(gemerkt(), "30");
    ASSERT_EQ(andere.ausfuehren("DELETE FROM Namen WHERE ID = 30"), "");
    // A row without a number: an INTEGER PRIMARY KEY gives it one more than the highest row.
    ASSERT_EQ(andere.ausfuehren("INSERT INTO Namen (Vorname) VALUES ('ohne')"), "");
    // In the typed table the new row gets 13, after the remaining 3 and 12; in the untyped one it
    // has no number. Neither may lower the memory, so the next proposal is 31.
    EXPECT_EQ(gemerkt(), "30");
    EXPECT_EQ(vorschlag(k), "31");
    // Setting it up again on a complete memory changes nothing.
    eigeneTabellenSichern(k.transaktion, k.abfrage);
    EXPECT_EQ(gemerkt(), "30");
    // The file stays fully usable by a client that knows nothing of it.
    EXPECT_EQ(andere.abfrage("PRAGMA integrity_check"),
              (std::vector<std::vector<std::string>>{{"ok"}}));
    // From 9, 12 and 3 the renumbered 9 was deleted and the row without a number added, which
    // leaves three. The untyped table has its three odd numbers besides, so six.
    EXPECT_EQ(
        andere.abfrage("SELECT count(*) FROM Namen"),
        (std::vector<std::vector<std::string>>{{GetParam() == Schema::OhneTypen ? "6" : "3"}}));
}

TEST_P(Nummernstand, TheInsertTakesTheNextFreeNumberWhenTheProposedOneWasGiven) {
    // Only `a` sets up the memory; `b` finds it in the file, as a second program would.
    erzeugeDatenbank(datei, GetParam(), {{"1", "", "", "", "", "", ""}});
    Komponenten a(datei);
    Komponenten b(datei);
    eigeneTabellenSichern(a.transaktion, a.abfrage);
    // Both propose 2; the second to save gets 3.
    ASSERT_EQ(vorschlag(a), "2");
    // Both proposals are made before either saves, so the second insert meets a number that has
    // been given in the meantime and has to move on to 3.
    ASSERT_EQ(vorschlag(b), "2");
    EXPECT_EQ(neu(a, "2"), "2");
    EXPECT_EQ(neu(b, "2"), "3");
    // The highest entry deleted: its number is not given again.
    sql(datei, "DELETE FROM Namen WHERE ID IN (2, 3, '2', '3')");
    EXPECT_EQ(vorschlag(a), "4");
    // Number 2 is free in the table again, but the insert goes by the memory, which stands at 3,
    // and gives 4. Looking for a free row alone would hand 2 out a second time.
    EXPECT_EQ(neu(a, "2"), "4");
    std::vector<std::string> nummern;
    for (const Zeile& z : zeilen(datei))
        nummern.push_back(z[Spalte::ID]);
    EXPECT_EQ(nummern, (std::vector<std::string>{"1", "4"}));
}

// The memory is complete: setting it up only reads, so a start never waits for a writer.
TEST_P(Nummernstand, ACompleteMemoryIsOnlyRead) {
    erzeugeDatenbank(datei, GetParam(), {{"1", "", "", "", "", "", ""}});
    {
        // The first components set up the memory and are gone before the other program takes its
        // lock, so the second start finds it complete.
        Komponenten k(datei);
        eigeneTabellenSichern(k.transaktion, k.abfrage);
    }
    Fremdverbindung andere(datei);
    // The write lock is held but readers are still let in, so it separates a start that only reads
    // from one that tries to write.
    ASSERT_EQ(andere.ausfuehren("BEGIN IMMEDIATE"), "");
    Komponenten k(datei);
    // Without a wait an attempt to write would fail at once and show up as an exception, not
    // merely as a slow start.
    k.verbindung.setBusyTimeout(std::chrono::milliseconds(0));
    EXPECT_NO_THROW(eigeneTabellenSichern(k.transaktion, k.abfrage));
    // A memory another program removed is set up again, once it can write.
    ASSERT_EQ(andere.ausfuehren("DELETE FROM Nummernstand; COMMIT"), "");
    // With its row gone and the lock released, the memory is built again from the table, whose
    // only number is 1.
    eigeneTabellenSichern(k.transaktion, k.abfrage);
    EXPECT_EQ(gemerkt(), "1");
}
