#pragma once

#include "sqlitedb.h"

#include "stockdata/shared/companymeta.h"
#include "stockdata/shared/recordsql.h"
#include "stockdata/stockdatacomponent.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The company database in a folder: schema, opening with all checks. Internal to the SQLite store.
//
// Tables (format 3):
//   meta(key, value)              schema_version, company_name, data_version, STOCK_QTYDP,
//                                 STOCK_UNITDP, company_id (random, from creation on; older
//                                 companies have none)
//   users(name_key, name, password_hash)
//                                 name_key is the case-folded name (unique), password_hash an
//                                 argon2id string with its own salt and limits
//   stock(stock_code PRIMARY KEY, one typed column per catalogue field)
//                                 TEXT for text fields (default ''), REAL for numbers
//                                 (default 0); STRICT, so no other type gets in
//   index stock_scan(stock_code, description, last_purchase_price)
//                                 covers the list pass, which reads only these three
//   copy_log(id, made_at, user_name, template_code, new_code, cost, sales_price, bom_lines)
//                                 one row per copy made; made_at is UTC as
//                                 YYYY-MM-DDTHH:MM:SSZ; triggers refuse UPDATE, DELETE and
//                                 an INSERT of an id that exists (REPLACE, which deletes
//                                 without a delete trigger) (format 2; a format 1 company
//                                 gets it when opened for writing; the INSERT trigger came
//                                 with format 3)
//   recost_log(...)               one row per product whose costs were recomputed, protected
//                                 like copy_log (recostlog.h; format 3)
// Codes compare as plain binary UTF-8, so "ABC" sorts before "ABC-002".
namespace replikat::store {

// PRAGMA application_id of every company database ("RPKT"), so that some other program's
// SQLite file is not taken for a company.
inline constexpr int kApplicationId = 0x52504B54;
inline constexpr int kBusyTimeoutMs = 10000;

// The statements that make `table` append-only: rows are added, never changed, removed or
// replaced (INSERT OR REPLACE and REPLACE delete the old row without firing a delete trigger,
// so an INSERT of an id that exists is refused as well). `message` is the error raised. Safe
// to run again: each trigger is made only when missing.
QStringList AppendOnlySql(const QString& table, const QString& message);

QString DatabasePath(const QString& dir);

// Whether the company folder and its database file can both be written here.
bool CanWriteCompany(const QString& dir);

// ReadOnly: reading commands; works where the company cannot be written. ReadWrite: refused
// where it cannot be written. Session: ReadWrite where allowed, otherwise ReadOnly with
// meta->readOnly set.
enum class OpenMode { ReadOnly, ReadWrite, Session };

// Opens the company database of `dir` after checking, in this order, that the folder exists,
// holds the database file, that the file is an SQLite database of a company, not of a newer
// format, with the tables of a company. These checks read a few pages, whatever the size of
// the company; damage elsewhere shows as an error of the read that meets it (CheckCompany
// looks at every page). A write-ahead log left beside the file with no connection open (a
// crash, a copy, a restore) is checked with the log applied before anything is written, and
// refused when it belongs to another company or does not fit the file. A refused or
// read-only open never changes the database file. Writable opens switch on WAL with
// synchronous=FULL and upgrade an older format in one transaction.
// On failure *error says which check failed.
// *kind, when given, says what kind of failure it was.
bool OpenCompany(const QString& dir, OpenMode mode, sql::Database* db, CompanyMeta* meta,
                 QString* error, StoreErrorKind* kind = nullptr);

// Every page and index of the company checked (PRAGMA integrity_check): *problems empty when
// the company is sound. False with *error when it cannot be opened at all.
bool CheckCompanyFile(const QString& dir, QStringList* problems, QString* error);

// Creates the tables of the current format and the meta rows in an empty database, in one
// transaction.
bool CreateSchema(sql::Database& db, const CompanyMeta& meta, QString* error);

// The record SQL texts (recordsql.h) with SQLite's placeholders.
const QByteArray& SelectRecordSql();  // every column, WHERE stock_code = ?1
const QByteArray& InsertRecordSql();  // every column as ?1..?N in catalogue order
QByteArray UpdateFieldSql(int field); // SET column = ?1 WHERE stock_code = ?2
// InsertRecordSql with bom_lines, the compact copy of the slots, as ?N+1.
const QByteArray& InsertRecordWithBomLinesSql();
// The compact copy of the slots of a row of ComponentSlotsSql (bomlines.h).
QByteArray PackBomLinesOfRow(const sql::Statement& row);

// The log of copies: one new row with `when` and `user` as given; the rows from `since` on
// (all when null) in the order written. A company of format 1 opened read-only has no log
// yet and reads as an empty one.
bool InsertCopyLog(sql::Database& db, const CopyLogEntry& entry, QString* error);
bool ReadCopyLogRows(sql::Database& db, const QDateTime& since, QVector<CopyLogEntry>* entries,
                     QString* error);

// A failure text for an sqlite result code met while working on the company, and its kind.
QString DescribeFailure(int extendedCode, const QString& sqliteMessage);
StoreErrorKind KindOfFailure(int extendedCode);

} // namespace replikat::store
