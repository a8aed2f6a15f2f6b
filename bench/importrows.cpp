// The rows both import figures (into a company folder and onto a server) load.
#include "bench.h"

#include "stockdata/csv.h"

#include <QFile>

namespace replikat::bench {

namespace {

// Column names in the order that ImportRowValues gives its values.
const char* const kColumns[] = {
    "STOCK_CODE",       "DESCRIPTION",     "SALES_PRICE", "LAST_PURCHASE_PRICE",
    "COMPONENT_CODE_1", "COMPONENT_QTY_1", "MEMO"};

} // namespace

QStringList ImportColumns() {
    QStringList names;
    for (const char* c : kColumns)
        names << QString::fromLatin1(c);
    return names;
}

// For i = 1000: "IMP001000", price "110.50", last purchase "5.25", component "PART30", quantity
// "5"; the memo's CRLF and quotes need CSV quoting.
QStringList ImportRowValues(int i) {
    return {QStringLiteral("IMP%1").arg(i, 6, 10, QLatin1Char('0')),
            QStringLiteral("Imported product %1, oak").arg(i),
            QStringLiteral("%1.50").arg(i % 900 + 10),
            QStringLiteral("%1.25").arg(i % 500 + 5),
            QStringLiteral("PART%1").arg(i % 97),
            QStringLiteral("%1").arg(i % 12 + 1),
            QStringLiteral("Notes for %1\r\nsecond line, \"quoted\"").arg(i)};
}

// Records build up in memory and are written each time the buffer passes 1 MiB, then once more at
// the end; false on open failure or a short write.
bool WriteImportCsv(const QString& file, int rows) {
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk = CsvRecord(ImportColumns());
    for (int i = 0; i < rows; ++i) {
        chunk += CsvRecord(ImportRowValues(i));
        if (chunk.size() > (1 << 20)) {
            if (f.write(chunk) != chunk.size())
                return false;
            chunk.clear();
        }
    }
    return f.write(chunk) == chunk.size() && f.flush();
}

} // namespace replikat::bench
