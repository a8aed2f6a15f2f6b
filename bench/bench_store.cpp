// Company store figures: the list pass, one product read, the writes of one duplicate, each
// beside the bare sqlite3 loop over the same rows of the same file.
#include "bench.h"
#include "floors.h"

#include "duplication/createproduct.h"

#include "samplecompanies/samplecompanies.h"
#include "stockdata/companybuilder.h"
#include "stockdata/companystore.h"
#include "stockdata/fieldcatalogue.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace replikat::bench {
namespace {

constexpr int kRecords = 100000;

QString valueFor(const QString& field, int round) {
    const int index = FindStockField(field);
    if (StockFields().at(index).kind == FieldKind::Number)
        return QString::number(round % 7 + 1) + QStringLiteral(".5");
    return QStringLiteral("V%1").arg(round);
}

void fail(const char* what, const QString& why) {
    std::fprintf(stderr, "bench_store: %s: %s\n", what, qPrintable(why));
}

void storeFigures() {
    const QString dir = QDir(WorkDir()).filePath(QStringLiteral("store100k"));
    QString error;
    QElapsedTimer made;
    made.start();
    if (!GenerateCompany(dir, kRecords, 1, &error))
        return fail("generate", error);
    Report(QStringLiteral("store_generate_100k"), static_cast<double>(made.elapsed()),
           QStringLiteral("ms"));
    const QByteArray file =
        QFile::encodeName(QDir(dir).filePath(QString::fromLatin1(kCompanyDatabaseFile)));

    auto store = CreateCompanyStore();
    QElapsedTimer connectTimer;
    connectTimer.start();
    if (!store->Connect(dir, QStringLiteral("MANAGER"), QString()))
        return fail("connect", store->LastError());
    Report(QStringLiteral("store_connect_100k"), static_cast<double>(connectTimer.elapsed()),
           QStringLiteral("ms"));

    // The list pass through the component: code, description, last purchase price.
    qint64 sink = 0;
    int rows = 0;
    const auto componentScan = [&] {
        rows = 0;
        store->StartStockScan(QString(), QString());
        while (store->NextStock()) {
            const QString code = store->GetStockField(QStringLiteral("STOCK_CODE"));
            const QString description = store->GetStockField(QStringLiteral("DESCRIPTION"));
            const QString price = store->GetStockField(QStringLiteral("LAST_PURCHASE_PRICE"));
            sink += code.size() + description.size() + price.size();
            ++rows;
        }
    };

    // The floor: one prepared statement over the same columns of the same file, each value
    // taken as the text the component hands out.
    sqlite3* raw = nullptr;
    sqlite3_open_v2(file.constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_stmt* scan = nullptr;
    sqlite3_prepare_v2(raw,
                       "SELECT stock_code, description, last_purchase_price FROM stock "
                       "ORDER BY stock_code",
                       -1, &scan, nullptr);
    const auto text = [&scan](int i) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(scan, i)),
                                 sqlite3_column_bytes(scan, i));
    };
    int floorRows = 0;
    const auto floorScan = [&] {
        floorRows = 0;
        while (sqlite3_step(scan) == SQLITE_ROW) {
            sink += text(0).size() + text(1).size() + text(2).size();
            ++floorRows;
        }
        sqlite3_reset(scan);
    };
    const auto [scanMs, floorMs] = PairedMediansMs(9, componentScan, floorScan);
    sqlite3_finalize(scan);
    if (rows != kRecords)
        fail("scan", QStringLiteral("read %1 rows").arg(rows));
    if (floorRows != kRecords)
        fail("floor scan", QStringLiteral("read %1 rows").arg(floorRows));
    Report(QStringLiteral("store_scan_100k_component"), scanMs, QStringLiteral("ms"));
    Report(QStringLiteral("store_scan_100k_sqlite_floor"), floorMs, QStringLiteral("ms"));
    Report(QStringLiteral("store_scan_100k_ratio"), scanMs / floorMs, QStringLiteral("x"));

    // One product view's worth of reading: FindStock and every field of the record, beside
    // one prepared statement that hands out the same record's columns as texts.
    const QStringList names = StockFieldNames();
    const QString code = QStringLiteral("PROD0005000");
    if (!store->FindStock(code))
        return fail("find", store->LastError());
    BareCompany bare(dir);
    QVector<QString> values;
    int floorFields = 0;
    const auto find = [&] {
        store->FindStock(code);
        for (const QString& name : names)
            sink += store->GetStockField(name).size();
    };
    const auto floorFind = [&] {
        floorFields = bare.readRecord(code, &values);
        for (const QString& value : values)
            sink += value.size();
    };
    // 50 lookups a round: one is too short for the clock.
    const Paired findPaired = Alternate(
        25,
        [&] {
            const double ms = Timed([&] {
                for (int i = 0; i < 50; ++i)
                    find();
            })();
            return ms * 1000.0 / 50;
        },
        [&] {
            const double ms = Timed([&] {
                for (int i = 0; i < 50; ++i)
                    floorFind();
            })();
            return ms * 1000.0 / 50;
        });
    if (floorFields != names.size())
        fail("find floor", QStringLiteral("%1 fields").arg(floorFields));
    ReportWithFloor(QStringLiteral("store_find_all_fields"), findPaired, QStringLiteral("us"));

    // The writes of one duplicate, each durable when it returns, beside the same number of
    // autocommit UPDATEs with the same durability (WAL, synchronous=FULL) on the same file.
    const QStringList writes = DuplicateWriteFields();
    int round = 0;
    int failed = 0;
    const auto componentPuts = [&] {
        ++round;
        store->FindStock(code);
        for (const QString& name : writes)
            failed += !store->PutStockField(name, valueFor(name, round));
    };

    sqlite3_exec(raw, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr,
                 nullptr);
    sqlite3_busy_timeout(raw, 10000);
    std::vector<sqlite3_stmt*> updates;
    for (const QString& name : writes) {
        const QByteArray sql = "UPDATE stock SET " + StockFields().at(FindStockField(name)).column +
                               " = ?1 WHERE stock_code = ?2";
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(raw, sql.constData(), -1, &st, nullptr);
        updates.push_back(st);
    }
    const QByteArray codeUtf8 = code.toUtf8();
    const auto floorPuts = [&] {
        ++round;
        for (int i = 0; i < writes.size(); ++i) {
            sqlite3_stmt* st = updates[static_cast<size_t>(i)];
            const QByteArray value = valueFor(writes[i], round).toUtf8();
            if (StockFields().at(FindStockField(writes[i])).kind == FieldKind::Number)
                sqlite3_bind_double(st, 1, value.toDouble());
            else
                sqlite3_bind_text(st, 1, value.constData(), static_cast<int>(value.size()),
                                  SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, codeUtf8.constData(), static_cast<int>(codeUtf8.size()),
                              SQLITE_STATIC);
            failed += sqlite3_step(st) != SQLITE_DONE;
            sqlite3_reset(st);
        }
    };
    const auto [putMs, floorPutMs] = PairedMediansMs(7, componentPuts, floorPuts);
    for (sqlite3_stmt* st : updates)
        sqlite3_finalize(st);
    sqlite3_close(raw);
    if (failed)
        fail("put", QStringLiteral("%1 writes failed").arg(failed));
    Report(QStringLiteral("store_put_230_component"), putMs, QStringLiteral("ms"));
    Report(QStringLiteral("store_put_230_sqlite_floor"), floorPutMs, QStringLiteral("ms"));
    Report(QStringLiteral("store_put_230_ratio"), putMs / floorPutMs, QStringLiteral("x"));
    if (sink == 42)
        std::printf("\n"); // keeps the reads from being optimised away
    store->Disconnect();
}

