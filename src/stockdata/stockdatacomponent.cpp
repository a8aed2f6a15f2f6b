/*
 * Default batch reads for StockDataComponent, built only on its per-record calls (StartStockScan,
 * NextStock, GetStockField), plus the unpacking of a packed BOM copy. Every call clears LastError,
 * so each field read is checked right after it; a failure stops the batch with False and LastError
 * left set. Rows reach readers as views into local buffers that last only through take.
 */
#include "stockdatacomponent.h"

#include "core/numbertext.h"
#include "fieldcatalogue.h"
#include "shared/bomlines.h"

#include <QVarLengthArray>

#include <algorithm>

namespace replikat {

bool StockDataComponent::ReadStockList(StockListReader& reader, int max) {
    for (int n = 0; n < max; ++n) {
        // False here covers both the end of the scan and a failure; the caller tells them apart by
        // LastError.
        if (!NextStock())
            return false;
        StockListRow row;
        row.complete = false;
        // Each read clears LastError, so each is checked on its own.
        const QString code = GetStockField(QStringLiteral("STOCK_CODE"));
        if (!LastError().isEmpty()) {
            // The row has complete = false and only the fields read before the failure.
            reader.take(row);
            return false;
        }
        row.code = code;
        // The reader is asked before the other fields are read, so a Code answer skips both
        // lookups.
        row.detail = reader.detail(code);
        QString description;
        if (row.detail != ListDetail::Code) {
            description = GetStockField(QStringLiteral("DESCRIPTION"));
            if (!LastError().isEmpty()) {
                reader.take(row);
                return false;
            }
            row.description = description;
        }
        if (row.detail == ListDetail::DescriptionAndPrice) {
            const QString price = GetStockField(QStringLiteral("LAST_PURCHASE_PRICE"));
            if (!LastError().isEmpty()) {
                reader.take(row);
                return false;
            }
            row.lastPurchasePrice = LeadingNumber(price);
        }
        row.complete = true;
        reader.take(row);
    }
    return true;
}

bool UnpackBomRecordLines(const BomRecordRow& row, std::vector<BomLineView>* lines,
                          QString* error) {
    if (store::UnpackBomLines(row.packedLines, row.packedSlots, lines))
        return true;
    // Cleared so the caller never sees a partial set of lines.
    lines->clear();
    *error = QStringLiteral("The BOM of stock record %1 cannot be read")
                 .arg(ShownInMessage(row.code.toString()));
    return false;
}

bool StockDataComponent::ReadBomRecords(BomRecordReader& reader, int slots) {
    // Keeps slots within BomLineView's 1..50 range; asking for 60 reads slots 1 to 50.
    slots = std::clamp(slots, 0, 50);
    if (!StartStockScan(QString(), QString()))
        return false;
    // Each read clears LastError, so each is checked on its own.
    bool failed = false;
    // After the first failed read, later reads are skipped and return "", so the rest of the
    // record is read as empty and then dropped.
    const auto read = [this, &failed](const QString& name) {
        QString value;
        if (!failed) {
            value = GetStockField(name);
            failed = !LastError().isEmpty();
        }
        return value;
    };
    // Holds the bytes the line views point at; it must outlive take and is overwritten for each
    // record.
    QVarLengthArray<QByteArray, 50> codeTexts(slots);
    QVarLengthArray<BomLineView, 50> lines;
    while (NextStock()) {
        const QByteArray code = read(QStringLiteral("STOCK_CODE")).toUtf8();
        const QByteArray description = read(QStringLiteral("DESCRIPTION")).toUtf8();
        BomRecordRow row;
        row.lastPurchasePrice = LeadingNumber(read(QStringLiteral("LAST_PURCHASE_PRICE")));
        row.averageCostPrice = LeadingNumber(read(QStringLiteral("AVERAGE_COST_PRICE")));
        row.salesPrice = LeadingNumber(read(QStringLiteral("SALES_PRICE")));
        lines.clear();
        for (int i = 0; i < slots; ++i) {
            const QString slot = QString::number(i + 1);
            codeTexts[i] = read(QStringLiteral("COMPONENT_CODE_") + slot).toUtf8();
            // Empty slots leave gaps: with slots 1 and 3 filled, lineCount is 2, holding slots 1
            // and 3.
            if (codeTexts[i].isEmpty())
                continue;
            const double quantity = LeadingNumber(read(QStringLiteral("COMPONENT_QTY_") + slot));
            lines.append({i + 1, QUtf8StringView(codeTexts[i]), quantity});
        }
        // A record whose reads failed is never handed to the reader.
        if (failed)
            return false;
        row.code = QUtf8StringView(code);
        row.description = QUtf8StringView(description);
        row.lineCount = static_cast<int>(lines.size());
        row.lines = lines.data();
        reader.take(row);
    }
    // NextStock answered False; an empty LastError means the scan ended normally.
    return LastError().isEmpty();
}

bool StockDataComponent::AddRecostLog(const RecostLogEntry&) {
    return false;
}

} // namespace replikat
