#include <gtest/gtest.h>

#include "sqlite3connection.h"
#include "sqlquery.h"
#include "sqltransaction.h"
#include "testhilfen.h"

namespace {

struct Buch {
    testhilfen::TempVerzeichnis ordner;
    std::string datei = ordner.datei("Adressen.db");
    SQLite3Connection db;
    SQLTransaction transaktion{db};
    Buch() {
        testhilfen::erzeugeDatenbank(datei, testhilfen::Schema::IntegerPrimaryKey, 3,
                                     [n = 0]() mutable {
                                         ++n;
                                         return testhilfen::Zeile{{std::to_string(n), "V", "N",
                                                                   "50667 Köln", "S", "e", "d"}};
                                     });
        db.setDatabaseName(datei);
        db.connect();
    }
};

}  // namespace

// Two queries over one transaction: a commit ends the result sets of both, also when the later
// one is gone already, so none is left reading past the end of its transaction.
TEST(Transaktion, CommitSchliesstJedeAbfrageDarueber) {
    Buch b;
    SQLQuery erste(b.transaktion);
    erste.setSQL(Anweisungen::ListeNachNummer);
    erste.open();
    {
        SQLQuery zweite(b.transaktion);
        zweite.setSQL(Anweisungen::ListeNachNummer);
        zweite.open();
        ASSERT_TRUE(erste.active());
        ASSERT_TRUE(zweite.active());
        b.transaktion.commit();
        EXPECT_FALSE(zweite.active());
        EXPECT_FALSE(erste.active());
        erste.open();
    }
    ASSERT_TRUE(erste.active());
    b.transaktion.rollback();
    EXPECT_FALSE(erste.active());
    EXPECT_FALSE(b.transaktion.active());
}
