/*
 * Builds the "Kit Co" company used by the reliability tests and offers helpers to check it
 * afterwards. MakeKitCompany creates the company with two users, then imports one CSV holding a
 * KIT with 50 components and a full discount table, its 50 parts and one unrelated product.
 * ExportAll and RowsByCode turn an export into rows keyed by stock code so records can be compared
 * one by one, and IntegrityCheck runs SQLite's own check on the database file.
 */
#include "kitcompany.h"

#include "stockdata/companybuilder.h"
#include "stockdata/companystore.h"

#include <QBuffer>
#include <QDir>
#include <QStringList>

#include <sqlite3.h>

namespace replikat::test {

bool MakeKitCompany(const QString& dir, QString* error) {
    if (!CreateCompany(dir, QStringLiteral("Kit Co"), 2, 2, QStringLiteral("12"), error) ||
        !AddUser(dir, QStringLiteral("MANAGER"), kKitManagerPassword, error) ||
        !AddUser(dir, QStringLiteral("CLERK"), kKitClerkPassword, error))
        return false;

    // Nine leading columns, then 50 code/quantity pairs and 5 × 10 quantity/rate discount pairs:
    // 209 columns in all.
    QStringList header{"STOCK_CODE",   "DESCRIPTION",  "SALES_PRICE", "LAST_PURCHASE_PRICE", "MEMO",
                       "UNIT_OF_SALE", "NOMINAL_CODE", "TAX_CODE",    "WEB_DESCRIPTION"};
    for (int n = 1; n <= 50; ++n)
        header << QStringLiteral("COMPONENT_CODE_%1").arg(n)
               << QStringLiteral("COMPONENT_QTY_%1").arg(n);
    for (char t = 'A'; t <= 'E'; ++t) {
        for (int k = 1; k <= 10; ++k)
            header << QStringLiteral("DISC_%1LEVEL_%2_QTY").arg(QLatin1Char(t)).arg(k)
                   << QStringLiteral("DISC_%1LEVEL_%2_RATE").arg(QLatin1Char(t)).arg(k);
    }
    const int columns = header.size();
    QByteArray csv = header.join(',').toUtf8() + "\r\n";
    // Pads the leading cells to nine so rest always starts at the first component column, then
    // pads the row to the full width.
    auto row = [&](const QStringList& leading, const QStringList& rest) {
        QStringList cells = leading;
        while (cells.size() < 9)
            cells << QString();
        cells << rest;
        while (cells.size() < columns)
            cells << QString();
        csv += cells.join(',').toUtf8() + "\r\n";
    };

    QStringList kit;
    for (int n = 1; n <= 50; ++n)
        kit << QStringLiteral("PART%1").arg(n, 2, 10, QLatin1Char('0'))
            << QString::number(n % 7 + 1);
    for (int t = 0; t < 5; ++t) {
        for (int k = 1; k <= 10; ++k)
            kit << QString::number(k * 10 + t) << QString::number(k + t * 0.5);
    }
    // The memo is quoted and holds a newline, so the CSV reader must keep it inside one cell.
    row({"KIT", "Workshop kit", "999", "0", "\"Line one\nLine two\"", "Each", "4000", "1",
         "The kit"},
        kit);
    for (int n = 1; n <= 50; ++n)
        row({QStringLiteral("PART%1").arg(n, 2, 10, QLatin1Char('0')),
             QStringLiteral("Part number %1").arg(n), QString::number(n * 2),
             QString::number(n * 1.25)},
            {});
    row({"ZETA", "Unrelated product", "5", "4"}, {});
    return ImportCsvData(dir, csv, error);
}

QByteArray ExportAll(const QString& dir) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QString error;
    if (!ExportCsv(dir, buffer, &error))
        return "EXPORT FAILED: " + error.toUtf8();
    return out;
}

QMap<QString, QByteArray> RowsByCode(const QByteArray& csv) {
    // The fixture's only multi-line cell is KIT's memo; rows are keyed by their first cell,
    // which is enough to tell records apart here.
    QMap<QString, QByteArray> rows;
    QByteArray current;
    bool inQuotes = false;
    for (char c : csv) {
        // A doubled quote inside a cell toggles twice, leaving the state unchanged.
        if (c == '"')
            inQuotes = !inQuotes;
        if (c == '\n' && !inQuotes) {
            // trimmed drops the trailing "\r" of CRLF; a line with no comma is keyed by the whole
            // line, since left(-1) returns all of it.
            const QByteArray line = current.trimmed();
            if (!line.isEmpty())
                rows.insert(QString::fromUtf8(line.left(line.indexOf(','))), line);
            current.clear();
        } else {
            current += c;
        }
    }
    return rows;
}

QString IntegrityCheck(const QString& dir) {
    const QByteArray path =
        QDir(dir).filePath(QString::fromLatin1(kCompanyDatabaseFile)).toLocal8Bit();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails, so it is closed here too.
        sqlite3_close(db);
        return QStringLiteral("cannot open");
    }
    QString result;
    sqlite3_stmt* stmt = nullptr;
    // Each result row is appended; a healthy database yields "ok", and a failed prepare yields an
    // empty string.
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW)
            result +=
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return result;
}

} // namespace replikat::test
