// The recost of assemblies: the dry run over 100,000 records beside the catalogue scan of the
// same company and a bare sqlite3 read of the same columns (the prices and the compact copy of
// the slots), and 1,000 changed products written in one group beside a bare sqlite3
// transaction that reads those columns and makes the same writes.
#include "bench.h"

#include "catalogue/stockscan.h"
#include "duplication/recost.h"
#include "samplecompanies/samplecompanies.h"
#include "stockdata/companybuilder.h"
#include "stockdata/companystore.h"
#include "stockdata/shared/recordsql.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace replikat::bench {
namespace {

// Connects to the company in `dir` as MANAGER with an empty password; on failure prints the
// store's error and returns null.
std::unique_ptr<StockDataComponent> openStore(const QString& dir) {
    auto store = CreateCompanyStore();
    if (!store->Connect(dir, QStringLiteral("MANAGER"), QString())) {
        std::fprintf(stderr, "Connect: %s\n", qPrintable(store->LastError()));
        return nullptr;
    }
    return store;
}

// Opens the company database file inside `dir` with the given open flags; the handle is closed
// even when the open fails, since sqlite3 may hand one back on error.
sqlite3* openBare(const QString& dir, int flags) {
    sqlite3* db = nullptr;
    const QByteArray path = (dir + QLatin1Char('/') + QLatin1String(kCompanyDatabaseFile)).toUtf8();
    if (sqlite3_open_v2(path.constData(), &db, flags, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    // A locked database is waited on for up to 5 seconds instead of failing at once with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(db, 5000);
    return db;
}

// Every column the recost reads, straight from a prepared statement, nothing kept.
long long bareRead(sqlite3* db) {
    // Returns -1 only when the statement cannot be prepared; otherwise a checksum of every row, so
    // that each column really is fetched.
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = store::CompactBomRecordsSql();
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
        return -1;
    long long sink = 0;
    const int columns = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            // Text columns count by their byte length; every other type, NULL included, goes
            // through sqlite3_column_double and is truncated.
            if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                sink += sqlite3_column_bytes(st, c);
            else
                sink += static_cast<long long>(sqlite3_column_double(st, c));
        }
    }
    sqlite3_finalize(st);
    return sink;
}

void recostDryRun() {
    const QString dir = GeneratedCompany(100000);
    if (dir.isEmpty())
        return;
    auto store = openStore(dir);
    sqlite3* db = openBare(dir, SQLITE_OPEN_READONLY);
    if (!store || !db) {
        sqlite3_close(db);
        return;
    }
    const DuplicationOptions options = GeneratedCompanyOptions();
    RecostSettings settings; // 2 and 2 decimals, 50 slots: the generated company's
    // The first plan, scan and bare read are untimed and warm the file and page caches before the
    // paired timings.
    RecostPlan plan = PlanRecost(*store, settings); // warm
    CatalogueScan scan = ScanCatalogue(*store, options, 2);
    // Held in a volatile so the bare reads are not optimised away.
    volatile long long sink = bareRead(db);
    const auto dry = [&] { plan = PlanRecost(*store, settings); };
    // Each pairing times the dry run against one rival; the scan passes a no-op progress callback,
    // unlike the warm-up call.
    const auto [ms, scanMs] =
        PairedMediansMs(5, dry, [&] { scan = ScanCatalogue(*store, options, 2, [](int) {}); });
    const auto [ms2, floor] = PairedMediansMs(5, dry, [&] { sink = sink + bareRead(db); });
    sqlite3_close(db);
    store->Disconnect();
    // Checked after both handles are closed; `plan` holds the result of the last timed dry run.
    if (!plan.ok || plan.recordsRead != 100000) {
        std::fprintf(stderr, "recost: %d records, %s\n", plan.recordsRead, qPrintable(plan.error));
        return;
    }
    // The reported dry-run time is the lower of its two medians, but each ratio below uses the
    // dry-run median from its own pairing (ms with the scan, ms2 with the floor).
    const double dryMs = std::min(ms, ms2);
    Report(QStringLiteral("recost_dry_run_100k"), dryMs, QStringLiteral("ms"));
    Report(QStringLiteral("recost_dry_run_catalogue_scan_100k"), scanMs, QStringLiteral("ms"));
    // Skipped when the rival's median is zero, to avoid dividing by zero.
    if (scanMs > 0)
        Report(QStringLiteral("recost_dry_run_vs_scan_100k"), ms / scanMs, QStringLiteral("x"));
    Report(QStringLiteral("recost_dry_run_floor_sqlite_100k"), floor, QStringLiteral("ms"));
    if (floor > 0)
        Report(QStringLiteral("recost_dry_run_vs_floor_100k"), ms2 / floor, QStringLiteral("x"));
    Report(QStringLiteral("recost_dry_run_changes_100k"), plan.changes.size(),
           QStringLiteral("products"));
}
REPLIKAT_BENCHMARK(recostDryRun);

// Empties `to`, then copies only the plain files at the top of `from`; it stops at the first
// failed copy and returns false, leaving a partial copy.
bool copyCompany(const QString& from, const QString& to) {
    QDir(to).removeRecursively();
    QDir().mkpath(to);
    for (const QString& name : QDir(from).entryList(QDir::Files)) {
        if (!QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name)))
            return false;
    }
    return true;
}

// On failure prints the statement beside sqlite3's message for this connection.
bool exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db));
    return false;
}

