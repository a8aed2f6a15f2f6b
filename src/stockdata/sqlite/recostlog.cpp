/*
 * Creates, appends to and reads the log of recosts in a company database. CreateRecostLog builds
 * the table, its made_at index and three triggers that keep the log append-only. InsertRecostLog
 * binds one entry into a new row. ReadRecostLogRows returns an empty log when the table does not
 * exist and otherwise filters rows by their made_at text. ReadCompanyRecostLog opens a company
 * read-only and reads it.
 */
#include "recostlog.h"

#include "companyschema.h"

#include "stockdata/fieldcatalogue.h"

#include <sqlite3.h>

namespace replikat::store {

// Like the log of copies, the log of recosts only grows: no statement of the program (or a
// careless tool) can rewrite or drop what was recorded. INSERT OR REPLACE would delete the
// row it replaces without running the delete trigger, so an INSERT of a taken id is refused
// on its own.
bool CreateRecostLog(sql::Database& db, QString* error) {
    // The && chain stops at the first failing statement, leaving that statement's text in *error.
    // Nothing here undoes the statements that already ran.
    return db.exec("CREATE TABLE recost_log (id INTEGER PRIMARY KEY, made_at TEXT NOT NULL, "
                   "user_name TEXT NOT NULL, stock_code TEXT NOT NULL, "
                   "old_average_cost REAL NOT NULL, old_last_purchase_price REAL NOT NULL, "
                   "new_cost REAL NOT NULL, old_sales_price REAL NOT NULL, "
                   "new_sales_price REAL NOT NULL) STRICT",
                   error) &&
           db.exec("CREATE INDEX recost_log_made_at ON recost_log (made_at)", error) &&
           db.exec("CREATE TRIGGER recost_log_no_update BEFORE UPDATE ON recost_log "
                   "BEGIN SELECT RAISE(ABORT, 'the log of recosts cannot be changed'); END",
                   error) &&
           db.exec("CREATE TRIGGER recost_log_no_delete BEFORE DELETE ON recost_log "
                   "BEGIN SELECT RAISE(ABORT, 'the log of recosts cannot be changed'); END",
                   error) &&
           db.exec("CREATE TRIGGER recost_log_no_replace BEFORE INSERT ON recost_log "
                   "WHEN EXISTS (SELECT 1 FROM recost_log WHERE id = NEW.id) "
                   "BEGIN SELECT RAISE(ABORT, 'the log of recosts cannot be changed'); END",
                   error);
}

bool InsertRecostLog(sql::Database& db, const RecostLogEntry& entry, QString* error) {
    sql::Statement st;
    // id is left out, so SQLite assigns a new rowid and the no-replace trigger does not fire.
    if (!st.prepare(db.handle(),
                    "INSERT INTO recost_log (made_at, user_name, stock_code, old_average_cost, "
                    "old_last_purchase_price, new_cost, old_sales_price, new_sales_price) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                    error))
        return false;
    // The time is written in the copy log's fixed-width UTC text form. For fixed-width text,
    // string order equals time order, which the >= filter in ReadRecostLogRows relies on.
    st.bindText(1, CopyLogTimeText(entry.when));
    st.bindText(2, entry.user);
    st.bindText(3, entry.code);
    st.bindDouble(4, entry.oldAverageCost);
    st.bindDouble(5, entry.oldLastPurchasePrice);
    st.bindDouble(6, entry.newCost);
    st.bindDouble(7, entry.oldSalesPrice);
    st.bindDouble(8, entry.newSalesPrice);
    // A single step finishes the insert. A trigger's RAISE(ABORT) shows up here as a failure and
    // is described like any other.
    if (st.step() != SQLITE_DONE) {
        *error = DescribeFailure(db.extendedCode(), db.message());
        return false;
    }
    return true;
}

bool ReadRecostLogRows(sql::Database& db, const QDateTime& since, QVector<RecostLogEntry>* entries,
                       QString* error) {
    entries->clear();
    {
        // The block scope ends this statement before the main query is prepared.
        sql::Statement table;
        if (!table.prepare(db.handle(),
                           "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND "
                           "name = 'recost_log'",
                           error))
            return false;
        if (table.step() != SQLITE_ROW) {
            *error = DescribeFailure(db.extendedCode(), db.message());
            return false;
        }
        // No table means an older company opened read-only. That reads as an empty log and counts
        // as success, not an error.
        if (table.integer(0) == 0)
            return true;
    }
    sql::Statement st;
    if (!st.prepare(db.handle(),
                    "SELECT made_at, user_name, stock_code, old_average_cost, "
                    "old_last_purchase_price, new_cost, old_sales_price, new_sales_price "
                    "FROM recost_log WHERE made_at >= ?1 ORDER BY id",
                    error))
        return false;
    // `since` is turned into the same text form as made_at, so the comparison is between strings
    // of one format.
    st.bindText(1, since.isNull() ? QString() : CopyLogTimeText(since));
    int rc;
    // Rows come in id order. Since the triggers forbid deletes and replacements, this is the order
    // they were written.
    while ((rc = st.step()) == SQLITE_ROW) {
        RecostLogEntry e;
        e.when = CopyLogTimeFromText(st.text(0));
        e.user = st.text(1);
        e.code = st.text(2);
        e.oldAverageCost = st.real(3);
        e.oldLastPurchasePrice = st.real(4);
        e.newCost = st.real(5);
        e.oldSalesPrice = st.real(6);
        e.newSalesPrice = st.real(7);
        entries->append(e);
    }
    if (rc != SQLITE_DONE) {
        *error = DescribeFailure(db.extendedCode(), db.message());
        // Rows read before the error are dropped, so a failure never returns a partial log.
        entries->clear();
        return false;
    }
    return true;
}

} // namespace replikat::store

namespace replikat::sqlite {

bool ReadCompanyRecostLog(const QString& dir, const QDateTime& since,
                          QVector<RecostLogEntry>* entries, QString* error) {
    // Clearing first means a failed open also leaves the list empty.
    entries->clear();
    sql::Database db;
    store::CompanyMeta meta;
    // ReadOnly works even where the company folder cannot be written.
    if (!store::OpenCompany(dir, store::OpenMode::ReadOnly, &db, &meta, error))
        return false;
    return store::ReadRecostLogRows(db, since, entries, error);
}

} // namespace replikat::sqlite
