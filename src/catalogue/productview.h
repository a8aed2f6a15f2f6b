#pragma once

#include "stockdata/stockdatacomponent.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace replikat {

// A BOM line as the window shows it.
struct BomLine {
    QString code;
    QString qty;     // quantity pattern
    QString cost;    // unit pattern
    QString total;   // unit pattern
    QString tooltip; // description, or "Invalid Product Code"
    QString tag;     // "Y" found, "X" not found ("N" is the window's new entry line)
};

struct ProductView {
    bool found = false;  // the product was found and is current again at the end
    bool looked = false; // the first look-up found the product (its code is shown)
    QString description; // "Product Not Found" when not found
    QString salesPrice;  // stored sales price, or cost x multiplier when it is above 0
    QString costPrice;   // BOM total as shown (sum of the shown line totals)
    QString memo;
    QVector<BomLine> lines; // in slot order, empty slots skipped
    QStringList warnings;   // e.g. a component quantity that is not a number (product, slot)
    QString error;          // store failure text, if any
};

struct ProductViewRequest {
    QString code;
    int maxSlots = 50; // 50 for data version 12 and above, else 10
    int qtyDecimals = 2;
    int unitDecimals = 2;
    double multiplier = 0; // applied when above 0
};

// After a FindStock that answered False: true when the record is not there, false when the
// store could not look (a damaged company, a lost server: LastError says why). Decided on the
// store's error kind, never on its text.
bool FoundNothing(const StockDataComponent& store);

// FindStock, the fields, every component slot, FindStock per component, FindStock on the
// product again so it ends current.
//
// A FindStock that answers False with LastErrorKind None or NotFound means "not found"
// (product: found false and "Product Not Found"; component: an "X" line). Any other kind (a
// damaged company, a lost server) and a GetStockField that leaves LastError set are store
// failures: reading stops, `error` holds the store's text, found is false and what was read
// so far is kept. Texts are as read (the window normalises them); salesPrice is
// "" when the product was not found and no multiplier applies.
ProductView ReadProductView(StockDataComponent& store, const ProductViewRequest& request);

} // namespace replikat
