/*
 * Holds one whole stock record as two vectors indexed by catalogue position, a text and a number
 * for each field, sized to StockFields() on construction and by clear(). set() finds a field by
 * name, checks the value and stores both its text and its parsed number. setText, setNumber and
 * the index setters write one side without a check.
 */
#include "recordvalues.h"

#include "stockdata/fieldcatalogue.h"

namespace replikat::store {

RecordValues::RecordValues() {
    clear();
}

void RecordValues::clear() {
    const auto n = static_cast<size_t>(StockFields().size());
    texts_.assign(n, QString());
    numbers_.assign(n, 0.0);
}

bool RecordValues::set(const QString& field, const QString& value, QString* error) {
    const int index = FindStockField(field);
    if (index < 0) {
        *error = QStringLiteral("Unknown stock field %1").arg(field);
        return false;
    }
    double number = 0;
    // Nothing is stored before CheckFieldValue passes, so a refused value leaves the record as it
    // was.
    if (!CheckFieldValue(index, value, &number, error))
        return false;
    texts_[static_cast<size_t>(index)] = value;
    numbers_[static_cast<size_t>(index)] = number;
    return true;
}

void RecordValues::setText(const QString& field, const QString& value) {
    const int index = FindStockField(field);
    // Q_ASSERT is compiled out of release builds, so only debug builds check the field's kind
    // here.
    Q_ASSERT(index >= 0 && StockFields().at(index).kind == FieldKind::Text);
    texts_[static_cast<size_t>(index)] = value;
}

void RecordValues::setNumber(const QString& field, double value) {
    const int index = FindStockField(field);
    Q_ASSERT(index >= 0 && StockFields().at(index).kind == FieldKind::Number);
    numbers_[static_cast<size_t>(index)] = value;
}

QString RecordValues::code() const {
    return texts_[kStockCodeField];
}

} // namespace replikat::store
