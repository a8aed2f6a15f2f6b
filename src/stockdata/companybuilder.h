#pragma once

#include "stockdatacomponent.h"

#include <QDateTime>
#include <QIODevice>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// Making and filling companies outside a session: the admin command, the sample companies,
// the benchmarks and the tests use these. A data path is a folder or a server address
// (datapath.h); an address of any other scheme is refused. Each function either does all
// of its work or leaves the company as it was, and says why in *error.
namespace replikat {

// A new company in `dir` (created when missing; refused when it already holds a company).
// qtyDp and unitDp become STOCK_QTYDP and STOCK_UNITDP (0 to 15); dataVersion must be a
// number text. The database appears complete or not at all.
bool CreateCompany(const QString& dir, const QString& name, int qtyDp, int unitDp,
                   const QString& dataVersion, QString* error);

// A user with an argon2id hash of the password; the password itself is stored nowhere.
bool AddUser(const QString& dir, const QString& user, const QString& password, QString* error);

// A new password for an existing user, hashed as AddUser does; a session already open keeps
// running.
bool SetUserPassword(const QString& dir, const QString& user, const QString& password,
                     QString* error);
// Takes a user out of the company. Refused while that user is logged in (the error carries
// "(23)", as a refused log-in does) and for the company's last user.
bool RemoveUser(const QString& dir, const QString& user, QString* error);
// The users' names as they were added, in name order.
bool ListUsers(const QString& dir, QStringList* users, QString* error);

// New stock records from a CSV file whose header row names stock fields (STOCK_CODE is
// required; missing columns take empty texts and zero numbers; an empty number cell is 0;
// blank lines are skipped). One transaction: any bad row stops the import with its line
// number and nothing is added.
bool ImportCsv(const QString& dir, const QString& file, QString* error, int* imported = nullptr);
bool ImportCsvData(const QString& dir, const QByteArray& data, QString* error,
                   int* imported = nullptr);

// Every record, in stock-code order, with a header row of all field names (UTF-8, no BOM,
// CRLF).
bool ExportCsv(const QString& dir, QIODevice& out, QString* error);
bool ExportCsv(const QString& dir, const QString& file, QString* error);

// Every field of one record as (name, value) pairs in catalogue order.
bool ReadStockRecord(const QString& dir, const QString& code,
                     QVector<QPair<QString, QString>>* fields, QString* error);

// Every page and index of the company checked. True when the check ran: *problems is empty
// for a sound company and lists what is damaged otherwise. False with *error when the
// company cannot be opened at all (which names the damage when that is the reason).
bool CheckCompany(const QString& dir, QStringList* problems, QString* error);

// The company's log of copies from `since` on (all when null), in the order written. Read
// without logging in, like ReadStockRecord.
bool ReadCompanyCopyLog(const QString& dir, const QDateTime& since, QVector<CopyLogEntry>* entries,
                        QString* error);

// The company's log of recosts from `since` on (all when null), in the order written. Read
// without logging in.
bool ReadCompanyRecostLog(const QString& dir, const QDateTime& since,
                          QVector<RecostLogEntry>* entries, QString* error);

} // namespace replikat
