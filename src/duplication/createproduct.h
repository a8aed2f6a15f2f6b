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
    // True only when the copy was committed: the record exists with every field. False means
    // nothing of the copy was kept (the company is as it was before the save).
    bool committed = false;
    double total = 0; // the BOM total written as the cost prices
    int componentsWritten = 0;
    QString error; // why nothing was kept, when committed is false
};

// The write sequence of a save: find the source, read its 25 copied fields and discount
// tables, then AddStock, the writes in their fixed order and the copy's row in the company's
// log of copies, all in one group of writes that is committed at the end or abandoned on the
// first refused write or thrown error. When the
// total differs from txtBox(2), `onTotalMismatch(prompt)` is called before anything is
// written, so the window's "Debug Message" box never holds the company's write lock.
DuplicateOutcome WriteDuplicate(StockDataComponent& store, const DuplicateRequest& request,
                                const std::function<void(const QString&)>& onTotalMismatch = {});

// The last sequence number after a save: what follows the source code and the delimiter in
// the new code (the delimiter's actual length is skipped).
QString SequenceAfterSave(const QString& newCode, const QString& sourceCode,
                          const QString& delimiter);

} // namespace replikat
