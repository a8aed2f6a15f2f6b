/*
 * Keeps a session's stock scan and current record, and does the steps every store shares; the
 * store supplies batch reads and full loads as callbacks or a ListBatch. startScan sets the range.
 * Each refill calls beginBatch for the key to go on from, the store appends up to a batch of
 * ScanRow, and endBatch records the last code and whether the scan has run out. next() makes one
 * row a partial current record, fieldValue loads the full record only for a field outside the
 * scan's three, and readList hands rows straight to a reader without making any of them current.
 */
#include "storecursor.h"

#include "stockdata/fieldcatalogue.h"

#include "core/numbertext.h"

#include <cmath>
#include <utility>

namespace replikat::store {

StockRecord EmptyRecord(const QString& code) {
    StockRecord r;
    r.valid = true;
    r.full = true;
    r.code = code;
    const auto n = static_cast<size_t>(StockFields().size());
    r.texts.resize(n);
    r.numbers.assign(n, 0.0);
    // The code is kept both in code and in the stock-code text, so fieldValue and the texts vector
    // agree.
    r.texts[kStockCodeField] = code;
    return r;
}

StockRecord FullRecord(const QString& code, const std::function<QString(int column)>& text,
                       const std::function<double(int column)>& number) {
    StockRecord r = EmptyRecord(code);
    const auto& fields = StockFields();
    // The stock code is not read from the row here; it comes from `code` through EmptyRecord. Each
    // other field is read by its kind, so a text field's number stays 0 and a number field's text
    // stays empty.
    for (int i = 1; i < fields.size(); ++i) {
        if (fields[i].kind == FieldKind::Text)
            r.texts[static_cast<size_t>(i)] = text(i);
        else
            r.numbers[static_cast<size_t>(i)] = number(i);
    }
    // The scan fields are mirrored from the vectors, so a full record answers them as a partial
    // one would.
    r.description = r.texts[kDescriptionField];
    r.lastPurchasePrice = r.numbers[static_cast<size_t>(LastPurchasePriceField())];
    return r;
}

void StockCursor::startScan(const QString& fromCode, const QString& toCode) {
    // Resetting drops the rows and flags of any earlier scan. No batch is read until next() or
    // readList() asks for one.
    scan_ = StockScan();
    scan_.active = true;
    scan_.from = fromCode;
    scan_.to = toCode;
}

bool StockCursor::next(const std::function<bool()>& fetchBatch, QString* error) {
    if (!scan_.active) {
        *error = QStringLiteral("No stock scan has been started");
        return false;
    }
    // When the rows are used up, a refill runs unless endBatch saw a short batch, in which case
    // the scan ends without another query. With batches of 100 and a last batch of 37, the 37 rows
    // are handed out and the 38th call ends the scan.
    if (scan_.pos >= scan_.rows.size()) {
        if (scan_.exhausted || !fetchBatch()) {
            scan_.active = false;
            current_ = StockRecord();
            return false;
        }
    }
    // The strings are moved out because pos has already passed this row. The record stays partial,
    // with full false.
    ScanRow& row = scan_.rows[scan_.pos++];
    current_ = StockRecord();
    current_.valid = true;
    current_.code = std::move(row.code);
    current_.description = std::move(row.description);
    current_.lastPurchasePrice = row.lastPurchasePrice;
    return true;
}

double ListPrice(double stored) {
    constexpr double kLargestWritten = 1.79769313486231e308;
    if (!std::isfinite(stored))
        return 0;
    // Beyond the largest value the 15-digit text can show, the size is clamped and the sign kept.
    if (std::fabs(stored) > kLargestWritten)
        return std::copysign(kLargestWritten, stored);
    return stored;
}

void HandOver(StockListReader& reader, const ScanRow& stored) {
    StockListRow row;
    row.code = stored.code;
    row.detail = reader.detail(row.code);
    // A Code reader gets no description, and only a DescriptionAndPrice reader gets the price.
    if (row.detail != ListDetail::Code)
        row.description = stored.description;
    if (row.detail == ListDetail::DescriptionAndPrice)
        row.lastPurchasePrice = ListPrice(stored.lastPurchasePrice);
    reader.take(row);
}

bool StockCursor::readList(StockListReader& reader, int max, ListBatch& batches, QString* error) {
    // A list pass leaves no record current, whatever it returns.
    current_ = StockRecord();
    if (!scan_.active) {
        *error = QStringLiteral("No stock scan has been started");
        return false;
    }
    int taken = 0;
    // Rows a next() call fetched and did not hand out go first, so nothing is skipped when a scan
    // moves from next() to a list pass.
    while (taken < max && scan_.pos < scan_.rows.size()) {
        HandOver(reader, scan_.rows[scan_.pos++]);
        ++taken;
    }
    // A reader that throws ends the scan.
    struct EndUnlessFinished {
        StockScan& scan;
        bool finished = false;
        ~EndUnlessFinished() {
            if (!finished)
                scan.active = false;
        }
    } guard{scan_};
    while (taken < max) {
        // A store holding a paused batch carries on in it. Otherwise a new batch starts after
        // lastCode, or at `from` for the first batch.
        if (!batches.holding()) {
            if (scan_.exhausted || !batches.fetch(beginBatch()))
                return false;
        }
        int rows = 0;
        while (taken < max && batches.next()) {
            ++rows;
            StockListRow row;
            row.code = batches.code();
            row.detail = reader.detail(row.code);
            if (row.detail != ListDetail::Code)
                row.description = batches.description();
            if (row.detail == ListDetail::DescriptionAndPrice)
                row.lastPurchasePrice = ListPrice(batches.lastPurchasePrice());
            reader.take(row);
            ++taken;
        }
        // code() still gives the last row after next() answered false, so lastCode becomes the
        // last code handed out and the next fetch starts after it.
        if (rows > 0)
            scan_.lastCode = batches.code().toString();
        // Stopped at max with the batch still open. Pausing lets a holding store resume it on the
        // next call, and the scan stays active.
        if (taken == max) {
            batches.pause();
            break;
        }
        if (batches.failed())
            return false;
        // A short batch marks the end. If rows were taken from it, the loop comes round once more,
        // returns false at the exhausted check, and the guard ends the scan.
        if (batches.last())
            scan_.exhausted = true;
        if (rows == 0 && scan_.exhausted)
            return false;
    }
    guard.finished = true;
    return true;
}

StockCursor::BatchStart StockCursor::beginBatch() {
    BatchStart start;
    // The first batch starts at `from` inclusive and every later one after lastCode. An empty `to`
    // means no upper bound.
    start.first = !scan_.started;
    start.bounded = !scan_.to.isEmpty();
    start.key = scan_.started ? scan_.lastCode : scan_.from;
    scan_.started = true;
    // The rows are cleared here, so leftovers must be used before the next batch is begun.
    scan_.rows.clear();
    scan_.pos = 0;
    return start;
}

bool StockCursor::endBatch(size_t batchSize) {
    // Fewer rows than asked for means none follow. An empty batch gives false, so next() ends the
    // scan.
    if (scan_.rows.size() < batchSize)
        scan_.exhausted = true;
    if (scan_.rows.empty())
        return false;
    scan_.lastCode = scan_.rows.back().code;
    return true;
}

bool StockCursor::requireCurrent(QString* error) const {
    if (current_.valid)
        return true;
    *error = QStringLiteral("No stock record is current");
    return false;
}

bool StockCursor::fieldValue(int field, const std::function<bool(const QString& code)>& load,
                             QString* value) {
    if (field == kStockCodeField) {
        *value = current_.code;
        return true;
    }
    // A partial record answers only the scan's fields; any other field needs the full record.
    if (!current_.full) {
        if (field == kDescriptionField) {
            *value = current_.description;
            return true;
        }
        if (field == LastPurchasePriceField()) {
            *value = GeneralNumber(current_.lastPurchasePrice);
            return true;
        }
        // Copied: loading replaces the current record the code lives in.
        const QString code = current_.code;
        if (!load(code))
            return false;
    }
    const StockField& f = StockFields().at(field);
    *value = f.kind == FieldKind::Text
                 ? current_.texts[static_cast<size_t>(field)]
                 : GeneralNumber(current_.numbers[static_cast<size_t>(field)]);
    return true;
}

void StockCursor::makeAdded(const QString& code, const QString& description) {
    current_ = EmptyRecord(code);
    current_.texts[kDescriptionField] = description;
}

void StockCursor::storeField(int field, const QString& value, double number) {
    // A partial record keeps only the two fields a scan carries. A later read of any other field
    // loads the record anew through fieldValue.
    if (!current_.full) {
        if (field == kDescriptionField)
            current_.description = value;
        else if (field == LastPurchasePriceField())
            current_.lastPurchasePrice = number;
        return;
    }
    if (StockFields().at(field).kind == FieldKind::Text)
        current_.texts[static_cast<size_t>(field)] = value;
    else
        current_.numbers[static_cast<size_t>(field)] = number;
    // The mirrors are derived again after every write, so the scan-field copies match the vectors.
    current_.description = current_.texts[kDescriptionField];
    current_.lastPurchasePrice = current_.numbers[static_cast<size_t>(LastPurchasePriceField())];
}

QString SetupField(const CompanyMeta& meta, const QString& name, bool withReadOnly,
                   QString* error) {
    // Names match without regard to case. READ_ONLY answers "1" or "0", and only when withReadOnly
    // is set.
    const QString key = name.toUpper();
    if (key == QLatin1String("STOCK_QTYDP"))
        return meta.qtyDp;
    if (key == QLatin1String("STOCK_UNITDP"))
        return meta.unitDp;
    if (key == QLatin1String("COMPANY_NAME"))
        return meta.name;
    if (key == QLatin1String("DATA_VERSION"))
        return meta.dataVersion;
    if (withReadOnly && key == QLatin1String("READ_ONLY"))
        return meta.readOnly ? QStringLiteral("1") : QStringLiteral("0");
    *error = QStringLiteral("Unknown setup field %1").arg(ShownInMessage(name));
    return QString();
}

} // namespace replikat::store
