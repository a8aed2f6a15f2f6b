#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QUtf8StringView>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

namespace replikat {

// One copy made from a template, as the company's log of copies keeps it.
struct CopyLogEntry {
    QDateTime when; // UTC, to the second
    QString user;   // the user logged in when the copy was made
    QString templateCode;
    QString newCode;
    double cost = 0;       // the BOM total written as the cost prices
    double salesPrice = 0; // as written
    int bomLines = 0;      // component slots written

    bool operator==(const CopyLogEntry& o) const {
        return when == o.when && user == o.user && templateCode == o.templateCode &&
               newCode == o.newCode && cost == o.cost && salesPrice == o.salesPrice &&
               bomLines == o.bomLines;
    }
};

// One recost of a product as the company's log of recosts keeps it: the cost prices and the
// sales price before and after.
struct RecostLogEntry {
    QDateTime when; // UTC, to the second
    QString user;   // the user logged in when the costs were written
    QString code;
    double oldAverageCost = 0;       // AVERAGE_COST_PRICE before
    double oldLastPurchasePrice = 0; // LAST_PURCHASE_PRICE before
    double newCost = 0;              // the BOM total written to both
    double oldSalesPrice = 0;
    double newSalesPrice = 0; // as stored after (the old one when no multiplier applied)

    bool operator==(const RecostLogEntry& o) const {
        return when == o.when && user == o.user && code == o.code &&
               oldAverageCost == o.oldAverageCost &&
               oldLastPurchasePrice == o.oldLastPurchasePrice && newCost == o.newCost &&
               oldSalesPrice == o.oldSalesPrice && newSalesPrice == o.newSalesPrice;
    }
};

// One filled component slot of a record: its code (UTF-8, as stored, untrimmed and not
// empty) and quantity.
struct BomLineView {
    int slot = 0; // 1..50
    QUtf8StringView code;
    double quantity = 0;
};

// One record as ReadBomRecords hands it over: the texts are UTF-8 views, valid only during
// BomRecordReader::take. Numbers are what their general number texts read back as, so they
// equal the leading-number reading of GetStockField's text.
struct BomRecordRow {
    QUtf8StringView code;
    QUtf8StringView description;
    double lastPurchasePrice = 0;
    double averageCostPrice = 0;
    double salesPrice = 0;
    // The slots up to the number asked for whose code is not empty, in slot order.
    int lineCount = 0;
    const BomLineView* lines = nullptr;
    // Only to a reader that takes packed lines, from a store that keeps a compact copy of
    // each record's BOM: that copy instead of `lines`, for UnpackBomRecordLines.
    bool packed = false;
    QByteArrayView packedLines;
    int packedSlots = 0; // the number of slots asked for
};

class BomRecordReader {
public:
    virtual ~BomRecordReader() = default;
    virtual void take(const BomRecordRow& row) = 0;
    // Whether rows may come packed: for a reader that hands them on before reading their lines,
    // so that unpacking them is done where they are read.
    virtual bool takesPackedLines() const { return false; }
};

// The lines of a packed row into `lines` (cleared first), viewing its text. False, with
// `*error` for people, when the text is not a compact BOM copy: the company is damaged.
bool UnpackBomRecordLines(const BomRecordRow& row, std::vector<BomLineView>* lines, QString* error);

// What kind of failure LastError() describes, for callers that decide on it; the text is for
// people and may change.
enum class StoreErrorKind {
    None,             // the last operation succeeded
    UserInUse,        // the user is logged in elsewhere ("(23)")
    WrongCredentials, // unknown user name or wrong password
    NotFound,         // no such record, company or database
    Damaged,          // the company's data cannot be read as it should
    ConnectionLost,   // the server could not be reached, stopped answering or went away
    Refused,          // a write or an argument the store will not take (its text says why)
    Other,            // anything else: a failure of the machine, the disk or the library
};

// What the list pass needs of one record, decided from its code.
enum class ListDetail { Code, Description, DescriptionAndPrice };

// One record of the list pass as ReadStockList hands it over. The texts are views, valid only
// during StockListReader::take, so that a reader makes strings only of what it keeps.
struct StockListRow {
    QStringView code;        // STOCK_CODE
    QStringView description; // DESCRIPTION; empty when only the code was wanted
    // LAST_PURCHASE_PRICE as a number, when it was wanted: formatting it gives the same text
    // as formatting the field's text read with the leading-number rule.
    double lastPurchasePrice = 0;
    ListDetail detail = ListDetail::Code;
    // False only for the last row of a call that ended on a failed read of its fields.
    bool complete = true;
};

// What reads the list pass: asked once per record what it needs of it (before the record's
// description and price are read), then given the record.
class StockListReader {
public:
    virtual ~StockListReader() = default;
    virtual ListDetail detail(QStringView code) = 0;
    virtual void take(const StockListRow& row) = 0;
};

// Every read and write of company data goes through this interface. Values travel as text;
// numbers in the general number format ("12.5", "0"). Results are Booleans with the reason in
// LastError().
//
// Error contract: every operation clears LastError() on entry and a failing operation leaves
// it non-empty. So a NextStock() that answers False with an empty LastError() is the end of
// the scan, and one with a LastError() is a failure; a GetStockField() that could not be
// answered returns "" and leaves LastError() set.
//
// Call orders the windows use: Connect once per session; list pass StockCount,
// StartStockScan, then NextStock with GetStockField until False; product view FindStock on
// the product, on each component, then on the product again; duplication FindStock, reads,
// AddStock, writes. Outside a group of writes each AddStock and PutStockField is durable when
// it returns; inside one (BeginWrites ... CommitWrites) they are kept all together or not at all.
class StockDataComponent {
public:
    virtual ~StockDataComponent() = default;

