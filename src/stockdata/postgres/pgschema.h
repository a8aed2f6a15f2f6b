#pragma once

#include "pgdb.h"

#include "stockdata/shared/companymeta.h"
#include "stockdata/stockdatacomponent.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

// The company in a PostgreSQL database: the same tables and meaning as the SQLite company
// (meta, users, stock with one typed column per catalogue field), format version and
// opening with all checks. Internal to stockdata.
//
//   meta(key, value)            schema_version, application_id, company_name, data_version,
//                               STOCK_QTYDP, STOCK_UNITDP
//   users(name_key, name, password_hash)
//   stock(stock_code PRIMARY KEY COLLATE "C", ...)
//                               text columns NOT NULL DEFAULT '', double precision columns
//                               NOT NULL DEFAULT 0; codes compare bytewise, as in SQLite
//   index stock_scan(stock_code) INCLUDE (description, last_purchase_price)
//   copy_log(id, made_at, ...)  as in SQLite; triggers refuse UPDATE, DELETE (so an upsert's
//                               update too) and TRUNCATE (format 3)
namespace replikat::pg {

// What the meta table's application_id says in every company database.
inline constexpr const char* kApplicationId = "RPKT";

// Connects and checks, in this order, that the database is reachable, holds a company and
// is not of a newer format; with `upgrade` an older format is taken to the current one in one
// transaction. On failure *error says which check failed and the connection is closed.
// *kind, when given, says what kind of failure it was.
bool OpenCompany(const QString& uri, Connection* conn, store::CompanyMeta* meta, QString* error,
                 bool upgrade = true, StoreErrorKind* kind = nullptr);

// Creates the company's tables and meta rows in the connected database, in one transaction.
// Refuses a database that already holds tables of its own (a company or anything else).
bool CreateSchema(Connection& conn, const store::CompanyMeta& meta, QString* error);

// Removes everything CreateSchema made (a build that failed after it); tables of any other
// program stay.
void DropSchema(Connection& conn);

// The statements that make `table` (with an id primary key) append-only: rows are added,
// never changed, removed or emptied away; `message` is the error raised. Safe to run again.
QStringList AppendOnlySql(const QString& table, const QString& message);

// SQL texts made only from the catalogue's column names.
const QByteArray& SelectRecordSql();     // every column, WHERE stock_code = $1
const QByteArray& SelectRecordsSql();    // every column, WHERE stock_code = ANY ($1::text[])
const QByteArray& InsertRecordSql();     // every column as $1..$N in catalogue order
QByteArray UpdateFieldSql(int field);    // SET column = $1 WHERE stock_code = $2
const QByteArray& SelectAllRecordsSql(); // every column, ORDER BY stock_code

// The log of copies from `since` on (an empty time text reads all of it), read the same way by
// the store and by the admin command.
Result ReadCopyLogRows(Connection& conn, const QDateTime& since);
void AppendCopyLogEntries(const Result& rows, QVector<CopyLogEntry>* entries);

// The advisory lock key of one user of a company: a session holds it for its life, the
// removal of the user for its transaction. Advisory locks belong to the database, so the
// company is implied; the user key goes through a hash so any name gives a fixed number.
long long UserHoldKey(const QString& userKey);

} // namespace replikat::pg
