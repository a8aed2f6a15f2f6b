/*
 * Implements the copy rules shared by every path that makes or recosts a copy. Setup texts become
 * decimal places and slot counts through the leading-number rule. BOM line totals are rounded to
 * the unit decimals. BomTotal counts shown totals as exact whole units until a line leaves that
 * range, and from then on rounds after every line.
 */
#include "copyrules.h"

#include "numbertext.h"

#include <cmath>

namespace replikat {

qint16 DecimalPlaces(const QString& setupValue) {
    // For example, "2.6" reads as 2.6 and rounds to 3.
    const double value = std::round(LeadingNumber(setupValue));
    // Empty text, text that is not a number, and negative values all give 0 places.
    if (!(value > 0))
        return 0;
    return static_cast<qint16>(value > kMaxDecimals ? kMaxDecimals : value);
}

int BomSlotCount(const QString& dataVersion) {
    // For example, "12" or "12.3" gives 50 slots, while "11" or "" gives 10.
    return LeadingNumber(dataVersion) >= 12 ? kMaxBomSlots : 10;
}

double BomLineTotal(double quantity, double unitCost, int unitDecimals) {
    return RoundToDecimals(quantity * unitCost, unitDecimals);
}

void BomTotal::stopCounting() {
    // The counted units are turned into total_ only once, and later calls leave total_ as it
    // stands.
    if (!counting_)
        return;
    total_ = value();
    counting_ = false;
}

double BomTotal::addLineByRounding(double quantity, double unitCost) {
    // Stops counting first, so that total_ holds the counted sum before this line is rounded into
    // it.
    stopCounting();
    const double line = BomLineTotal(quantity, unitCost, decimals_);
    total_ = RoundToDecimals(total_ + line, decimals_);
    return line;
}

void BomTotal::addLineTotal(double lineTotal) {
    double units = 0;
    // Counted only when the line is exactly a whole number of units, as a shown total is.
    if (counting_ && RoundToUnits(lineTotal, decimals_, &units) && units / power_ == lineTotal &&
        addUnits(units))
        return;
    // A line that is not exactly whole units (12.345 at 2 decimals) ends counting for good.
    stopCounting();
    total_ = RoundToDecimals(total_ + lineTotal, decimals_);
}

double AddToSavedTotal(double total, double quantity, double unitCost, int unitDecimals) {
    return RoundToDecimals(total + quantity * unitCost, unitDecimals);
}

bool SalesPriceFromCost(double cost, double multiplier, int unitDecimals, double* price) {
    if (!(multiplier > 0))
        return false;
    *price = RoundToDecimals(cost * multiplier, unitDecimals);
    return true;
}

} // namespace replikat
