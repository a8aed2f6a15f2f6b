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
    QString price; // LAST_PURCHASE_PRICE formatted with the unit decimals
};

// One template product of the product list, in reading order.
struct TemplateEntry {
    QString code;
    QString description;
    QString tag; // last sequence number written with Suffix Length digits ("000")
};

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
