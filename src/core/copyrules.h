#pragma once

#include "numbertext.h"

#include <QString>
#include <QtGlobal>

#include <cmath>

// The rules a copy is made by, shared by the window, `replikat-company duplicate` and the
// recost of assemblies: decimal places from the company setup, the number of component slots,
// BOM line totals and the BOM total, the sales price from the cost.
namespace replikat {

// Decimal places from a setup field text ("STOCK_QTYDP", "STOCK_UNITDP"): read with the
// leading-number rule, rounded, clamped to 0..kMaxDecimals.
qint16 DecimalPlaces(const QString& setupValue);

// Component slots per stock record: 50 from data version 12 on, else 10.
int BomSlotCount(const QString& dataVersion);
inline constexpr int kMaxBomSlots = 50;

// One BOM line's total as shown: quantity times unit cost, rounded to the unit decimals.
double BomLineTotal(double quantity, double unitCost, int unitDecimals);

// The BOM total: the sum of the shown line totals, rounded after every line as the window's
// running total is, so every door arrives at the same cost price.
class BomTotal {
public:
    explicit BomTotal(int unitDecimals)
        : decimals_(unitDecimals), power_(DecimalPower(unitDecimals)) {}
    // Adds a line and answers its shown total.
    double addLine(double quantity, double unitCost) {
        double units = 0;
        if (counting_ && RoundToUnits(quantity * unitCost, decimals_, &units) && addUnits(units))
            return units == 0 ? 0.0 : units / power_;
        return addLineByRounding(quantity, unitCost);
    }
    // Adds a total as already shown (read back from its text).
    void addLineTotal(double lineTotal);
    double value() const { return counting_ ? (units_ == 0 ? 0.0 : units_ / power_) : total_; }

private:
    // A shown total plus a shown line, rounded, is exactly the sum of their whole units of the
    // last decimal while both stay far below 2^53 units (the sum's error is then far below half
    // a unit). So the total is kept as that whole number, without rounding each line, until a
    // line would leave that range; from then on it is rounded after every line.
    static constexpr double kExactUnits = 5e12;
    bool addUnits(double units) {
        const double sum = units_ + units;
        if (!(std::fabs(units) < kExactUnits && std::fabs(sum) < kExactUnits))
            return false;
        units_ = sum;
        return true;
    }
    double addLineByRounding(double quantity, double unitCost);
    void stopCounting();

    int decimals_;
    double power_;
    bool counting_ = true;
    double units_ = 0; // while counting_
    double total_ = 0; // after it
};

// The running total a save writes as the cost prices: quantity x cost added to the total and
// the total rounded to the unit decimals after every line. Beside the shown total it tells the
// save whether the window's cost is still the BOM's.
double AddToSavedTotal(double total, double quantity, double unitCost, int unitDecimals);

// The sales price proposed for a cost: cost x multiplier, rounded to the unit decimals; only
// with a multiplier above 0 (`*price` untouched and false otherwise).
bool SalesPriceFromCost(double cost, double multiplier, int unitDecimals, double* price);

} // namespace replikat