// Connecting to a company of 1,000 and of 1,000,000 records: the log-on reads a few pages
// and verifies one argon2id hash, whatever the size.
void storeConnect() {
    const QString small = GeneratedCompany(1000);
    const QString large = GeneratedCompany(1000000);
    if (small.isEmpty() || large.isEmpty())
        return;
    const auto connect = [](const QString& dir) {
        return Timed([dir] {
            auto store = CreateCompanyStore();
            if (!store->Connect(dir, QStringLiteral("MANAGER"), QString()))
                fail("connect", store->LastError());
            store->Disconnect();
        });
    };
    // The first log-on of the process also makes the dummy hash; Alternate's warm run takes it.
    const Paired paired = Alternate(kMinRounds, connect(large), connect(small));
    const double largeMs = paired.program;
    const double smallMs = paired.floor;
    Report(QStringLiteral("store_connect_1000"), smallMs, QStringLiteral("ms"));
    Report(QStringLiteral("store_connect_1m"), largeMs, QStringLiteral("ms"));
    Report(QStringLiteral("store_connect_1m_vs_1000"), largeMs / smallMs, QStringLiteral("x"));
}

} // namespace
} // namespace replikat::bench

using replikat::bench::storeConnect;
using replikat::bench::storeFigures;

REPLIKAT_BENCHMARK(storeFigures);
REPLIKAT_BENCHMARK(storeConnect);
