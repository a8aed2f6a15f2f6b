#pragma once

#include "sqlitedb.h"

#include <QString>

#include <functional>
#include <vector>

// Whole stock records as the builder writes them. Internal to stockdata.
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
    // Binds every column to InsertRecordSql() and runs it; the sqlite result code.
    int insert(sql::Statement& statement) const;

private:
    std::vector<QString> texts_;
    std::vector<double> numbers_;
};

// Creates the company in `dir` with user MANAGER (empty password) and adds the records that
// `next` fills until it answers false, all in one transaction.
bool BuildCompany(const QString& dir, const QString& name, const QString& dataVersion,
                  const std::function<bool(RecordValues&)>& next, QString* error);

} // namespace replikat::store
