#include "stockdatacomponent.h"

#include "core/numbertext.h"

namespace replikat {

bool StockDataComponent::ReadStockList(
    std::vector<StockListEntry>& out, int max,
    const std::function<ListDetail(const QString& code)>& detail) {
    for (int n = 0; n < max; ++n) {
        if (!NextStock())
            return false;
        out.emplace_back();
        StockListEntry& entry = out.back();
        entry.complete = false;
        // Each read clears LastError, so each is checked on its own.
        entry.code = GetStockField(QStringLiteral("STOCK_CODE"));
        if (!LastError().isEmpty())
            return false;
        entry.detail = detail ? detail(entry.code) : ListDetail::Code;
        entry.description = GetStockField(QStringLiteral("DESCRIPTION"));
        if (!LastError().isEmpty())
            return false;
        if (entry.detail == ListDetail::DescriptionAndPrice) {
            const QString price = GetStockField(QStringLiteral("LAST_PURCHASE_PRICE"));
            if (!LastError().isEmpty())
                return false;
            entry.lastPurchasePrice = LeadingNumber(price);
        }
        entry.complete = true;
    }
    return true;
}

} // namespace replikat
