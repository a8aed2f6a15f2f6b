#pragma once

#include <QString>

#include <vector>

// Whole stock records as the builder writes them, the same for both stores. Internal to the
// stores and the builder.
namespace replikat::store {

class RecordValues {
public:
    RecordValues();
    void clear(); // empty texts, zero numbers
    // Checked like PutStockField; false with *error naming the field.
    bool set(const QString& field, const QString& value, QString* error);
    // For generated data whose values are right by construction.
    void setText(const QString& field, const QString& value);
    void setNumber(const QString& field, double value);
    QString code() const;
    // The value of field `field` (an index of StockFields()) by its kind.
    const QString& text(int field) const { return texts_[static_cast<size_t>(field)]; }
    double number(int field) const { return numbers_[static_cast<size_t>(field)]; }
    void setTextAt(int field, const QString& value) { texts_[static_cast<size_t>(field)] = value; }
    void setNumberAt(int field, double value) { numbers_[static_cast<size_t>(field)] = value; }

private:
    std::vector<QString> texts_;
    std::vector<double> numbers_;
};

// Adds whole records to a company inside one transaction: all are kept at commit(), none
// when the writer is destroyed before.
class RecordWriter {
public:
    virtual ~RecordWriter() = default;
    // False with *error; *duplicate tells a stock code that is already there.
    virtual bool insert(const RecordValues& record, bool* duplicate, QString* error) = 0;
    virtual bool commit(QString* error) = 0;
};

} // namespace replikat::store