// The floor: read the same columns, then the same UPDATEs and log INSERTs in one durable
// BEGIN IMMEDIATE ... COMMIT with the store's journal and sync settings.
bool floorApply(const QString& dir, const QVector<RecostChange>& changes, const QString& user) {
    sqlite3* db = openBare(dir, SQLITE_OPEN_READWRITE);
    if (!db)
        return false;
    // BEGIN IMMEDIATE takes the write lock at the start, so the read below runs inside the same
    // transaction as the writes.
    bool ok = exec(db, "PRAGMA journal_mode=WAL") && exec(db, "PRAGMA synchronous=FULL") &&
              exec(db, "BEGIN IMMEDIATE");
    ok = ok && bareRead(db) >= 0;
    sqlite3_stmt* update = nullptr;
    sqlite3_stmt* insert = nullptr;
    // Both prepares must succeed before any row is written; the UPDATE sets both stored prices to
    // the new cost.
    ok = ok &&
         sqlite3_prepare_v2(db,
                            "UPDATE stock SET average_cost_price = ?1, last_purchase_price = ?1 "
                            "WHERE stock_code = ?2",
                            -1, &update, nullptr) == SQLITE_OK &&
         sqlite3_prepare_v2(db,
                            "INSERT INTO recost_log (made_at, user_name, stock_code, "
                            "old_average_cost, old_last_purchase_price, new_cost, "
                            "old_sales_price, new_sales_price) "
                            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                            -1, &insert, nullptr) == SQLITE_OK;
    // One UTC timestamp is shared by every log row of the group.
    const QByteArray when =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'")).toUtf8();
    const QByteArray who = user.toUtf8();
    // The loop stops at the first failed step; the INSERT for a change is skipped when its UPDATE
    // failed.
    for (const RecostChange& c : changes) {
        if (!ok)
            break;
        const QByteArray code = c.code.toUtf8();
        sqlite3_bind_double(update, 1, c.newCost);
        // SQLITE_STATIC requires the buffer to outlive the step, and `code` is rebound on each
        // pass before the next step.
        sqlite3_bind_text(update, 2, code.constData(), int(code.size()), SQLITE_STATIC);
        ok = sqlite3_step(update) == SQLITE_DONE;
        sqlite3_reset(update);
        sqlite3_bind_text(insert, 1, when.constData(), int(when.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, who.constData(), int(who.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, code.constData(), int(code.size()), SQLITE_STATIC);
        sqlite3_bind_double(insert, 4, c.storedAverageCost);
        sqlite3_bind_double(insert, 5, c.storedLastPurchasePrice);
        sqlite3_bind_double(insert, 6, c.newCost);
        sqlite3_bind_double(insert, 7, c.storedSalesPrice);
        sqlite3_bind_double(insert, 8, c.newSalesPrice);
        ok = ok && sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    // When anything failed, COMMIT is skipped and closing the connection rolls the open
    // transaction back.
    ok = ok && exec(db, "COMMIT");
    sqlite3_finalize(update);
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return ok;
}

// Takes its own copy to sort and returns the upper middle value, 0 for an empty list; with the
// five samples kept per side, index 2 is the true median.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void recostApply() {
    // A small company of its own: each run writes into a fresh copy of it.
    const QString pristine = WorkDir() + QStringLiteral("/recost-pristine");
    QString error;
    if (!GenerateCompany(pristine, 3000, 11, &error)) {
        std::fprintf(stderr, "GenerateCompany: %s\n", qPrintable(error));
        return;
    }
    RecostSettings settings;
    QVector<RecostChange> changes;
    {
        auto store = openStore(pristine);
        if (!store)
            return;
        // Plans every product, keeps the first 1,000 changed codes in `settings.codes`, then plans
        // again limited to those codes.
        const RecostPlan all = PlanRecost(*store, settings);
        for (int i = 0; i < all.changes.size() && settings.codes.size() < 1000; ++i)
            settings.codes << all.changes[i].code;
        changes = PlanRecost(*store, settings).changes;
    }
    // A company with fewer than 1,000 changed products ends the bench here without a report.
    if (changes.size() != 1000) {
        std::fprintf(stderr, "recost apply: %d changes, not 1000\n", int(changes.size()));
        return;
    }
    const QString work = WorkDir() + QStringLiteral("/recost-run");
    std::vector<double> times;
    std::vector<double> floors;
    // Six runs with the first discarded leave five samples for each side.
    for (int run = 0; run < 6; ++run) {
        // Each side writes into a fresh copy of the pristine company, so both start from the same
        // unchanged rows.
        if (!copyCompany(pristine, work))
            return;
        {
            auto store = openStore(work);
            if (!store)
                return;
            QElapsedTimer clock;
            clock.start();
            const RecostOutcome outcome = ApplyRecost(*store, settings);
            // Nanoseconds divided by 1e6 give milliseconds, for example 12,500,000 ns as 12.5 ms.
            const double ms = clock.nsecsElapsed() / 1e6;
            if (!outcome.committed || outcome.written != 1000) {
                std::fprintf(stderr, "ApplyRecost: %s\n", qPrintable(outcome.error));
                return;
            }
            if (run > 0) // the first warms the caches
                times.push_back(ms);
        }
        if (!copyCompany(pristine, work))
            return;
        QElapsedTimer clock;
        clock.start();
        if (!floorApply(work, changes, QStringLiteral("MANAGER")))
            return;
        if (run > 0)
            floors.push_back(clock.nsecsElapsed() / 1e6);
    }
    QDir(work).removeRecursively();
    const double ms = median(times);
    const double floor = median(floors);
    Report(QStringLiteral("recost_apply_1000"), ms, QStringLiteral("ms"));
    Report(QStringLiteral("recost_apply_floor_sqlite_1000"), floor, QStringLiteral("ms"));
    if (floor > 0)
        Report(QStringLiteral("recost_apply_vs_floor_1000"), ms / floor, QStringLiteral("x"));
}
REPLIKAT_BENCHMARK(recostApply);

} // namespace
} // namespace replikat::bench
