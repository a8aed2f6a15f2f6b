#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace replikat::test {

// A company whose template KIT has 50 components and five full discount tables, beside its
// 50 components and a few unrelated records. Users MANAGER and CLERK, with the passwords
// below (test data only).
inline const QString kKitManagerPassword = QStringLiteral("kit-manager-pw");
inline const QString kKitClerkPassword = QStringLiteral("kit-clerk-pw");
bool MakeKitCompany(const QString& dir, QString* error);

// Every record as CSV, for before/after comparisons.
QByteArray ExportAll(const QString& dir);

// The CSV rows (header first) whose stock code is not in `skipPrefix`…, keyed by code.
QMap<QString, QByteArray> RowsByCode(const QByteArray& csv);

// SQLite's own integrity check of the company database: "ok" when sound.
QString IntegrityCheck(const QString& dir);

} // namespace replikat::test
