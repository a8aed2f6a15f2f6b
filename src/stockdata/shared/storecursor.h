#pragma once

#include "companymeta.h"
#include "stockdata/stockdatacomponent.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <vector>

namespace replikat::store {

// The stock record a session holds as current: after a scan step only what the scan reads
// (code, description, last purchase price); after a look-up or an addition every field.
struct StockRecord {
    bool valid = false;
    bool full = false; // texts/numbers loaded; otherwise only what a scan carries
    QString code;
    QString description;
    double lastPurchasePrice = 0;
    std::vector<QString> texts;
    std::vector<double> numbers;
};

struct ScanRow {
    QString code;
    QString description;
    double lastPurchasePrice = 0;
};

// The position of a scan: rows are fetched in short batches, each going on after the last
// code of the one before, so no read is kept open between steps.
struct StockScan {
    bool active = false;
    bool exhausted = false;
    bool started = false;
    QString from;
    QString to;
    QString lastCode;
    std::vector<ScanRow> rows;
    size_t pos = 0;
};

// A record with every field, filled from one row of a full-record select. `text` and `number`
// read a column of that row by catalogue index.
StockRecord FullRecord(const QString& code, const std::function<QString(int column)>& text,
                       const std::function<double(int column)>& number);

// The scan state and the current record of a session, and what a store does with them the
// same way whatever keeps the records. Fetching a batch and loading a record stay with the
// store, handed in where needed.
class StockCursor {
public:
    StockScan& scan() { return scan_; }
    StockRecord& current() { return current_; }

    void reset() {
        scan_ = StockScan();
        current_ = StockRecord();
    }
    void clearCurrent() { current_ = StockRecord(); }

    void startScan(const QString& fromCode, const QString& toCode);

    // The next row of the scan made the current record; `fetchBatch` (see beginBatch and
    // endBatch) refills the rows when they are used up. False at the end of the scan or
    // when a batch could not be read (the store's error stands then), and no record is
    // current.
    bool next(const std::function<bool()>& fetchBatch, QString* error);

    // What the store's batch query needs: the code to go on from, whether it is the first
    // batch (from that code inclusive) or a later one (after it), and whether `to` bounds it.
    struct BatchStart {
        QString key;
        bool first = false;
        bool bounded = false;
    };
    BatchStart beginBatch();
    // After the store appended the rows it read (at most `batchSize`): true when there are any.
    bool endBatch(size_t batchSize);

    class ListBatch;
    // The list pass, the same for every store: rows a NextStock fetched and did not hand out
    // first, then the store's batches read row by row, up to `max` rows handed to `reader`.
    // True when `max` were taken; false at the end of the scan, or when a batch could not be
    // read (the store's error stands). An exception from the reader ends the scan.
    bool readList(StockListReader& reader, int max, ListBatch& batches, QString* error);

    bool requireCurrent(QString* error) const;

    // The value of a known field of the current record. A record a scan left current is
    // loaded in full first through `load`; false when that fails (its error stands).
    bool fieldValue(int field, const std::function<bool(const QString& code)>& load,
                    QString* value);

    // A record just added: every field empty or zero but the code and description.
    void makeAdded(const QString& code, const QString& description);
    // A field written to the stored record kept in the current one as well.
    void storeField(int field, const QString& value, double number);

private:
    StockScan scan_;
    StockRecord current_;
};

// A batch of the scan as a store reads it for the list pass: its own result, row by row, the
// texts as views into buffers it reuses, so that only what a reader keeps becomes a string.
class StockCursor::ListBatch {
public:
    virtual ~ListBatch() = default;
    // Reads the batch that starts at `start`; false on a failure (the store's error set).
    virtual bool fetch(const BatchStart& start) = 0;
    // The batch's next row: false at its end, or on a failure (failed(), the store's error set).
    virtual bool next() = 0;
    virtual bool failed() const = 0;
    // The current row. code() stays the last row's when next() has answered false.
    virtual QStringView code() = 0;
    virtual QStringView description() = 0;
    virtual double lastPurchasePrice() = 0;
    // The batch held fewer rows than asked for: the scan has none after them.
    virtual bool last() const = 0;
    // The pass stopped with the batch open. A store that keeps its rest for the next call
    // says so from then on through holding(); otherwise the next batch starts after the last
    // code handed out.
    virtual void pause() = 0;
    virtual bool holding() const = 0;
};

// The stored price as the list pass hands it over: the value its general number text reads
// back as, to the 15 digits any formatting uses. That text is "0" for what is not finite and
// rounds down at the very top of the range (GeneralNumber), and so must this.
double ListPrice(double stored);

// One row of a scan batch handed to a list reader with what it asks for.
void HandOver(StockListReader& reader, const ScanRow& stored);

// An empty record of every field but its code.
StockRecord EmptyRecord(const QString& code);

// A company setting answered from the company's meta data; "" with *error naming the field
// when there is no such setting. READ_ONLY is answered only by stores that can be read-only.
QString SetupField(const CompanyMeta& meta, const QString& name, bool withReadOnly, QString* error);

} // namespace replikat::store
