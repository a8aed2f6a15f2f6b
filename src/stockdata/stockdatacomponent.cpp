#include "stockdatacomponent.h"

#include "core/numbertext.h"

#include <QVarLengthArray>

#include <algorithm>

namespace replikat {

bool StockDataComponent::ReadStockList(StockListReader& reader, int max) {
    for (int n = 0; n < max; ++n) {
        if (!NextStock())
            return false;
        StockListRow row;
        row.complete = false;
        // Each read clears LastError, so each is checked on its own.
        const QString code = GetStockField(QStringLiteral("STOCK_CODE"));
        if (!LastError().isEmpty()) {
            reader.take(row);
            return false;
        }
        row.code = code;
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

bool StockDataComponent::ReadBomRecords(BomRecordReader& reader, int slots) {
    slots = std::clamp(slots, 0, 50);
    if (!StartStockScan(QString(), QString()))
        return false;
    // Each read clears LastError, so each is checked on its own.
    bool failed = false;
    const auto read = [this, &failed](const QString& name) {
        QString value;
        if (!failed) {
            value = GetStockField(name);
            failed = !LastError().isEmpty();
        }
        return value;
    };
    QVarLengthArray<QString, 50> codeTexts(slots);
    QVarLengthArray<QStringView, 50> codes(slots);
    QVarLengthArray<double, 50> quantities(slots);
    while (NextStock()) {
        const QString code = read(QStringLiteral("STOCK_CODE"));
        const QString description = read(QStringLiteral("DESCRIPTION"));
        BomRecordRow row;
        row.lastPurchasePrice = LeadingNumber(read(QStringLiteral("LAST_PURCHASE_PRICE")));
        row.averageCostPrice = LeadingNumber(read(QStringLiteral("AVERAGE_COST_PRICE")));
        row.salesPrice = LeadingNumber(read(QStringLiteral("SALES_PRICE")));
        for (int i = 0; i < slots; ++i) {
            const QString slot = QString::number(i + 1);
            codeTexts[i] = read(QStringLiteral("COMPONENT_CODE_") + slot);
            codes[i] = codeTexts[i];
            quantities[i] = LeadingNumber(read(QStringLiteral("COMPONENT_QTY_") + slot));
        }
        if (failed)
            return false;
        row.code = code;
        row.description = description;
        row.slots = slots;
        row.componentCodes = codes.data();
        row.componentQuantities = quantities.data();
        reader.take(row);
    }
    return LastError().isEmpty();
}

bool StockDataComponent::AddRecostLog(const RecostLogEntry&) {
    return false;
}

} // namespace replikat
