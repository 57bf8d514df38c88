/*
 * Sends BEGIN, COMMIT and ROLLBACK over the shared connection, taking whether a transaction is
 * open from SQLite rather than from a flag.
 */
#include "sqltransaction.h"

#include "anweisungen.h"
#include "eigenetabellen.h"
#include "sqlite3connection.h"
#include "sqlquery.h"

SQLTransaction::~SQLTransaction() {
    try {
        closeQueries();
        if (active())
            rollback();
    } catch (...) {
        // Ending the program; SQLite discards an unfinished transaction on the next open anyway.
    }
}

void SQLTransaction::closeQueries() noexcept {
    // close() leaves a query registered, so the list does not change under this loop.
    for (SQLQuery* query : queries_)
        query->close();
}

bool SQLTransaction::active() const {
    return connection_.inTransaction();
}

void SQLTransaction::startIfNeeded() {
    if (!active())
        connection_.execute(Anweisungen::Beginnen);
}

void SQLTransaction::startWriting() {
    schreibenBeginnen(connection_);
}

void SQLTransaction::commit() {
    closeQueries();
    // Asked only after closing: a query whose read began an unchanged transaction has already
    // rolled it back, and COMMIT would then fail.
    if (active())
        connection_.execute(Anweisungen::Festschreiben);
}

void SQLTransaction::rollback() {
    closeQueries();
    if (active())
        connection_.execute(Anweisungen::Zuruecknehmen);
}
