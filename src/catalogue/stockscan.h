#pragma once

#include "core/duplicationoptions.h"
#include "stockdata/stockdatacomponent.h"

#include <QString>
#include <QVector>

#include <functional>

namespace replikat {

// One row of the component table (row numbers start at 1 in the window; index 0 here is row 1).
struct ComponentRow {
    QString code;
    QString description;
    double lastPurchasePrice = 0; // LAST_PURCHASE_PRICE as read
    int unitDecimals = 2;         // the company's unit decimals when it was read

    // The price as the window shows it, formatted with the unit decimals. Formatted when
    // asked: of a long list only the picked rows are ever shown.
    QString price() const;
};

// One template product of the product list, in reading order.
struct TemplateEntry {
    QString code;
    QString description;
    QString tag; // last sequence number written with Suffix Length digits ("000")
};

} // namespace replikat

// Both are a few implicitly shared strings: the lists of a long scan grow by moving memory.
Q_DECLARE_TYPEINFO(replikat::ComponentRow, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(replikat::TemplateEntry, Q_RELOCATABLE_TYPE);

namespace replikat {

struct CatalogueScan {
    int recordsRead = 0;
    QVector<TemplateEntry> templates;
    QVector<ComponentRow> components;
    QString error; // LastError when the store failed in the middle; what was read is kept
};

// The stock record count for the progress bar: a count that is not a number text gives 0.
int ExpectedStockCount(StockDataComponent& store);

// The single pass over all stock records (StartStockScan, NextStock, GetStockField) that
// builds the template list with last sequence numbers and the component table.
// `progress(i)` is called after each record read with the running record number.
CatalogueScan ScanCatalogue(StockDataComponent& store, const DuplicationOptions& options,
                            int unitDecimals, const std::function<void(int)>& progress = {});

} // namespace replikat
