/*
 * Reads a list of copies from CSV and turns each row into a duplication request for a template
 * product. CopyListReader checks the header, and then yields one CopyChanges per non-blank line
 * through copyFrom(). ParseCopyList gathers those rows from a byte array. PrepareCopy applies one
 * row to the template's product view, works out cost and sales price, and picks the next free
 * code, reading the store but writing nothing. UnknownCopyColumn checks the component columns
 * against the template and the store.
 */
#include "bulkcopies.h"

#include "nextfreecode.h"

#include "catalogue/productview.h"
#include "core/copyrules.h"
#include "core/numbertext.h"
#include "core/templatecodes.h"
#include "stockdata/csv.h"
#include "stockdata/fieldcatalogue.h"

#include <QBuffer>
#include <QSet>

namespace replikat {
namespace {

const QString kDescription = QStringLiteral("DESCRIPTION");
const QString kSalesPrice = QStringLiteral("SALES_PRICE");
const QString kMemo = QStringLiteral("MEMO");
constexpr int kDescriptionMax = 60;

QString lineText(int line) {
    return QStringLiteral("line %1: ").arg(line);
}

// A blank line comes back as no cells or as one cell of only whitespace.
bool blank(const QStringList& r) {
    return r.isEmpty() || (r.size() == 1 && r.first().trimmed().isEmpty());
}

CopyChanges copyFrom(const QStringList& header, const QStringList& cells, int line) {
    CopyChanges row;
    row.line = line;
    // The row keeps only its line and this error, so the caller can still make the rows before it.
    if (cells.size() != header.size()) {
        row.error = lineText(row.line) + QStringLiteral("%1 cells where the header names %2")
                                             .arg(cells.size())
                                             .arg(header.size());
        return row;
    }
    // Stops at the first bad cell, so each row carries at most one error.
    for (int c = 0; c < header.size() && row.error.isEmpty(); ++c) {
        const QString name = header[c].trimmed();
        const QString& cell = cells[c];
        if (name == kDescription) {
            // Presence is judged on the untrimmed cell, while the value kept is trimmed.
            row.hasDescription = !cell.isEmpty();
            row.description = TrimSpaces(cell);
            if (CharacterCount(row.description) > kDescriptionMax)
                row.error =
                    lineText(row.line) +
                    QStringLiteral("DESCRIPTION is longer than %1 characters").arg(kDescriptionMax);
        } else if (name == kSalesPrice) {
            // An empty or all-space price cell leaves the template's price and is not checked.
            row.hasSalesPrice = !cell.trimmed().isEmpty();
            row.salesPrice = cell.trimmed();
            const auto price = StrictNumber(row.salesPrice);
            if (row.hasSalesPrice && (!price || *price < 0))
                row.error = lineText(row.line) +
                            QStringLiteral("SALES_PRICE \"%1\" is not a number of 0 or more")
                                .arg(row.salesPrice.left(40));
        } else if (name == kMemo) {
            row.hasMemo = !cell.isEmpty();
            row.memo = cell;
        } else if (!cell.trimmed().isEmpty()) {
            const auto qty = StrictNumber(cell);
            if (!qty || *qty < 0)
                row.error = lineText(row.line) +
                            QStringLiteral("the quantity of %1, \"%2\", is not a number of 0 or "
                                           "more")
                                .arg(name.left(40), cell.trimmed().left(40));
            else
                row.quantities.append({name, cell.trimmed()});
        }
    }
    return row;
}

// Bounds each field, each record and the field count by the import's own limits, so a single line
// can never grow large.
CsvLimits copyListLimits() {
    // A line of the list is held whole: the import's bounds keep that small.
    CsvLimits limits;
    limits.fieldChars = LongestFieldLength();
    limits.recordChars = LongestRecordLength();
    limits.fields = static_cast<int>(StockFields().size());
    return limits;
}

} // namespace

CopyListReader::CopyListReader(QIODevice* in) : reader_(in, copyListLimits()) {}

bool CopyListReader::readHeader() {
    QStringList cells;
    int line = 0;
    // Blank lines before the header are skipped. Reaching the end first reports the reader's
    // error, or an empty list when there is none.
    do {
        if (!reader_.next(&cells, &line)) {
            error_ = !reader_.error().isEmpty()
                         ? reader_.error()
                         : QStringLiteral("the list is empty: a header row is needed");
            return false;
        }
    } while (blank(cells));
    QSet<QString> seen;
    // Names are compared after trimming, so " A" and "A" count as the same column.
    for (const QString& cell : cells) {
        const QString name = cell.trimmed();
        if (name.isEmpty()) {
            error_ = lineText(line) + QStringLiteral("a column has no name");
            return false;
        }
        if (seen.contains(name)) {
            error_ = lineText(line) + QStringLiteral("the column %1 is named twice").arg(name);
            return false;
        }
        seen.insert(name);
    }
    // The cells are stored untrimmed, and each use trims them again.
    header_ = cells;
    headerLine_ = line;
    return true;
}

CopyListHeader CopyListReader::header() const {
    CopyListHeader h;
    h.line = headerLine_;
    for (const QString& cell : header_) {
        const QString name = cell.trimmed();
        // Components are the columns left after the three named ones, in list order.
        if (name != kDescription && name != kSalesPrice && name != kMemo)
            h.components.append(name);
    }
    return h;
}

bool CopyListReader::next(CopyChanges* row) {
    QStringList cells;
    int line = 0;
    while (reader_.next(&cells, &line)) {
        if (blank(cells))
            continue; // blank lines are no copies
        *row = copyFrom(header_, cells, line);
        return true;
    }
    // At a clean end the reader's error is empty, which is how callers tell the end of the list
    // from bad CSV.
    error_ = reader_.error();
    return false;
}

bool ParseCopyList(const QByteArray& data, QVector<CopyChanges>* rows, QString* error,
                   CopyListHeader* header) {
    rows->clear();
    // A copy is made because QBuffer needs a non-const byte array.
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    CopyListReader list(&buffer);
    if (!list.readHeader()) {
        *error = list.error();
        return false;
    }
    if (header)
        *header = list.header();
    CopyChanges row;
    while (list.next(&row))
        rows->append(row);
    // A CSV error after the header throws away every row gathered, while rows with their own
    // errors are kept.
    if (!list.error().isEmpty()) {
        rows->clear();
        *error = list.error();
        return false;
    }
    return true;
}

QString UnknownCopyColumn(const CopyListHeader& header, const QStringList& templateComponents,
                          const std::function<bool(const QString&)>& isStockCode) {
    for (const QString& column : header.components) {
        // Only the first unknown column is reported.
        if (templateComponents.contains(column) || isStockCode(column))
            continue;
        QString text = lineText(header.line) +
                       QStringLiteral("unknown column \"%1\": no stock record has that code. The "
                                      "columns are DESCRIPTION, SALES_PRICE, MEMO and stock codes "
                                      "of components")
                           .arg(column.left(40));
        if (!templateComponents.isEmpty())
            text += QStringLiteral(" (the template's are %1)")
                        .arg(templateComponents.join(QStringLiteral(", ")));
        return text;
    }
    return QString();
}

bool PrepareCopy(StockDataComponent& store, const BulkSettings& settings, const CopyChanges& row,
                 DuplicateRequest* request, QString* error) {
    // A row error already names its line, so it is passed on unchanged.
    if (!row.error.isEmpty()) {
        *error = row.error;
        return false;
    }
    const QString where = row.line > 0 ? lineText(row.line) : QString();
    ProductViewRequest viewRequest;
    viewRequest.code = settings.templateCode;
    viewRequest.maxSlots = settings.maxSlots;
    viewRequest.qtyDecimals = settings.qtyDecimals;
    viewRequest.unitDecimals = settings.unitDecimals;
    viewRequest.multiplier = 0; // the stored price; the multiplier is applied below
    const ProductView view = ReadProductView(store, viewRequest);
    if (!view.error.isEmpty()) {
        *error = where + view.error;
        return false;
    }
    // This message carries no line, since it concerns the template rather than the row.
    if (!view.found) {
        *error = QStringLiteral("Product %1 was not found").arg(settings.templateCode);
        return false;
    }

    QVector<DuplicateLine> lines;
    lines.reserve(view.lines.size());
    for (const BomLine& line : view.lines)
        lines.append({line.code, line.qty, line.cost, line.tag});
    for (const auto& [code, qtyText] : row.quantities) {
        const double qty = LeadingNumber(qtyText);
        bool onBom = false;
        // The scan runs backwards so removeAt leaves unvisited indices in place, and every line
        // with the code is changed. For example, quantity 0 for A on [A, B, A] removes index 2 and
        // then index 0, leaving [B].
        for (int i = static_cast<int>(lines.size()) - 1; i >= 0; --i) {
            if (lines[i].code != code)
                continue;
            onBom = true;
            if (qty == 0)
                lines.removeAt(i);
            else
                lines[i].qty = FormatNumber(qty, settings.qtyDecimals);
        }
        // A code not on the BOM with quantity 0 is simply ignored.
        if (onBom || qty == 0)
            continue;
        if (!store.FindStock(code)) {
            // Separates an absent code from a store that failed to answer.
            if (FoundNothing(store))
                *error =
                    where +
                    QStringLiteral("the component %1 is not in the company").arg(code.left(40));
            else
                *error = where + store.LastError();
            return false;
        }
        const QString price = store.GetStockField(QStringLiteral("LAST_PURCHASE_PRICE"));
        if (!store.LastError().isEmpty()) {
            *error = where + store.LastError();
            return false;
        }
        // An added component is costed at the store's last purchase price and tagged "Y".
        lines.append({code, FormatNumber(qty, settings.qtyDecimals),
                      FormatNumber(LeadingNumber(price), settings.unitDecimals),
                      QStringLiteral("Y")});
    }

    // The cost as the window shows it: the sum of the rounded line totals.
    BomTotal cost(settings.unitDecimals);
    for (const DuplicateLine& line : lines)
        cost.addLine(LeadingNumber(line.qty), LeadingNumber(line.cost));
    const QString costText = FormatNumber(cost.value(), settings.unitDecimals);
    QString salesPrice = view.salesPrice;
    double fromCost = 0;
    // The list's price wins. Otherwise a price worked out from the cost and the multiplier is used
    // when SalesPriceFromCost succeeds, and failing that the template's stored price is kept.
    if (row.hasSalesPrice)
        salesPrice = row.salesPrice;
    else if (SalesPriceFromCost(LeadingNumber(costText), settings.options.multiplier(),
                                settings.unitDecimals, &fromCost))
        salesPrice = FormatNumber(fromCost, settings.unitDecimals);

    QString newCode;
    // The code is only found here and is not reserved, so nothing is written to the store.
    if (!FindNextFreeCode(store, settings.templateCode, settings.options, &newCode, error)) {
        *error = where + *error;
        return false;
    }

    *request = DuplicateRequest();
    request->sourceCode = settings.templateCode;
    request->newCode = newCode;
    // Without a DESCRIPTION cell the template's trimmed description is used, and the template's
    // memo when there is no MEMO cell.
    request->description = row.hasDescription ? row.description : TrimSpaces(view.description);
    request->costPriceText = costText;
    request->salesPriceText = salesPrice;
    request->memo = row.hasMemo ? row.memo : view.memo;
    request->lines = lines;
    request->unitDecimals = settings.unitDecimals;
    request->maxSlots = settings.maxSlots;
    return true;
}

} // namespace replikat
