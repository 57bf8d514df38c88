#include <gtest/gtest.h>

#include "datenbankfehler.h"
#include "sqlite3connection.h"
#include "sqlquery.h"
#include "sqltransaction.h"
#include "testhilfen.h"

using namespace testhilfen;

namespace {

// The three components wired as the window wires them.
struct Komponenten {
    SQLite3Connection verbindung;
    SQLTransaction transaktion;
    SQLQuery abfrage;
    explicit Komponenten(const std::string& datei) {
        verbindung.setDatabaseName(datei);
        transaktion.setDatabase(&verbindung);
        transaktion.setQuery(&abfrage);
        abfrage.setTransaction(&transaktion);
    }
};

class Store : public ::testing::Test {
  protected:
    TempVerzeichnis tmp;
    std::string datei = tmp.datei("Adressen.db");
};

TEST_F(Store, ConnectsOnFirstUseAndReadOpensATransactionThatLastsUntilCommit) {
    erzeugeDatenbank(datei, Schema::IntegerPrimaryKey, {{"1", "A", "B", "C", "D", "E", "F"}});
    Komponenten k(datei);
    EXPECT_FALSE(k.verbindung.connected());
    k.abfrage.setSQL(Anweisungen::Probe);
    k.abfrage.open();
    EXPECT_TRUE(k.verbindung.connected());
    EXPECT_TRUE(k.transaktion.active());
    k.abfrage.close();
    EXPECT_TRUE(k.transaktion.active()) << "a read's transaction stays open after close";
    k.transaktion.commit();
    EXPECT_FALSE(k.transaktion.active());
}

TEST_F(Store, StatementErrorCarriesConnectionNameAndLibraryMessage) {
    sql(datei, "CREATE TABLE Andere (x)");
    Komponenten k(datei);
    k.abfrage.setSQL(Anweisungen::Probe);
    try {
        k.abfrage.open();
        FAIL() << "no error";
    } catch (const DatenbankFehler& e) {
        EXPECT_STREQ(e.what(), "SQLite3Connection1 : no such table: Namen");
        EXPECT_EQ(e.code(), 1);
    }
}

}  // namespace
