// Save of a duplicate with 50 components and five full discount tables, made durable once at
// its end, against the floor of the same INSERT and UPDATEs in one bare durable sqlite3
// transaction on the same file.
#include "bench.h"

#include "core/numbertext.h"
#include "duplication/createproduct.h"
#include "samplecompanies/samplecompanies.h"
#include "stockdata/companybuilder.h"
#include "stockdata/companystore.h"
#include "stockdata/fieldcatalogue.h"

#include <QDir>

#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <vector>

namespace replikat::bench {
namespace {

// Timed pairs of save and floor handed to PairedMediansMs; Alternate() runs at least kMinRounds
// (7) pairs after one warm run of each, so 9 is the count used here.
constexpr int kRuns = 9;
// Component lines in the request; one more "New Entry" line with zero quantity and cost is
// appended after them.
constexpr int kComponents = 50;

// Writes one field of the found record and prints the store's error on failure; the callers stop
// the figure at the first false.
bool put(StockDataComponent& store, const QString& name, const QString& value) {
    if (store.PutStockField(name, value))
        return true;
    std::fprintf(stderr, "PutStockField %s: %s\n", qPrintable(name), qPrintable(store.LastError()));
    return false;
}

// Passes every call on and notes the writes, so the floor repeats exactly what a save writes.
class WriteRecorder : public StockDataComponent {
public:
    // Holds a reference, so the wrapped store must outlive the recorder; every call is forwarded
    // unchanged to it.
    explicit WriteRecorder(StockDataComponent& store) : t_(store) {}
    // Code and description of the latest AddStock call; the floor inserts its rows with this
    // description.
    QString added;
    QString addedDescription;
    // Each PutStockField name and value in call order, noted before forwarding, so a write the
    // store refuses is still listed.
    std::vector<std::pair<QString, QString>> writes;

    QString LastError() const override { return t_.LastError(); }
    StoreErrorKind LastErrorKind() const override { return t_.LastErrorKind(); }
    QString StockCount() override { return t_.StockCount(); }
    bool Connect(const QString& p, const QString& u, const QString& w) override {
        return t_.Connect(p, u, w);
    }
    bool Disconnect() override { return t_.Disconnect(); }
    bool StartStockScan(const QString& f, const QString& to) override {
        return t_.StartStockScan(f, to);
    }
    bool NextStock() override { return t_.NextStock(); }
    bool FindStock(const QString& code) override { return t_.FindStock(code); }
    QString GetStockField(const QString& name) override { return t_.GetStockField(name); }
    bool AddStock(const QString& code, const QString& description) override {
        added = code;
        addedDescription = description;
        return t_.AddStock(code, description);
    }
    bool PutStockField(const QString& name, const QString& value) override {
        writes.emplace_back(name, value);
        return t_.PutStockField(name, value);
    }
    QString GetSetupField(const QString& name) override { return t_.GetSetupField(name); }
    bool BeginWrites() override { return t_.BeginWrites(); }
    bool CommitWrites() override { return t_.CommitWrites(); }
    void AbandonWrites() override { t_.AbandonWrites(); }
    bool AddCopyLog(const CopyLogEntry& e) override { return t_.AddCopyLog(e); }
    bool ReadCopyLog(const QDateTime& since, QVector<CopyLogEntry>* e) override {
        return t_.ReadCopyLog(since, e);
    }

private:
    StockDataComponent& t_;
};

// Runs one statement with no row callback; on failure prints the SQL and sqlite's message and
// returns false.
bool exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db));
    return false;
}

