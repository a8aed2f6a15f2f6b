/*
 * Holds the five duplication options exactly as typed, addressed by item numbers 1 to 5 for the
 * options window. The numeric readings parse the texts only when asked, with the leading-number
 * rule, so bad input gives 0 rather than an error. Equality compares the raw texts: "3" and "3.0"
 * are different options, although both give 3 suffix digits.
 */
#include "duplicationoptions.h"

#include "numbertext.h"

#include <cmath>

namespace replikat {

QString DuplicationOptions::item(int index) const {
    // Numbers outside 1..5 give an empty text, and setItem ignores them, so the window can address
    // a spare index without effect.
    switch (index) {
    case 1:
        return templatePrefix;
    case 2:
        return componentPrefix;
    case 3:
        return suffixDelimiter;
    case 4:
        return suffixLength;
    case 5:
        return priceMultiplier;
    default:
        return QString();
    }
}

void DuplicationOptions::setItem(int index, const QString& value) {
    switch (index) {
    case 1:
        templatePrefix = value;
        break;
    case 2:
        componentPrefix = value;
        break;
    case 3:
        suffixDelimiter = value;
        break;
    case 4:
        suffixLength = value;
        break;
    case 5:
        priceMultiplier = value;
        break;
    default:
        break;
    }
}

int DuplicationOptions::suffixDigits() const {
    // std::round rounds halves away from zero, so "2.5" gives 3 digits, "-1" or "" gives 0, and
    // "40" is cut to 30.
    const double v = std::round(LeadingNumber(suffixLength));
    // A copy number never needs more digits than a stock code can hold.
    if (!(v > 0))
        return 0;
    return v > 30 ? 30 : static_cast<int>(v);
}

double DuplicationOptions::multiplier() const {
    // "1.25x" reads as 1.25, and "-2" or "abc" gives 0, which SalesPriceFromCost treats as no
    // multiplier.
    const double m = LeadingNumber(priceMultiplier);
    return m > 0 ? m : 0.0;
}

DuplicationOptions DuplicationOptions::defaults() {
    // The prefixes and the multiplier stay empty.
    DuplicationOptions o;
    o.suffixDelimiter = QStringLiteral("-");
    o.suffixLength = QStringLiteral("3");
    return o;
}

bool DuplicationOptions::operator==(const DuplicationOptions& o) const {
    return templatePrefix == o.templatePrefix && componentPrefix == o.componentPrefix &&
           suffixDelimiter == o.suffixDelimiter && suffixLength == o.suffixLength &&
           priceMultiplier == o.priceMultiplier;
}

// The numbering matches item() and setItem(), so caption i labels item i.
QString DuplicationOptionCaption(int index) {
    switch (index) {
    case 1:
        return QStringLiteral("Template Prefix");
    case 2:
        return QStringLiteral("Component Prefix  ");
    case 3:
        return QStringLiteral("Suffix Delimiter");
    case 4:
        return QStringLiteral("Suffix Length");
    case 5:
        return QStringLiteral("Sales Price = CP x");
    default:
        return QString();
    }
}

} // namespace replikat