    virtual QString LastError() const = 0;
    // The kind of the failure LastError() describes: None when it is empty.
    virtual StoreErrorKind LastErrorKind() const = 0;
    // Number of stock records as a whole-number text ("0" when there is no session).
    virtual QString StockCount() = 0;
    virtual bool Connect(const QString& dataPath, const QString& userName,
                         const QString& password) = 0;
    virtual bool Disconnect() = 0;
    // Records come in ascending stock-code order, a template before its numbered copies.
    virtual bool StartStockScan(const QString& fromCode, const QString& toCode) = 0;
    virtual bool NextStock() = 0;
    virtual bool FindStock(const QString& code) = 0;
    virtual QString GetStockField(const QString& name) = 0;
    // Creates the record (never overwrites) and makes it current for the writes that follow.
    // Inside a group of writes a store may send the record with the group's other writes, so
    // a code taken meanwhile is refused at AddStock or at the latest by CommitWrites (kind
    // Refused, "Stock code ... already exists"); either way the group keeps nothing and the
    // caller abandons it.
    virtual bool AddStock(const QString& code, const QString& description) = 0;
    virtual bool PutStockField(const QString& name, const QString& value) = 0;
    virtual QString GetSetupField(const QString& name) = 0;

    // The list pass in batches: reads on in the running scan (after StartStockScan) and
    // hands up to `max` records to `reader`, each with what it asked for. True when `max`
    // records were taken; False when the scan has ended, at its end (LastError empty) or on a
    // failure (LastError set, and the record whose fields could not be read taken with
    // complete = false). An exception from the reader ends the call; what it took stays taken.
    // The default makes the per-record calls (NextStock; GetStockField of STOCK_CODE,
    // DESCRIPTION and, when asked for, LAST_PURCHASE_PRICE); a store overrides it to skip
    // their field lookups and text conversions.
    virtual bool ReadStockList(StockListReader& reader, int max);

    // Groups the writes that follow into one unit. CommitWrites answering True keeps all of
    // them, durably; CommitWrites answering False, AbandonWrites, Disconnect or destruction
    // with a group open keep none, and no record they added or changed is current afterwards.
    // Groups do not nest: BeginWrites with a group open answers False. AbandonWrites leaves
    // LastError as it was, so the reason for abandoning stays readable.
    virtual bool BeginWrites() = 0;
    virtual bool CommitWrites() = 0;
    virtual void AbandonWrites() = 0;

    // The log of copies. AddCopyLog appends one row, stamped by the store with the time and
    // the logged-in user (entry.when and entry.user are not taken); inside a group of writes
    // it is kept or dropped with the group. Rows are never changed or removed.
    virtual bool AddCopyLog(const CopyLogEntry& entry) = 0;
    // The rows in the order they were written, from `since` on (all when `since` is null).
    virtual bool ReadCopyLog(const QDateTime& since, QVector<CopyLogEntry>* entries) = 0;

    // ---- Added for the recost of assemblies; each has a default, so a store works before
    // ---- it overrides them.

    // Every stock record in stock-code order, each with its prices and component slots 1 to
    // `slots` (at most 50), handed to `reader`; inside a group of writes the group's own
    // changes are seen. True when all were read; False with LastError on a failure (what was
    // taken stays taken). Ends any running stock scan and leaves no record current. The
    // default runs a scan with the per-field reads; a store overrides it with one read of
    // the columns needed.
    virtual bool ReadBomRecords(BomRecordReader& reader, int slots);

    // Appends one row to the company's log of recosts, stamped by the store with the time and
    // the logged-in user like AddCopyLog; kept or dropped with the group it is written in.
    // Rows are never changed or removed. The default keeps no such log and answers False.
    virtual bool AddRecostLog(const RecostLogEntry& entry);
};

// A group of writes that is abandoned unless commit() succeeds, however the scope is left.
class WriteGroup {
public:
    explicit WriteGroup(StockDataComponent& store) : store_(store) {}
    ~WriteGroup() {
        if (open_)
            store_.AbandonWrites();
    }
    WriteGroup(const WriteGroup&) = delete;
    WriteGroup& operator=(const WriteGroup&) = delete;

    bool begin() { return open_ = store_.BeginWrites(); }
    bool commit() {
        if (!open_)
            return false;
        open_ = false;
        return store_.CommitWrites();
    }
    bool isOpen() const { return open_; }

private:
    StockDataComponent& store_;
    bool open_ = false;
};

using StockDataFactory = std::function<std::unique_ptr<StockDataComponent>()>;

} // namespace replikat
