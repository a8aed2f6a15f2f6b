// Save of a duplicate with 50 components and five full discount tables, every write durable,
// against the floor of the same number of bare durable autocommit UPDATEs on the same file.
#include "bench.h"

#include "core/numbertext.h"
#include "duplication/createproduct.h"
#include "stockdata/companybuilder.h"
#include "stockdata/companystore.h"

#include <QDir>

#include <sqlite3.h>

#include <cstdio>

namespace replikat::bench {
namespace {

constexpr int kRuns = 7;
constexpr int kComponents = 50;

bool put(StockDataComponent& store, const QString& name, const QString& value) {
    if (store.PutStockField(name, value))
        return true;
    std::fprintf(stderr, "PutStockField %s: %s\n", qPrintable(name), qPrintable(store.LastError()));
    return false;
}

void duplicateSave() {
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
    if (!store->AddStock(source, QStringLiteral("Bench source")))
        return;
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
        const QString code = QStringLiteral("PART%1").arg(i, 7, 10, QLatin1Char('0'));
        request.lines.append(DuplicateLine{code, QStringLiteral("2.00"), QStringLiteral("1.25"),
                                           QStringLiteral("Y")});
        total = RoundToDecimals(total + 2 * 1.25, 2);
    }
    request.lines.append(DuplicateLine{QStringLiteral("New Entry"), QStringLiteral("0.00"),
                                       QStringLiteral("0.00"), QStringLiteral("N")});
    request.costPriceText = FormatNumber(total, 2);

    int run = 0;
    bool ok = true;
    const auto save = [&] {
        request.newCode = QStringLiteral("BENCHSRC-%1").arg(++run, 3, 10, QLatin1Char('0'));
        const DuplicateOutcome outcome = WriteDuplicate(*store, request);
        if (!outcome.created) {
            ok = false;
            std::fprintf(stderr, "WriteDuplicate: %s\n", qPrintable(outcome.error));
        }
    };
    save(); // warm
    const double ms = MedianMs(kRuns, save);
    store->Disconnect();
    if (!ok)
        return;

    // One AddStock and the PutStockFields: 25 copied, 100 discount, 2 per component, 5 more.
    const int commits = 1 + 25 + 100 + 2 * kComponents + 5;
    sqlite3* db = nullptr;
    const QByteArray path = (dir + QLatin1Char('/') + QLatin1String(kCompanyDatabaseFile)).toUtf8();
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "UPDATE stock SET custom_1 = ?1 WHERE stock_code = ?2", -1, &st,
                       nullptr);
    const QByteArray target = QByteArrayLiteral("BENCHSRC-001");
    int value = 0;
    const auto updates = [&] {
        for (int i = 0; i < commits; ++i) {
            sqlite3_bind_int(st, 1, ++value);
            sqlite3_bind_text(st, 2, target.constData(), static_cast<int>(target.size()),
                              SQLITE_STATIC);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
    };
    updates(); // warm
    const double floor = MedianMs(kRuns, updates);
    sqlite3_finalize(st);
    sqlite3_close(db);

    Report(QStringLiteral("duplicate_save_50_components_5_tables"), ms, QStringLiteral("ms"));
    Report(QStringLiteral("duplicate_save_floor_updates"), floor, QStringLiteral("ms"));
    Report(QStringLiteral("duplicate_save_durable_writes"), commits, QStringLiteral("commits"));
    if (floor > 0)
        Report(QStringLiteral("duplicate_save_vs_floor"), ms / floor, QStringLiteral("x"));
}
REPLIKAT_BENCHMARK(duplicateSave);

} // namespace
} // namespace replikat::bench
