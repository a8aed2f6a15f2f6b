#pragma once

#include "sqlitedb.h"

#include "stockdata/shared/recordsql.h"
#include "stockdata/stockdatacomponent.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

// The company's log of recosts and the read of every record's BOM, in the company database.
// Internal to the SQLite store.
//
//   recost_log(id, made_at, user_name, stock_code, old_average_cost, old_last_purchase_price,
//              new_cost, old_sales_price, new_sales_price)
//                                 one row per product whose costs were recomputed; made_at
//                                 as in copy_log; never changed: triggers refuse UPDATE,
//                                 DELETE and an INSERT that would replace an existing row
//                                 (format 3; older companies get it when opened for writing)
namespace replikat::store {

bool CreateRecostLog(sql::Database& db, QString* error);
// One new row with `when` and `user` as given.
bool InsertRecostLog(sql::Database& db, const RecostLogEntry& entry, QString* error);
// The rows from `since` on (all when null) in the order written; a company without the table
// (an older format opened read-only) reads as an empty log.
bool ReadRecostLogRows(sql::Database& db, const QDateTime& since, QVector<RecostLogEntry>* entries,
                       QString* error);

} // namespace replikat::store

namespace replikat::sqlite {

// The log from `since` on (all when null), without logging in.
bool ReadCompanyRecostLog(const QString& dir, const QDateTime& since,
                          QVector<RecostLogEntry>* entries, QString* error);

} // namespace replikat::sqlite
