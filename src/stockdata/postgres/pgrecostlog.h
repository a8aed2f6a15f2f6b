#pragma once

#include "pgdb.h"

#include "stockdata/stockdatacomponent.h"

#include <QDateTime>
#include <QString>
#include <QVector>

// The company's log of recosts on a server: the same table and meaning as in a company folder
// (recostlog.h). Internal to stockdata.
namespace replikat::pg {

// The table with row triggers refusing UPDATE and DELETE and a statement trigger refusing
// TRUNCATE.
bool CreateRecostLog(Connection& conn, QString* error);
// One row stamped with `when` and `user`: the statement and its values, so that a group of
// writes can send it with the others.
const QByteArray& InsertRecostLogSql();
Params RecostLogParams(const RecostLogEntry& entry, const QDateTime& when, const QString& user);
// The log from `since` on (all when null), without logging in; a company of an older format
// has none yet and reads as an empty log.
bool ReadCompanyRecostLog(const QString& uri, const QDateTime& since,
                          QVector<RecostLogEntry>* entries, QString* error);

} // namespace replikat::pg
