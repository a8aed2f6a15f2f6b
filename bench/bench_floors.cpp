/*
 * Reads a company database straight through sqlite3, opened read-only, as the floor the benchmarks
 * set beside the store. The constructor prepares four statements once: a product with its
 * component slots, a component's description and cost, a whole record, and a scan of every record
 * ordered by code. readProduct, readRecord and scanLists bind, step and then reset their
 * statement, so it is ready for the next call. The destructor finalizes all four statements and
 * closes the connection.
 */
#include "floors.h"

#include "stockdata/fieldcatalogue.h"
#include "stockdata/sqlite/companyschema.h"

#include <QFile>
#include <QHash>

#include <sqlite3.h>

#include <cstring>

namespace replikat::bench {
namespace {

// The SQL column of a catalogue field; the name must be in the catalogue, since the index from
// FindStockField goes straight to at().
QByteArray column(const QString& field) {
    return StockFields().at(FindStockField(field)).column;
}

QString text(sqlite3_stmt* st, int i) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                             sqlite3_column_bytes(st, i));
}

// Resets before binding so a statement left on a row can be bound again; SQLITE_TRANSIENT lets
// sqlite copy the code, which is often a temporary from toUtf8().
void bind(sqlite3_stmt* st, const QByteArray& code) {
    sqlite3_reset(st);
    sqlite3_bind_text(st, 1, code.constData(), static_cast<int>(code.size()), SQLITE_TRANSIENT);
}

} // namespace

