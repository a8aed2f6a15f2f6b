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

// The company builder's work on a company folder; the functions of companybuilder.h come here
// for a folder after checking their arguments. The server's side is pgbuilder.h.
namespace replikat::sqlite {

// A new company database in `dir` (made when missing; refused when it holds one already).
bool CreateCompany(const QString& dir, const store::CompanyMeta& meta, QString* error);
bool AddUser(const QString& dir, const QString& user, const QString& password, QString* error);
bool SetUserPassword(const QString& dir, const QString& user, const QString& password,
                     QString* error);
bool RemoveUser(const QString& dir, const QString& user, QString* error);
bool ListUsers(const QString& dir, QStringList* users, QString* error);
std::unique_ptr<store::RecordWriter> OpenRecordWriter(const QString& dir, QString* error);
// Every record in stock-code order as one snapshot: `begin` once the company is open, then
// `each` per record; either answering false stops with *error as it left it.
bool ExportRecords(const QString& dir, const std::function<bool()>& begin,
                   const std::function<bool(const store::RecordValues&)>& each, QString* error);
// One record; *found false (and true returned) when there is no such code.
bool ReadRecord(const QString& dir, const QString& code, store::RecordValues* record, bool* found,
                QString* error);
bool ReadCompanyCopyLog(const QString& dir, const QDateTime& since, QVector<CopyLogEntry>* entries,
                        QString* error);
bool CheckCompany(const QString& dir, QStringList* problems, QString* error);
// Removes the company database made a moment ago by a build that then failed.
void RemoveCompany(const QString& dir);

} // namespace replikat::sqlite
