#include "copyrules.h"

#include "numbertext.h"

#include <cmath>

namespace replikat {

qint16 DecimalPlaces(const QString& setupValue) {
    const double value = std::round(LeadingNumber(setupValue));
    if (!(value > 0))
        return 0;
    return static_cast<qint16>(value > kMaxDecimals ? kMaxDecimals : value);
}

int BomSlotCount(const QString& dataVersion) {
    return LeadingNumber(dataVersion) >= 12 ? kMaxBomSlots : 10;
}

double BomLineTotal(double quantity, double unitCost, int unitDecimals) {
    return RoundToDecimals(quantity * unitCost, unitDecimals);
}

double BomTotal::addLine(double quantity, double unitCost) {
    const double line = BomLineTotal(quantity, unitCost, decimals_);
    addLineTotal(line);
    return line;
}

void BomTotal::addLineTotal(double lineTotal) {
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
