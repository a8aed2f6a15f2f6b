#pragma once

#include "catalogue/stockscan.h"

#include <QVector>

namespace replikat {

// The component catalogue of the last product list load. Rows are numbered from 1 (row 0
// exists in name only and is never filled); each entry of cobStk carries its row number.
class ComponentTable {
public:
    int ComponentCount() const { return static_cast<int>(rows_.size()); }
    // Row 1..ComponentCount; nullptr for any other number.
    const ComponentRow* row(int number) const {
        return number >= 1 && number <= rows_.size() ? &rows_[number - 1] : nullptr;
    }
    const QVector<ComponentRow>& rows() const { return rows_; }

    void clear() { rows_.clear(); }
    void assign(QVector<ComponentRow> rows) { rows_ = std::move(rows); }

private:
    QVector<ComponentRow> rows_;
};

} // namespace replikat
