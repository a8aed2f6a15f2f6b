/*
 * Makes the fixture company by creating it, adding two users and importing the CSV, stopping at
 * the first step that fails with its message in error. CopyFixtureCompany builds a master company
 * once per process in a static temporary folder and then copies only its database file into each
 * test's folder, ending the program if either step fails.
 */
#include "fixturecompany.h"

#include "stockdata/companybuilder.h"
#include "stockdata/companystore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace replikat::test {

QByteArray FixtureCsv() {
    // Rows end in CRLF, one memo is quoted around a bare LF, many rows leave trailing columns
    // empty, and the rows are not in code order.
    return "STOCK_CODE,DESCRIPTION,SALES_PRICE,LAST_PURCHASE_PRICE,MEMO,CUSTOM_1,UNIT_WEIGHT,"
           "COMPONENT_CODE_1,COMPONENT_QTY_1,COMPONENT_CODE_3,COMPONENT_QTY_3,COMPONENT_CODE_4,"
           "COMPONENT_QTY_4,DISC_ALEVEL_1_QTY,DISC_ALEVEL_1_RATE,DISC_ALEVEL_2_QTY,"
           "DISC_ALEVEL_2_RATE\r\n"
           "PART2,Brass hinge,3,1.004,,,,,,,,,,,,,\r\n"
           "ABC,Garden bench,100,12.5,\"Line one\nLine two\",Oak,24.5,PART1,2,PART2,1.5,MISSING,1,"
           "5,2.5,10,5\r\n"
           "ABC-007,Garden bench oiled,110,12.5,,Oak,24.5,PART1,2,,,,,,,,\r\n"
           "AB,Short code,1,0,,,,,,,,,,,,,\r\n"
           "ABC-002,Garden bench green,105,12.5,,Oak,24.5,PART1,2,,,,,,,,\r\n"
           "PART1,Oak slat,5,3.25,,,,,,,,,,,,,\r\n";
}

bool BuildFixtureCompany(const QString& dataPath, QString* error) {
    return CreateCompany(dataPath, QStringLiteral("Fixture Ltd"), 2, 3, QStringLiteral("12"),
                         error) &&
           AddUser(dataPath, QStringLiteral("MANAGER"), QStringLiteral("secret"), error) &&
           AddUser(dataPath, QStringLiteral("CLERK"), QStringLiteral("other"), error) &&
           ImportCsvData(dataPath, FixtureCsv(), error);
}

QString CopyFixtureCompany(const QString& dir) {
    static QTemporaryDir master;
    // The master and its flag are static, so the company is built only on the first call in a
    // process.
    static bool made = false;
    const QString masterPath = master.filePath(QStringLiteral("fixture"));
    if (!made) {
        QString error;
        if (!BuildFixtureCompany(masterPath, &error))
            qFatal("fixture company: %s", qPrintable(error));
        made = true;
    }
    QDir().mkpath(dir);
    const QString target = QDir(dir).filePath(QString::fromLatin1(kCompanyDatabaseFile));
    // QFile::copy never overwrites, so dir must not already hold a company database file.
    if (!QFile::copy(QDir(masterPath).filePath(QString::fromLatin1(kCompanyDatabaseFile)), target))
        qFatal("cannot copy the fixture company");
    return dir;
}

} // namespace replikat::test
