#pragma once

#include <QString>

namespace replikat::test {

// The fixture company described in stockdatacontract.h, made once per test program with the
// company builder and copied into `dir` (a new folder) for each test.
QString CopyFixtureCompany(const QString& dir);

// Makes the fixture company at a data path (a new folder or an empty server database).
bool BuildFixtureCompany(const QString& dataPath, QString* error);

// The CSV the fixture is made from.
QByteArray FixtureCsv();

} // namespace replikat::test
