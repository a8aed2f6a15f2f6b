#pragma once

#include "stockdata/stockdatacomponent.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// Costs that stay true: every assembly's cost prices recomputed from its BOM by the rule a copy
// is saved with, sub-assemblies first, and written all together with a row of the log each.
// The window and `replikat-company recost` both come here.
namespace replikat {

struct RecostSettings {
    int qtyDecimals = 2;   // STOCK_QTYDP
    int unitDecimals = 2;  // STOCK_UNITDP
    int maxSlots = 50;     // BomSlotCount of the company's data version
    double multiplier = 0; // above 0: the sales price becomes new cost x multiplier
    // Which assemblies: all when both are empty; else those named in `codes` and `templateCode`
    // with its numbered copies (after `delimiter`). The sub-assemblies below a chosen one are
    // always recosted with it, so that what is written agrees from the bottom up.
    QStringList codes;
    QString templateCode;
    QString delimiter = QStringLiteral("-");
};

// A product whose stored values differ from what its BOM gives.
struct RecostChange {
    QString code;
    QString description;
    double storedAverageCost = 0;       // AVERAGE_COST_PRICE
    double storedLastPurchasePrice = 0; // LAST_PURCHASE_PRICE
    double newCost = 0;                 // the BOM total, for both
    double storedSalesPrice = 0;
    double newSalesPrice = 0; // the stored one when no multiplier applies
    bool salesPriceFromCost = false;
    // The cost shown as "stored": the average cost price, as the copy writes both alike.
    double storedCost() const { return storedAverageCost; }
    double difference() const { return newCost - storedAverageCost; }
};

// A product left unchanged because its cost cannot be known: a component that is not in the
// company, a cycle of BOMs (`members`, each of them left unchanged), or a component that is
// one of those.
struct RecostProblem {
    QString code;
    QString reason; // for people, e.g. "unknown component BOLT-9"
    QStringList members;
};

struct RecostPlan {
    bool ok = false; // the company was read to the end
    QString error;   // why not, when ok is false
    int recordsRead = 0;
    int assemblies = 0;              // chosen products with at least one slot filled
    QVector<RecostChange> changes;   // in stock-code order
    QVector<RecostProblem> problems; // in stock-code order, each cycle once
    int unchanged() const {
        return assemblies - static_cast<int>(changes.size()) - problemProducts;
    }
    int problemProducts = 0; // products left unchanged for a problem (cycle members each)
};

// Reads every record (ReadBomRecords) and works out the new costs; writes nothing.
// `progress(recordsRead)` is called now and then during the read.
RecostPlan PlanRecost(StockDataComponent& store, const RecostSettings& settings,
                      const std::function<void(int recordsRead)>& progress = {});

struct RecostOutcome {
    bool committed = false; // all written; false: nothing was
    int written = 0;
    QVector<RecostChange> changes; // what was written
    RecostPlan plan;               // as made under the group: its problems and counts
    QString error;
};

// Writes the changes in one group of writes, each product's AVERAGE_COST_PRICE,
// LAST_PURCHASE_PRICE (and with a multiplier SALES_PRICE) and its row of the log of recosts.
// The plan is made again inside the group, so what is written is what the company holds at
// that moment. With `chosen`, only those codes are written; with `preview` as well, each of
// them must still change exactly as the preview said, or nothing is written and the error says
// to check again.
RecostOutcome ApplyRecost(StockDataComponent& store, const RecostSettings& settings,
                          const QStringList* chosen = nullptr, const RecostPlan* preview = nullptr,
                          const std::function<void(int recordsRead)>& progress = {});

} // namespace replikat