BareCompany::BareCompany(const QString& dir) {
    const QByteArray path = QFile::encodeName(store::DatabasePath(dir));
    // Without the per-connection mutex, as the store opens its companies.
    if (sqlite3_open_v2(path.constData(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        return;
    // Columns 0 to 2 are description, sales price and memo; slot n's code and quantity follow from
    // column 1 + 2n, so slot 1 is at 3 and 4 and slot 50 at 101 and 102.
    QByteArray sql = "SELECT " + column(QStringLiteral("DESCRIPTION")) + ", " +
                     column(QStringLiteral("SALES_PRICE")) + ", " + column(QStringLiteral("MEMO"));
    for (int n = 1; n <= kComponentSlots; ++n)
        sql += ", " + column(ComponentCodeFieldName(n)) + ", " + column(ComponentQtyFieldName(n));
    sql += " FROM stock WHERE stock_code = ?1";
    sqlite3_prepare_v2(db_, sql.constData(), -1, &product_, nullptr);
    const QByteArray part = "SELECT " + column(QStringLiteral("DESCRIPTION")) + ", " +
                            column(QStringLiteral("LAST_PURCHASE_PRICE")) +
                            " FROM stock WHERE stock_code = ?1";
    sqlite3_prepare_v2(db_, part.constData(), -1, &part_, nullptr);
    // Every catalogue field in catalogue order, so readRecord gives one value per field.
    QByteArray all = "SELECT ";
    for (int f = 0; f < StockFields().size(); ++f)
        all += (f ? ", " : "") + StockFields().at(f).column;
    all += " FROM stock WHERE stock_code = ?1";
    sqlite3_prepare_v2(db_, all.constData(), -1, &record_, nullptr);
    // Ordered by code: a template's code is a prefix of its copies' codes and sorts before them,
    // so scanLists always meets a template before its copies.
    const QByteArray scan = "SELECT stock_code, " + column(QStringLiteral("DESCRIPTION")) + ", " +
                            column(QStringLiteral("LAST_PURCHASE_PRICE")) +
                            " FROM stock ORDER BY stock_code";
    sqlite3_prepare_v2(db_, scan.constData(), -1, &scan_, nullptr);
}

BareCompany::~BareCompany() {
    sqlite3_finalize(product_);
    sqlite3_finalize(part_);
    sqlite3_finalize(record_);
    sqlite3_finalize(scan_);
    sqlite3_close(db_);
}

// Returns an empty product with found false when the code is absent; slots are capped at
// kComponentSlots and empty slots are skipped.
BareCompany::Product BareCompany::readProduct(const QString& code, int slots) {
    Product p;
    bind(product_, code.toUtf8());
    if (sqlite3_step(product_) != SQLITE_ROW) {
        sqlite3_reset(product_);
        return p;
    }
    p.found = true;
    p.description = text(product_, 0);
    p.salesPrice = sqlite3_column_double(product_, 1);
    p.memo = text(product_, 2);
    for (int n = 0; n < slots && n < kComponentSlots; ++n) {
        // Slot index n counts from 0 here, so n = 0 reads columns 3 and 4.
        const int at = 3 + 2 * n;
        if (sqlite3_column_bytes(product_, at) == 0)
            continue;
        Line line;
        const QByteArray part(reinterpret_cast<const char*>(sqlite3_column_text(product_, at)),
                              sqlite3_column_bytes(product_, at));
        line.code = QString::fromUtf8(part);
        line.qty = sqlite3_column_double(product_, at + 1);
        bind(part_, part);
        if (sqlite3_step(part_) == SQLITE_ROW) {
            line.description = text(part_, 0);
            line.cost = sqlite3_column_double(part_, 1);
        }
        sqlite3_reset(part_);
        // A component that is not found keeps cost 0 and adds nothing; qty 2 at cost 1.25 adds 2.5
        // to the cost price.
        line.total = line.qty * line.cost;
        p.costPrice += line.total;
        p.lines.append(line);
    }
    sqlite3_reset(product_);
    return p;
}

// Clears values first; returns 0 when the code is absent, else the column count with one text per
// column.
int BareCompany::readRecord(const QString& code, QVector<QString>* values) {
    values->clear();
    bind(record_, code.toUtf8());
    if (sqlite3_step(record_) != SQLITE_ROW) {
        sqlite3_reset(record_);
        return 0;
    }
    const int n = sqlite3_column_count(record_);
    values->reserve(n);
    for (int i = 0; i < n; ++i)
        values->append(text(record_, i));
    sqlite3_reset(record_);
    return n;
}

bool BareCompany::scanLists(const QByteArray& templatePrefix, const QByteArray& componentPrefix,
                            char delimiter, Lists* lists) {
    *lists = Lists();
    const auto startsWith = [](const char* code, int size, const QByteArray& prefix) {
        return size >= prefix.size() && std::memcmp(code, prefix.constData(), prefix.size()) == 0;
    };
    // A copy's template is nearly always the template just listed; the rest are looked up.
    QByteArray newest;
    // Built lazily: indexed counts the templates already hashed, and only the ones listed since
    // the last lookup are added.
    QHash<QByteArray, int> index;
    int indexed = 0;
    int rc;
    while ((rc = sqlite3_step(scan_)) == SQLITE_ROW) {
        ++lists->records;
        const char* code = reinterpret_cast<const char*>(sqlite3_column_text(scan_, 0));
        const int size = sqlite3_column_bytes(scan_, 0);
        if (startsWith(code, size, componentPrefix))
            lists->components.append(
                {QString::fromUtf8(code, size), text(scan_, 1), sqlite3_column_double(scan_, 2)});
        if (!startsWith(code, size, templatePrefix))
            continue;
        // Looks back for the last delimiter; a copy needs it after the first byte and followed by
        // digits only: "PROD1-007" with '-' gives template "PROD1" and number 7, while "PROD1-" is
        // listed as a template.
        int at = size - 1;
        while (at >= 0 && code[at] != delimiter)
            --at;
        bool copy = at >= 1 && at < size - 1;
        double number = 0;
        for (int i = at + 1; copy && i < size; ++i) {
            copy = code[i] >= '0' && code[i] <= '9';
            number = number * 10 + (code[i] - '0');
        }
        if (!copy) {
            lists->templates.append({QString::fromUtf8(code, size), text(scan_, 1), 0});
            newest = QByteArray(code, size);
            continue;
        }
        // Not copied: it points into the current row and is used only before the next step.
        const QByteArray part = QByteArray::fromRawData(code, at);
        int found = -1;
        if (part == newest) {
            found = static_cast<int>(lists->templates.size()) - 1;
        } else {
            for (; indexed < lists->templates.size(); ++indexed)
                index.insert(lists->templates.at(indexed).code.toUtf8(), indexed);
            found = index.value(part, -1);
        }
        // A copy whose template is not listed is ignored; lastCopy keeps the highest number seen.
        if (found >= 0 && number > lists->templates[found].lastCopy)
            lists->templates[found].lastCopy = number;
    }
    // Reset so the next call scans from the first row; true only when the scan reached its end,
    // false when a step failed.
    sqlite3_reset(scan_);
    return rc == SQLITE_DONE;
}

} // namespace replikat::bench
