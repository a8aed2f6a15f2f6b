/*
 * Builds and reads the server's append-only log of recosts. CreateRecostLog makes the table, its
 * made_at index and the refusing triggers, and stops at the first statement that fails.
 * InsertRecostLogSql and RecostLogParams give a statement and its eight values in column order, so
 * a caller can send the insert along with its other writes. ReadCompanyRecostLog opens the company
 * without upgrading it and returns the rows in id order.
 */
#include "pgrecostlog.h"

#include "pgschema.h"

#include "stockdata/shared/recordsql.h"

namespace replikat::pg {

bool CreateRecostLog(Connection& conn, QString* error) {
    // The function must exist before the triggers that name it. No transaction is opened here;
    // CreateSchema and upgradeSchema call this inside theirs, so a failure part way is rolled back
    // by them.
    for (const char* sql :
         {"CREATE TABLE recost_log (id bigserial PRIMARY KEY, made_at text NOT NULL, "
          "user_name text NOT NULL, stock_code text NOT NULL, "
          "old_average_cost double precision NOT NULL, "
          "old_last_purchase_price double precision NOT NULL, "
          "new_cost double precision NOT NULL, old_sales_price double precision NOT NULL, "
          "new_sales_price double precision NOT NULL)",
          "CREATE INDEX recost_log_made_at ON recost_log (made_at)",
          "CREATE FUNCTION recost_log_refuse() RETURNS trigger LANGUAGE plpgsql AS "
          "$$BEGIN RAISE EXCEPTION 'the log of recosts cannot be changed'; END$$",
          "CREATE TRIGGER recost_log_no_change BEFORE UPDATE OR DELETE ON recost_log "
          "FOR EACH ROW EXECUTE FUNCTION recost_log_refuse()",
          // Row triggers do not see TRUNCATE.
          "CREATE TRIGGER recost_log_no_truncate BEFORE TRUNCATE ON recost_log "
          "FOR EACH STATEMENT EXECUTE FUNCTION recost_log_refuse()"}) {
        const Result r = conn.exec(sql);
        if (!r.ok()) {
            *error = conn.describe(r);
            return false;
        }
    }
    return true;
}

const QByteArray& InsertRecostLogSql() {
    static const QByteArray sql =
        "INSERT INTO recost_log (made_at, user_name, stock_code, old_average_cost, "
        "old_last_purchase_price, new_cost, old_sales_price, new_sales_price) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8)";
    return sql;
}

// The values follow $1 to $8 of InsertRecostLogSql; made_at is the text from CopyLogTimeText,
// which ReadCompanyRecostLog turns back with CopyLogTimeFromText.
Params RecostLogParams(const RecostLogEntry& entry, const QDateTime& when, const QString& user) {
    return Params()
        .add(store::CopyLogTimeText(when))
        .add(user)
        .add(entry.code)
        .add(entry.oldAverageCost)
        .add(entry.oldLastPurchasePrice)
        .add(entry.newCost)
        .add(entry.oldSalesPrice)
        .add(entry.newSalesPrice);
}

bool ReadCompanyRecostLog(const QString& uri, const QDateTime& since,
                          QVector<RecostLogEntry>* entries, QString* error) {
    // Rows are appended only after the last query succeeded, so on any failure the caller is left
    // with an empty list.
    entries->clear();
    Connection conn;
    store::CompanyMeta meta;
    if (!OpenCompany(uri, &conn, &meta, error, /*upgrade=*/false))
        return false;
    const Result table = conn.exec("SELECT to_regclass('recost_log') IS NOT NULL");
    if (!table.ok()) {
        *error = conn.describe(table);
        return false;
    }
    // to_regclass gives NULL for a missing table, so the test reads "f" on a company made before
    // the log existed: an empty log, not an error.
    if (table.rows() != 1 || table.text(0, 0) != QLatin1String("t"))
        return true;
    const Result r = conn.exec(
        "SELECT made_at, user_name, stock_code, old_average_cost, old_last_purchase_price, "
        "new_cost, old_sales_price, new_sales_price FROM recost_log WHERE made_at >= $1 "
        "ORDER BY id",
        Params().add(since.isNull() ? QString() : store::CopyLogTimeText(since)));
    if (!r.ok()) {
        *error = conn.describe(r);
        return false;
    }
    for (int i = 0; i < r.rows(); ++i) {
        RecostLogEntry e;
        e.when = store::CopyLogTimeFromText(r.text(i, 0));
        e.user = r.text(i, 1);
        e.code = r.text(i, 2);
        e.oldAverageCost = r.number(i, 3);
        e.oldLastPurchasePrice = r.number(i, 4);
        e.newCost = r.number(i, 5);
        e.oldSalesPrice = r.number(i, 6);
        e.newSalesPrice = r.number(i, 7);
        entries->append(e);
    }
    return true;
}

} // namespace replikat::pg
