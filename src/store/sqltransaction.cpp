#include "sqltransaction.h"

#include "sqlite3connection.h"
#include "sqlquery.h"

SQLTransaction::~SQLTransaction() {
    try {
        closeQuery();
        if (active())
            rollback();
    } catch (...) {
        // Ending the program; SQLite discards an unfinished transaction on the next open anyway.
    }
}

void SQLTransaction::closeQuery() noexcept {
    if (query_)
        query_->close();
}

bool SQLTransaction::active() const {
    return connection_.inTransaction();
}

void SQLTransaction::startIfNeeded() {
    if (!active())
        connection_.execute("BEGIN");
}

void SQLTransaction::commit() {
    closeQuery();
    if (active())
        connection_.execute("COMMIT");
}

void SQLTransaction::rollback() {
    closeQuery();
    if (active())
        connection_.execute("ROLLBACK");
}
