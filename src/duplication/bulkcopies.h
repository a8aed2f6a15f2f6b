#pragma once

#include "createproduct.h"

#include "core/duplicationoptions.h"
#include "stockdata/csv.h"
#include "stockdata/stockdatacomponent.h"

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace replikat {

// One copy of a list: what it changes on the template. Empty cells change nothing.
struct CopyChanges {
    int line = 0; // line of the list it came from (0 for identical copies)
    QString description, salesPrice, memo;
    bool hasDescription = false, hasSalesPrice = false, hasMemo = false;
    // Component code and quantity text, in the order of the list's columns.
    QVector<QPair<QString, QString>> quantities;
    QString error; // a row that cannot be a copy says why here
};

// A list of copies as CSV: a header row naming DESCRIPTION, SALES_PRICE, MEMO (each at most
// once, all optional) and component codes; each further row is one copy. A cell under a
// component is its quantity: a number of 0 or more; 0 drops the component, a code that is not
// on the template's BOM adds it at the end. False with *error (naming the line) when the text
// is no CSV or the header is wrong; a row with the wrong number of cells or a bad number comes
// back with its error set, so that the rows before it can still be made.
// The header of a list of copies: its line and the columns that name components.
struct CopyListHeader {
    int line = 0;
    QStringList components;
};
bool ParseCopyList(const QByteArray& data, QVector<CopyChanges>* rows, QString* error,
                   CopyListHeader* header = nullptr);

// A component column naming no stock record is most often a misspelt DESCRIPTION or
// SALES_PRICE: the first such column said as an unknown column, with the columns a list may
// have; "" when every column is known. `isStockCode` looks a code up in the company.
QString UnknownCopyColumn(const CopyListHeader& header, const QStringList& templateComponents,
                          const std::function<bool(const QString&)>& isStockCode);

// The same list read row by row from `in`, holding only the current row, with the bounds of
// the CSV import on a line and its fields, so a file's size (or endless input) costs no
// memory.
class CopyListReader {
public:
    explicit CopyListReader(QIODevice* in);
    // The header row (blank lines before it skipped); False with error() naming the line when
    // the text is no CSV or the header is wrong.
    bool readHeader();
    // The next copy, blank lines skipped; a row that cannot be a copy comes with its error
    // set. False at the end of the list (error() empty) or when the text is no CSV from there
    // on (error() names the line).
    bool next(CopyChanges* row);
    const QString& error() const { return error_; }
    // The header read, with the columns that name components.
    CopyListHeader header() const;

private:
    CsvReader reader_;
    QStringList header_;
    int headerLine_ = 0;
    QString error_;
};

struct BulkSettings {
    QString templateCode;
    DuplicationOptions options; // delimiter, suffix length and the multiplier
    int qtyDecimals = 2;
    int unitDecimals = 2;
    int maxSlots = 50;
};

// The request the window would make for this copy of the template: the template's product
// view with the changes applied (line totals, cost and, with a multiplier above 0, the sales
// price worked out as the window does), under the next free code. False with *error when the
// row is bad or the store could not be read; nothing is written.
bool PrepareCopy(StockDataComponent& store, const BulkSettings& settings, const CopyChanges& row,
                 DuplicateRequest* request, QString* error);

} // namespace replikat