void duplicateSave() {
    // A company of its own in the scratch folder rather than the shared cache, because each save
    // adds a record to it.
    const QString dir = WorkDir() + QStringLiteral("/duplication-10000");
    QString error;
    if (!GenerateCompany(dir, 10000, 7, &error)) {
        std::fprintf(stderr, "GenerateCompany: %s\n", qPrintable(error));
        return;
    }
    auto store = CreateCompanyStore();
    if (!store->Connect(dir, QStringLiteral("MANAGER"), QString())) {
        std::fprintf(stderr, "Connect: %s\n", qPrintable(store->LastError()));
        return;
    }

    // The source: five full discount tables and 50 components.
    const QString source = QStringLiteral("BENCHSRC");
    // The source record must exist before WriteDuplicate copies it; its discount tables are filled
    // next.
    if (!store->AddStock(source, QStringLiteral("Bench source")))
        return;
    // Five tables (letters A to E) of ten levels with a quantity and a rate each, 100 writes; for
    // t = 2, k = 3 the fields are DISC_CLEVEL_3_QTY = 30 and DISC_CLEVEL_3_RATE = 3.
    for (int t = 0; t < 5; ++t) {
        for (int k = 1; k <= 10; ++k) {
            const QString base = QStringLiteral("DISC_%1LEVEL_%2_").arg(QChar(u'A' + t)).arg(k);
            if (!put(*store, base + QStringLiteral("QTY"), QString::number(k * 10)) ||
                !put(*store, base + QStringLiteral("RATE"), QString::number(k)))
                return;
        }
    }
    DuplicateRequest request;
    request.sourceCode = source;
    request.description = QStringLiteral("Bench copy");
    request.salesPriceText = QStringLiteral("120.00");
    request.memo = QStringLiteral("Bench notes\n");
    request.unitDecimals = 2;
    request.maxSlots = 50;
    double total = 0;
    for (int i = 0; i < kComponents; ++i) {
        // Seven digits, zero-padded: i = 42 gives PART0000042, a component of the generated
        // company.
        const QString code = QStringLiteral("PART%1").arg(i, 7, 10, QLatin1Char('0'));
        request.lines.append(DuplicateLine{code, QStringLiteral("2.00"), QStringLiteral("1.25"),
                                           QStringLiteral("Y")});
        // Rounded after every addition so the total stays on two decimals; 50 lines of 2 × 1.25
        // bring it to 125.
        total = RoundToDecimals(total + 2 * 1.25, 2);
    }
    request.lines.append(DuplicateLine{QStringLiteral("New Entry"), QStringLiteral("0.00"),
                                       QStringLiteral("0.00"), QStringLiteral("N")});
    request.costPriceText = FormatNumber(total, 2);

    // Shared by the warm-up and every timed save, so each save gets a new code: the warm-up takes
    // BENCHSRC-001, the timed saves BENCHSRC-002 onwards.
    int run = 0;
    bool ok = true;
    const auto nextCode = [&run] {
        return QStringLiteral("BENCHSRC-%1").arg(++run, 3, 10, QLatin1Char('0'));
    };
    // A failed save clears ok but timing goes on; the figures are dropped at the end instead.
    const auto save = [&] {
        request.newCode = nextCode();
        const DuplicateOutcome outcome = WriteDuplicate(*store, request);
        if (!outcome.committed) {
            ok = false;
            std::fprintf(stderr, "WriteDuplicate: %s\n", qPrintable(outcome.error));
        }
    };
    // The warm-up save also notes what a save writes.
    WriteRecorder recorder(*store);
    // The warm-up goes through the recorder and the timed saves straight to the store, so the
    // recording is never timed.
    request.newCode = nextCode();
    ok = WriteDuplicate(recorder, request).committed;
    if (!ok || recorder.writes.empty())
        return;

    // The floor: the same INSERT and the same column writes, bound as the store binds them,
    // in one BEGIN IMMEDIATE ... COMMIT with the store's journal and sync settings.
    sqlite3* db = nullptr;
    const QByteArray path = (dir + QLatin1Char('/') + QLatin1String(kCompanyDatabaseFile)).toUtf8();
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        store->Disconnect();
        return;
    }
    // The store's own connection has the same file open, so BEGIN IMMEDIATE may have to wait up to
    // 5 s for its lock.
    sqlite3_busy_timeout(db, 5000);
    // Same journal and sync settings as the store, so the floor pays the same cost to make its
    // commit durable.
    if (!exec(db, "PRAGMA journal_mode=WAL") || !exec(db, "PRAGMA synchronous=FULL")) {
        sqlite3_close(db);
        store->Disconnect();
        return;
    }
    // One recorded write: its prepared UPDATE and the value converted in advance both ways; number
    // picks the double or the text binding.
    struct Write {
        sqlite3_stmt* st;
        bool number;
        QByteArray text;
        double value;
    };
    // One UPDATE per field index, reused when a field is written twice and finalized once after
    // timing.
    std::map<int, sqlite3_stmt*> updates;
    std::vector<Write> writes;
    for (const auto& [name, value] : recorder.writes) {
        const int field = FindStockField(name);
        // Names the field catalogue does not know are left out of the floor.
        if (field < 0)
            continue;
        const StockField& f = StockFields().at(field);
        sqlite3_stmt*& st = updates[field];
        if (!st) {
            const QByteArray sql = "UPDATE stock SET " + f.column + " = ?1 WHERE stock_code = ?2";
            sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
        }
        // Converted once here, outside the timed transaction; number fields bind the leading
        // number of the recorded text.
        writes.push_back({st, f.kind == FieldKind::Number, value.toUtf8(), LeadingNumber(value)});
    }
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO stock (stock_code, description) VALUES (?1, ?2)", -1,
                       &insert, nullptr);
    const QByteArray description = recorder.addedDescription.toUtf8();
    // Floor rows are coded FLOOR-1, FLOOR-2, ..., apart from the BENCHSRC- copies, so every
    // transaction inserts a new record.
    int floorRun = 0;
    bool floorOk = true;
    const auto transaction = [&] {
        const QByteArray code = QStringLiteral("FLOOR-%1").arg(++floorRun).toUtf8();
        // floorOk only falls: once a step fails it stays false, while the remaining steps still
        // run so the timing covers the whole transaction.
        floorOk = exec(db, "BEGIN IMMEDIATE") && floorOk;
        // SQLITE_STATIC is enough because code and description outlive the steps that read them;
        // each run binds its new code again before stepping.
        sqlite3_bind_text(insert, 1, code.constData(), int(code.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, description.constData(), int(description.size()),
                          SQLITE_STATIC);
        floorOk = sqlite3_step(insert) == SQLITE_DONE && floorOk;
        // Reset so the same statements can run again in the next transaction.
        sqlite3_reset(insert);
        for (const Write& w : writes) {
            if (w.number)
                sqlite3_bind_double(w.st, 1, w.value);
            else
                sqlite3_bind_text(w.st, 1, w.text.constData(), int(w.text.size()), SQLITE_STATIC);
            sqlite3_bind_text(w.st, 2, code.constData(), int(code.size()), SQLITE_STATIC);
            floorOk = sqlite3_step(w.st) == SQLITE_DONE && floorOk;
            sqlite3_reset(w.st);
        }
        floorOk = exec(db, "COMMIT") && floorOk;
    };
    // Program and floor write the same file in turns, each through its own connection.
    const auto [ms, floor] = PairedMediansMs(kRuns, save, transaction);
    // Both connections are let go only after all timing; statements are finalized before their
    // connection closes.
    store->Disconnect();
    sqlite3_finalize(insert);
    for (auto& entry : updates)
        sqlite3_finalize(entry.second);
    sqlite3_close(db);
    // One failed save or floor transaction drops all three figures.
    if (!ok || !floorOk)
        return;

    Report(QStringLiteral("duplicate_save_50_components_5_tables"), ms, QStringLiteral("ms"));
    Report(QStringLiteral("duplicate_save_floor_transaction"), floor, QStringLiteral("ms"));
    // The ratio is printed only when the floor is positive.
    if (floor > 0)
        Report(QStringLiteral("duplicate_save_vs_floor"), ms / floor, QStringLiteral("x"));
}
REPLIKAT_BENCHMARK(duplicateSave);

} // namespace
} // namespace replikat::bench
