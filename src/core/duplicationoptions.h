#pragma once

#include <QString>

namespace replikat {

// The five duplication options, held as the texts the user typed (items 1 to 5).
struct DuplicationOptions {
    QString templatePrefix;  // 1 "Template Prefix": one prefix or several separated by ","
    QString componentPrefix; // 2 "Component Prefix  ": codes offered as BOM components
    QString suffixDelimiter; // 3 "Suffix Delimiter"
    QString suffixLength;    // 4 "Suffix Length": digits of a copy number
    QString priceMultiplier; // 5 "Sales Price = CP x"

    // Item 1..5 by number, as the options window addresses them; other numbers give "".
    QString item(int index) const;
    void setItem(int index, const QString& value);

    // Suffix Length read with the leading-number rule, rounded, never negative or absurd.
    int suffixDigits() const;
    // The multiplier, 0 when empty, not a number, or not above 0.
    double multiplier() const;

    // Defaults that let a new user start at once.
    static DuplicationOptions defaults();

    bool operator==(const DuplicationOptions& o) const;
    bool operator!=(const DuplicationOptions& o) const { return !(*this == o); }
};

// The captions of items 1 to 5 (index 0 is unused and empty).
QString DuplicationOptionCaption(int index);

} // namespace replikat
