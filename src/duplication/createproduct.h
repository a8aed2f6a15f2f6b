#pragma once

#include "stockdata/stockdatacomponent.h"

#include <QString>
#include <QVector>

#include <functional>

namespace replikat {

// The 25 stock fields a duplicate takes over; "" outside 0..24.
QString GetCopyFieldName(int index);

// One BOM line as the window holds it at Save.
struct DuplicateLine {
    QString code; // line text
    QString qty;  // "Qty" cell text
    QString cost; // "Cost" cell text
    QString tag;  // "Y", "X" or "N"
};

struct DuplicateRequest {
    QString sourceCode;     // SelectedCode
    QString newCode;        // txtBox(0)
    QString description;    // txtBox(1)
    QString costPriceText;  // txtBox(2), for the consistency check only
    QString salesPriceText; // txtBox(3)
    QString memo;           // plain text of the notes
    QVector<DuplicateLine> lines;
    int unitDecimals = 2;
    int maxSlots = 50;
};

struct DuplicateOutcome {
    bool created = false; // the record exists and every field was written
    double total = 0;     // the BOM total written as the cost prices
    int componentsWritten = 0;
    QString error;            // the store's LastError when created is false
    bool recordAdded = false; // AddStock succeeded (with created false: written only in part)
};

// The write sequence of a save: find the source, read its 25 copied fields and discount
// tables, AddStock, then the writes in their fixed order. `onTotalMismatch(prompt)` is called
// between the component writes and ASSEMBLY_LEVEL when the total differs from txtBox(2); the
// window shows it as the "Debug Message" box.
DuplicateOutcome WriteDuplicate(StockDataComponent& store, const DuplicateRequest& request,
                                const std::function<void(const QString&)>& onTotalMismatch = {});

// The last sequence number after a save: what follows the source code and the delimiter in
// the new code (the delimiter's actual length is skipped).
QString SequenceAfterSave(const QString& newCode, const QString& sourceCode,
                          const QString& delimiter);

} // namespace replikat
