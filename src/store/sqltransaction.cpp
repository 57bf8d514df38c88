#include "sqltransaction.h"

#include <stdexcept>

#include "sqlite3connection.h"
#include "sqlquery.h"

namespace {
SQLite3Connection& verbindung(SQLite3Connection* c) {
    if (!c)
        throw std::logic_error("SQLTransaction1: keine Datenbank zugeordnet");
    return *c;
}
}  // namespace

SQLTransaction::~SQLTransaction() {
    try {
        if (query_)
            query_->close();
        if (active())
            rollback();
    } catch (...) {
        // Ending the program; SQLite discards an unfinished transaction on the next open anyway.
    }
}

bool SQLTransaction::active() const {
    return connection_ && connection_->inTransaction();
}

void SQLTransaction::startIfNeeded() {
    if (!active())
        verbindung(connection_).execute("BEGIN");
}

void SQLTransaction::commit() {
    if (query_)
        query_->close();
    if (active())
        verbindung(connection_).execute("COMMIT");
}

void SQLTransaction::rollback() {
    if (query_)
        query_->close();
    if (active())
        verbindung(connection_).execute("ROLLBACK");
}
