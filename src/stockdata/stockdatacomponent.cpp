#include "stockdatacomponent.h"

#include "core/numbertext.h"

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

} // namespace replikat
