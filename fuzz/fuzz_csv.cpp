// The CSV reader behind the company import: arbitrary bytes are parsed or refused with a
// message, whatever is parsed writes back to bytes that parse to the same rows, and every
// field survives the export's formula guard.
#include "stockdata/csv.h"

#include <QByteArray>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QVector<QStringList> rows;
    QString error;
    if (!replikat::ParseCsv(bytes, &rows, &error)) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    QByteArray again;
    for (const QStringList& row : rows) {
        again += replikat::CsvRecord(row);
        // The formula guard of the export comes off again on import, whatever the text.
        for (const QString& field : row) {
            if (replikat::UnguardCell(replikat::GuardCell(field)) != field)
                std::abort();
        }
    }
    QVector<QStringList> reparsed;
    if (!replikat::ParseCsv(again, &reparsed, &error))
        std::abort();
    // Blank lines are skipped, so compare only the rows that hold something.
    auto filled = [](const QVector<QStringList>& in) {
        QVector<QStringList> out;
        for (const QStringList& r : in) {
            if (!(r.size() == 1 && r.first().isEmpty()))
                out.push_back(r);
        }
        return out;
    };
    if (filled(rows) != filled(reparsed))
        std::abort();
    return 0;
}
