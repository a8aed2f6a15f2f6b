// The stock scan behind the product list and the product view, on generated companies, with
// the bare sqlite3 floor of the same reads beside them.
#include "bench.h"

#include "catalogue/productview.h"
#include "catalogue/stockscan.h"
#include "stockdata/companybuilder.h"
#include "stockdata/companystore.h"

#include <QDir>

#include <sqlite3.h>

#include <cstdio>

namespace replikat::bench {
namespace {

std::unique_ptr<StockDataComponent> openStore(const QString& dir) {
    auto store = CreateCompanyStore();
    if (!store->Connect(dir, QStringLiteral("MANAGER"), QString())) {
        std::fprintf(stderr, "Connect: %s\n", qPrintable(store->LastError()));
        return nullptr;
    }
    return store;
}

sqlite3* openBare(const QString& dir) {
    sqlite3* db = nullptr;
    const QByteArray path = (dir + QLatin1Char('/') + QLatin1String(kCompanyDatabaseFile)).toUtf8();
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

// The same three columns in the same order, straight from a prepared statement: one pass
// of the floor, and what ends it.
struct BareScan {
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    explicit BareScan(const QString& dir) : db(openBare(dir)) {
        if (db) {
            sqlite3_prepare_v2(db,
                               "SELECT stock_code, description, last_purchase_price FROM stock "
                               "ORDER BY stock_code",
                               -1, &st, nullptr);
        }
    }
    ~BareScan() {
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    BareScan(const BareScan&) = delete;
    BareScan& operator=(const BareScan&) = delete;
    bool ok() const { return st != nullptr; }
    void pass() {
        long long bytes = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            bytes += sqlite3_column_bytes(st, 0) + sqlite3_column_bytes(st, 1);
            bytes += static_cast<long long>(sqlite3_column_double(st, 2));
        }
        sqlite3_reset(st);
        sink = sink + bytes;
    }
    volatile long long sink = 0;
};

void catalogueScan() {
    for (const int records : {10000, 100000}) {
        const QString dir = GeneratedCompany(records);
        if (dir.isEmpty())
            return;
        auto store = openStore(dir);
        if (!store)
            return;
        BareScan bare(dir);
        if (!bare.ok())
            return;
        const DuplicationOptions options = GeneratedCompanyOptions();
        CatalogueScan scan = ScanCatalogue(*store, options, 2); // warm
        bare.pass();
        int listed = 0;
        const auto [ms, floor] = PairedMediansMs(
            7,
            [&] {
                scan = ScanCatalogue(*store, options, 2, [](int) {});
                listed = static_cast<int>(scan.templates.size());
            },
            [&] { bare.pass(); });
        if (!scan.error.isEmpty() || scan.recordsRead != records)
            std::fprintf(stderr, "scan: %d records, %s\n", scan.recordsRead,
                         qPrintable(scan.error));
        store->Disconnect();
        const QString n = QString::number(records);
        Report(QStringLiteral("catalogue_scan_") + n, ms, QStringLiteral("ms"));
        Report(QStringLiteral("catalogue_scan_floor_sqlite_") + n, floor, QStringLiteral("ms"));
        if (floor > 0)
            Report(QStringLiteral("catalogue_scan_vs_floor_") + n, ms / floor, QStringLiteral("x"));
        Report(QStringLiteral("catalogue_scan_templates_") + n, listed, QStringLiteral("entries"));
        Report(QStringLiteral("catalogue_scan_components_") + n, scan.components.size(),
               QStringLiteral("entries"));
    }
}
REPLIKAT_BENCHMARK(catalogueScan);

// A product with all 50 slots filled, in the 100,000-record company.
void productView() {
    const QString dir = GeneratedCompany(100000);
    if (dir.isEmpty())
        return;
    const QString code = FullBomProduct(dir);
    if (code.isEmpty())
        return;
    auto store = openStore(dir);
    if (!store)
        return;
    ProductViewRequest request;
    request.code = code;
    request.maxSlots = 50;
    request.multiplier = 1.5;
    ProductView view = ReadProductView(*store, request); // warm
    const double ms = MedianMs(9, [&] { view = ReadProductView(*store, request); });
    if (view.lines.size() != 50 || !view.found)
        std::fprintf(stderr, "product view: %d lines, %s\n", static_cast<int>(view.lines.size()),
                     qPrintable(view.error));
    store->Disconnect();
    Report(QStringLiteral("product_view_50_components"), ms, QStringLiteral("ms"));
}
REPLIKAT_BENCHMARK(productView);

} // namespace
} // namespace replikat::bench
