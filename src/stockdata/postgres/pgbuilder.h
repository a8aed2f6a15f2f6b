#pragma once

#include "stockdata/shared/companymeta.h"
#include "stockdata/shared/recordvalues.h"
#include "stockdata/stockdatacomponent.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

// The company builder's work on a company in a PostgreSQL database; the functions of
// companybuilder.h come here for a server address after checking their arguments. The
// folder's side is sqlitebuilder.h.
namespace replikat::pg {

// Makes the company's tables in the existing, empty database of `uri`.
bool CreateCompany(const QString& uri, const store::CompanyMeta& meta, QString* error);
bool AddUser(const QString& uri, const QString& user, const QString& password, QString* error);
bool SetUserPassword(const QString& uri, const QString& user, const QString& password,
                     QString* error);
bool RemoveUser(const QString& uri, const QString& user, QString* error);
bool ListUsers(const QString& uri, QStringList* users, QString* error);
std::unique_ptr<store::RecordWriter> OpenRecordWriter(const QString& uri, QString* error);
// Every record in stock-code order as one snapshot: `begin` once the company is open, then
// `each` per record; either answering false stops with *error as it left it.
bool ExportRecords(const QString& uri, const std::function<bool()>& begin,
                   const std::function<bool(const store::RecordValues&)>& each, QString* error);
bool ReadCompanyCopyLog(const QString& uri, const QDateTime& since, QVector<CopyLogEntry>* entries,
                        QString* error);
// One record; *found false (and true returned) when there is no such code.
bool ReadRecord(const QString& uri, const QString& code, store::RecordValues* record, bool* found,
                QString* error);
// The company's tables as the store needs them: every column of the catalogue with its type,
// the users, and every index valid. The server keeps its own pages sound.
bool CheckCompany(const QString& uri, QStringList* problems, QString* error);
// Drops what CreateCompany made a moment ago, for a build that then failed.
void RemoveCompany(const QString& uri);

} // namespace replikat::pg
