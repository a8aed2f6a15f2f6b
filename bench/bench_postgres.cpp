// The list pass and the save on a company in a PostgreSQL database, each beside bare libpq
// doing the same reads or writes on the same database in the same run. The server is the one
// the environment names (PGHOST, PGPORT, PGUSER, PGPASSWORD): run the bench under pg_virtualenv
// for a throwaway one. Without a server the bench says so on one line and goes on.
#include "bench.h"
#include "delayline.h"

#include "catalogue/productview.h"
#include "catalogue/stockscan.h"
#include "core/numbertext.h"
#include "duplication/createproduct.h"
#include "samplecompanies/samplecompanies.h"
#include "stockdata/companybuilder.h"
#include "stockdata/companystore.h"
#include "stockdata/fieldcatalogue.h"
#include "stockdata/postgres/pgcompanystore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace replikat::bench {
namespace {

constexpr int kRecords = 100000;
constexpr int kComponents = 50;

// Writes one line to stderr, prefixed with the bench's name, and returns nothing, so void callers
// can write `return fail(...)` and stop at the first failure.
void fail(const char* what, const QString& why) {
    std::fprintf(stderr, "bench_postgres: %s: %s\n", what, qPrintable(why));
}

// Sends one statement and counts both COMMAND_OK and TUPLES_OK as success, so it serves for DDL,
// BEGIN/COMMIT and SET alike. The message is copied out only on failure and only when `error` is
// given, and the result is always cleared before returning.
bool run(PGconn* conn, const QByteArray& sql, QString* error = nullptr) {
    PGresult* r = PQexec(conn, sql.constData());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    if (!ok && error)
        *error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
    PQclear(r);
    return ok;
}

// A database of its own for this run on the environment's server, dropped at the end.
class BenchDatabase {
public:
    // Connects to the maintenance database "postgres" on the server libpq finds through the
    // environment, waiting at most five seconds. On failure `reason_` keeps the message and
    // `name_` stays empty, so ok() is false. The suffix keeps two databases of one run apart: with
    // pid 4242, "_import" gives replikat_bench_4242_import and "_copy" gives
    // replikat_bench_4242_copy.
    explicit BenchDatabase(const QByteArray& suffix = QByteArray()) {
        admin_ = PQconnectdb("dbname=postgres connect_timeout=5");
        if (PQstatus(admin_) != CONNECTION_OK) {
            reason_ = QString::fromUtf8(PQerrorMessage(admin_)).simplified();
            return;
        }
        // The empty notice processor swallows server notices, such as the one DROP DATABASE IF
        // EXISTS sends when there is nothing to drop, so they do not mix with the bench's output.
        PQsetNoticeProcessor(
            admin_, [](void*, const char*) {}, nullptr);
        // Digits only after the prefix: safe to write into the statement.
        name_ = "replikat_bench_" + QByteArray::number(QCoreApplication::applicationPid()) + suffix;
        // A database left under the same name would make CREATE fail, so it is dropped first; WITH
        // (FORCE) ends any sessions still on it.
        run(admin_, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        // When CREATE fails, the reason is kept and the name is cleared, so ok() reports false and
        // the destructor drops nothing.
        if (!run(admin_, "CREATE DATABASE " + name_, &reason_))
            name_.clear();
    }
    // Drops the database only if this object created it. The admin connection is finished in every
    // case, including when it never connected.
    ~BenchDatabase() {
        if (!name_.isEmpty())
            run(admin_, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        PQfinish(admin_);
    }
    // Copying is deleted because two copies would each drop the same database and finish the same
    // admin connection.
    BenchDatabase(const BenchDatabase&) = delete;
    BenchDatabase& operator=(const BenchDatabase&) = delete;

    bool ok() const { return !name_.isEmpty(); }
    QString reason() const { return reason_; }
    QString address() const {
        return QStringLiteral("postgresql:///") + QString::fromLatin1(name_);
    }
    QByteArray name() const { return name_; }
    // Each call opens a new connection that the caller owns and must PQfinish. Its status is not
    // checked here, so a failure shows up at the first query.
    PGconn* connect() const {
        const QByteArray conninfo = "dbname=" + name_;
        return PQconnectdb(conninfo.constData());
    }

private:
    // Held open for the object's whole life, because the drop in the destructor has to be sent
    // from a connection to some other database than the one being dropped.
    PGconn* admin_ = nullptr;
    // Empty means no database was made; ok() and the destructor both rely on this.
    QByteArray name_;
    QString reason_;
};

// Reads the 100,000 generated rows three ways: row by row through the store, through the product
// list's batch read, and with one bare query. It must run before any save, because the row counts
// are checked against exactly kRecords.
void scanFigures(const BenchDatabase& db, StockDataComponent& store) {
    // Every value read adds its length here, so each pass really consumes the text it fetched.
    qint64 sink = 0;
    int rows = 0;
    const auto componentScan = [&] {
        // Reset at the start of each run, so after timing it holds the last run's count, which is
        // what the checks below test.
        rows = 0;
        store.StartStockScan(QString(), QString());
        while (store.NextStock()) {
            const QString code = store.GetStockField(QStringLiteral("STOCK_CODE"));
            const QString description = store.GetStockField(QStringLiteral("DESCRIPTION"));
            const QString price = store.GetStockField(QStringLiteral("LAST_PURCHASE_PRICE"));
            sink += code.size() + description.size() + price.size();
            ++rows;
        }
    };
    // The floor: the same three columns in the same order, one query, each value taken as the
    // text the server sends.
    PGconn* raw = db.connect();
    int floorRows = 0;
    const auto floorScan = [&] {
        // One round trip returns all rows in text form; the same query serves as the floor for
        // both the scan and the list.
        PGresult* r = PQexec(raw, "SELECT stock_code, description, last_purchase_price FROM stock "
                                  "ORDER BY stock_code");
        // A failed query yields zero tuples, so a failure shows up as floorRows != kRecords rather
        // than as a crash.
        floorRows = PQntuples(r);
        for (int i = 0; i < floorRows; ++i) {
            sink += QString::fromUtf8(PQgetvalue(r, i, 0), PQgetlength(r, i, 0)).size() +
                    QString::fromUtf8(PQgetvalue(r, i, 1), PQgetlength(r, i, 1)).size() +
                    QString::fromUtf8(PQgetvalue(r, i, 2), PQgetlength(r, i, 2)).size();
        }
        PQclear(r);
    };
    // The product list's pass, through the batch read.
    const DuplicationOptions options = GeneratedCompanyOptions();
    int listed = 0;
    const auto listScan = [&] {
        const CatalogueScan scan = ScanCatalogue(store, options, 2);
        listed = scan.recordsRead;
    };
    // One untimed run of each first, so caches and connections are warm before anything is
    // measured.
    componentScan(); // warm both
    floorScan();
    // Unpacks the component's figure and the floor's figure in the order the two lambdas are
    // passed.
    const auto [scanMs, floorMs] = PairedMediansMs(5, componentScan, floorScan);
    const auto [listMs, listFloorMs] = PairedMediansMs(5, listScan, floorScan);
    PQfinish(raw);
    // Counts are checked after timing, and a mismatch is only reported, so the figures below still
    // print.
    if (listed != kRecords)
        fail("list", QStringLiteral("read %1 rows: %2").arg(listed).arg(store.LastError()));
    if (rows != kRecords)
        fail("scan", QStringLiteral("read %1 rows: %2").arg(rows).arg(store.LastError()));
    if (floorRows != kRecords)
        fail("floor scan", QStringLiteral("read %1 rows").arg(floorRows));
    Report(QStringLiteral("pg_scan_100k_component"), scanMs, QStringLiteral("ms"));
    Report(QStringLiteral("pg_scan_100k_floor"), floorMs, QStringLiteral("ms"));
    Report(QStringLiteral("pg_list_100k"), listMs, QStringLiteral("ms"));
    Report(QStringLiteral("pg_list_100k_floor"), listFloorMs, QStringLiteral("ms"));
    // The ratio is printed only when the floor's figure is positive, to avoid dividing by zero.
    if (listFloorMs > 0)
        Report(QStringLiteral("pg_list_100k_vs_floor"), listMs / listFloorMs, QStringLiteral("x"));
}

// A copy of `source` with full discount tables (the source's) and 50 component lines.
DuplicateRequest fullCopyRequest(const QString& source) {
    DuplicateRequest request;
    request.sourceCode = source;
    request.description = QStringLiteral("Bench copy");
    request.salesPriceText = QStringLiteral("120.00");
    request.memo = QStringLiteral("Bench notes\n");
    request.unitDecimals = 2;
    request.maxSlots = kComponentSlots;
    double total = 0;
    // Line codes run PART0000000 to PART0000049, seven digits zero-padded from 0, matching the
    // codes FloorSave writes for slots 1 to 50.
    for (int i = 0; i < kComponents; ++i) {
        request.lines.append(DuplicateLine{QStringLiteral("PART%1").arg(i, 7, 10, QLatin1Char('0')),
                                           QStringLiteral("2.00"), QStringLiteral("1.25"),
                                           QStringLiteral("Y")});
        // The total is rounded at every step; 50 lines × 2 × 1.25 gives 125, the same cost
        // FloorSave writes and logs as "125".
        total = RoundToDecimals(total + 2 * 1.25, 2);
    }
    request.costPriceText = FormatNumber(total, 2);
    return request;
}

// The same success test as run(), but the caller keeps the result and clears it.
bool good(PGresult* r) {
    const ExecStatusType s = PQresultStatus(r);
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

// The least a bare libpq program does for the same copy: the template's row in one round trip,
// then one transaction (BEGIN, one INSERT of the whole new row, the log row, COMMIT) sent as a
// pipeline in another.
class FloorSave {
public:
    // The copies' codes begin with `prefix`, so floors on one database do not meet.
    FloorSave(PGconn* conn, const QString& source, const QByteArray& prefix)
        : conn_(conn), source_(source.toUtf8()), prefix_(prefix) {
        const auto& fields = StockFields();
        QByteArray columns;
        QByteArray marks;
        // Builds the column list and matching placeholders, e.g. three fields give "a, b, c" and
        // "$1, $2, $3".
        for (int i = 0; i < fields.size(); ++i) {
            columns += (i ? ", " : "") + fields[i].column;
            marks += (i ? ", $" : "$") + QByteArray::number(i + 1);
        }
        // Each && stops at the first failed prepare, so prepared_ is true only if all three
        // succeed. Prepared statement names belong to the connection, so each FloorSave here is
        // given a connection of its own.
        prepared_ =
            prepare("floor_template", "SELECT " + columns + " FROM stock WHERE stock_code = $1",
                    1) &&
            prepare("floor_insert", "INSERT INTO stock (" + columns + ") VALUES (" + marks + ")",
                    fields.size()) &&
            prepare("floor_log",
                    "INSERT INTO copy_log (made_at, user_name, template_code, new_code, "
                    "cost, sales_price, bom_lines) VALUES ($1, $2, $3, $4, $5, $6, $7)",
                    7);
        // What the copy writes over the template's values.
        const auto set = [this](const QString& name, const QByteArray& value) {
            // Stores the field's index with its value; save() uses that index directly as a
            // position among the template row's columns.
            own_.push_back({FindStockField(name), value});
        };
        set(QStringLiteral("DESCRIPTION"), "Bench copy");
        // Slot s gets code PART plus s−1 padded to seven digits and quantity 2, e.g. slot 1 gets
        // PART0000000.
        for (int slot = 1; slot <= kComponents; ++slot) {
            set(ComponentCodeFieldName(slot),
                "PART" + QByteArray::number(slot - 1).rightJustified(7, '0'));
            set(ComponentQtyFieldName(slot), "2");
        }
        set(QStringLiteral("ASSEMBLY_LEVEL"), "1");
        set(QStringLiteral("AVERAGE_COST_PRICE"), "125");
        set(QStringLiteral("LAST_PURCHASE_PRICE"), "125");
        set(QStringLiteral("SALES_PRICE"), "120");
        set(QStringLiteral("MEMO"), "Bench notes");
    }
    // Both flags must hold: the three prepares succeeded, and no save has failed so far.
    bool ok() const { return prepared_ && ok_; }

    void save() {
        // The counter is incremented before use, so codes run PGFLOOR-1, PGFLOOR-2, and so on; the
        // prefix keeps them apart from the store's copies.
        const QByteArray code = prefix_ + QByteArray::number(++copies_);
        const char* key[1] = {source_.constData()};
        // First round trip: the template row is fetched by code, and anything other than exactly
        // one row stops the save.
        PGresult* row = PQexecPrepared(conn_, "floor_template", 1, key, nullptr, nullptr, 0);
        if (!good(row) || PQntuples(row) != 1) {
            ok_ = false;
            PQclear(row);
            return;
        }
        // The values are copied out as raw text before the result is cleared, so they outlive it.
        const int n = PQnfields(row);
        std::vector<QByteArray> values(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            values[static_cast<size_t>(i)] =
                QByteArray(PQgetvalue(row, 0, i), PQgetlength(row, 0, i));
        PQclear(row);
        // The new code and the copy's own values overwrite the template's values in place, and
        // every other column carries over unchanged.
        values[static_cast<size_t>(kStockCodeField)] = code;
        for (const auto& [field, value] : own_)
            values[static_cast<size_t>(field)] = value;
        // These pointers stay valid only while `values` is alive, which it is until the end of
        // save().
        std::vector<const char*> params;
        for (const QByteArray& v : values)
            params.push_back(v.constData());
        const QByteArray when = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8();
        // Seven values for the log's seven placeholders; 125, 120 and 50 match the cost, sales
        // price and line count the copy writes.
        const char* log[7] = {
            when.constData(), "MANAGER", source_.constData(), code.constData(), "125", "120", "50"};
        // In pipeline mode each send is queued without waiting for a reply, and PQpipelineSync
        // flushes them all, so the four statements cost one round trip. The && chain stops at the
        // first send that fails.
        bool sent =
            PQenterPipelineMode(conn_) == 1 &&
            PQsendQueryParams(conn_, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0) &&
            PQsendQueryPrepared(conn_, "floor_insert", n, params.data(), nullptr, nullptr, 0) &&
            PQsendQueryPrepared(conn_, "floor_log", 7, log, nullptr, nullptr, 0) &&
            PQsendQueryParams(conn_, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0) &&
            PQpipelineSync(conn_);
        // One result is read per queued statement. In pipeline mode each statement's results end
        // with a null, which the inner loop drains before the next statement's result is read.
        for (int i = 0; sent && i < 4; ++i) {
            PGresult* r = PQgetResult(conn_);
            sent = good(r);
            PQclear(r);
            while (PGresult* extra = PQgetResult(conn_))
                PQclear(extra);
        }
        // The sync marker's result comes last and is read and cleared so the pipeline can be left.
        PGresult* sync = PQgetResult(conn_);
        PQclear(sync);
        PQexitPipelineMode(conn_);
        // Once a save fails, ok_ stays false for every later call.
        ok_ = ok_ && sent;
    }

private:
    bool prepare(const char* name, const QByteArray& sql, int params) {
        PGresult* r = PQprepare(conn_, name, sql.constData(), params, nullptr);
        const bool done = good(r);
        PQclear(r);
        return done;
    }

    // Not owned: the caller finishes the connection after the FloorSave is done with it.
    PGconn* conn_;
    QByteArray source_;
    QByteArray prefix_;
    std::vector<std::pair<int, QByteArray>> own_;
    bool prepared_ = false;
    bool ok_ = true;
    int copies_ = 0;
};

// Adds PGBENCHSRC through the store and then fills every discount table with quantity k×10 and
// rate k, e.g. level 3 gets 30 and 3, so the copies carry full tables.
void saveFigures(const BenchDatabase& db, StockDataComponent& store) {
    const QString source = QStringLiteral("PGBENCHSRC");
    if (!store.AddStock(source, QStringLiteral("Bench source")))
        return fail("source", store.LastError());
    for (int t = 0; t < kDiscountTables; ++t) {
        for (int k = 1; k <= kDiscountLevels; ++k) {
            if (!store.PutStockField(DiscountQtyFieldName(t, k), QString::number(k * 10)) ||
                !store.PutStockField(DiscountRateFieldName(t, k), QString::number(k)))
                return fail("source", store.LastError());
        }
    }
    DuplicateRequest request = fullCopyRequest(source);
    int copy = 0;
    bool ok = true;
    const auto save = [&] {
        // Codes run PGBENCHSRC-001, PGBENCHSRC-002, and so on; only the first failure is printed,
        // and `ok` then withholds the save figures.
        request.newCode = QStringLiteral("PGBENCHSRC-%1").arg(++copy, 3, 10, QLatin1Char('0'));
        const DuplicateOutcome outcome = WriteDuplicate(store, request);
        if (!outcome.committed && ok) {
            ok = false;
            fail("save", outcome.error);
        }
    };

    // The floor: the least a bare libpq program does for the same copy (FloorSave), on a
    // connection of its own to the same server.
    PGconn* raw = db.connect();
    // Commits on the floor connection wait for the server's durable write, so the floor does not
    // gain by skipping that wait.
    run(raw, "SET synchronous_commit = on");
    FloorSave floor(raw, request.sourceCode, "PGFLOOR-");
    const auto floorSave = [&] { floor.save(); };
    save(); // warm both
    floorSave();
    const auto [saveMs, floorMs] = PairedMediansMs(7, save, floorSave);
    const bool floorOk = floor.ok();
    // The floor's failure message is taken from its own connection, before that connection is
    // finished.
    if (!floorOk)
        fail("floor", QString::fromUtf8(PQerrorMessage(raw)).trimmed());
    PQfinish(raw);
    if (ok)
        Report(QStringLiteral("pg_save_50_components"), saveMs, QStringLiteral("ms"));
    if (floorOk)
        Report(QStringLiteral("pg_save_floor"), floorMs, QStringLiteral("ms"));
    if (ok && floorOk && floorMs > 0)
        Report(QStringLiteral("pg_save_vs_floor"), saveMs / floorMs, QStringLiteral("x"));
}

// ---- Over a network: a forwarder in front of the server adds half a millisecond each way ----

constexpr auto kDelayEachWay = std::chrono::microseconds(500);

// Whether a result succeeded, for the bare libpq floors.

// The round trips of a save and of a product view as the store counts them, on the direct
// connection; a copy made here is the 50-line product the view figures read.
QString roundTripFigures(StockDataComponent& store) {
    // Reads the store's round-trip counter before and after one save and one view. It returns the
    // saved copy's code, or an empty string on failure, which makes networkFigures skip the view
    // timing.
    DuplicateRequest request = fullCopyRequest(QStringLiteral("PGBENCHSRC"));
    request.newCode = QStringLiteral("PGNET-VIEW");
    const long long beforeSave = ServerRoundTrips(store);
    const DuplicateOutcome saved = WriteDuplicate(store, request);
    const long long saveTrips = ServerRoundTrips(store) - beforeSave;
    if (!saved.committed) {
        fail("round trips", saved.error);
        return QString();
    }
    ProductViewRequest view;
    view.code = request.newCode;
    const long long beforeView = ServerRoundTrips(store);
    const ProductView shown = ReadProductView(store, view);
    const long long viewTrips = ServerRoundTrips(store) - beforeView;
    // The view counts only if it finds the copy with all 50 lines.
    if (!shown.found || shown.lines.size() != kComponents) {
        fail("view", shown.error);
        return QString();
    }
    Report(QStringLiteral("pg_save_round_trips"), static_cast<double>(saveTrips),
           QStringLiteral("round trips"));
    Report(QStringLiteral("pg_view_round_trips"), static_cast<double>(viewTrips),
           QStringLiteral("round trips"));
    return request.newCode;
}

void networkFigures(const BenchDatabase& db, StockDataComponent& direct) {
    const QString viewed = roundTripFigures(direct);
    // The direct session ends before the same user logs on again through the forwarder.
    direct.Disconnect(); // the same user logs on through the forwarder
    // 500 µs each way adds about 1 ms per round trip, which the _rtt1ms figure names stand for.
    DelayLine line(qEnvironmentVariable("PGHOST"), qEnvironmentVariable("PGPORT"), kDelayEachWay);
    QString error;
    if (!line.start(&error))
        return fail("forwarder", error);
    const QString address = QStringLiteral("postgresql://127.0.0.1:%1/%2")
                                .arg(line.port())
                                .arg(QString::fromLatin1(db.name()));
    auto store = CreatePostgresStore();
    if (!store->Connect(address, QStringLiteral("MANAGER"), QString()))
        return fail("connect through the forwarder", store->LastError());
    // The bare floor also connects through the forwarder, so both sides pay the same delay on
    // every trip.
    const QByteArray conninfo =
        "host=127.0.0.1 port=" + QByteArray::number(line.port()) + " dbname=" + db.name();
    PGconn* raw = PQconnectdb(conninfo.constData());
    if (PQstatus(raw) != CONNECTION_OK) {
        fail("floor through the forwarder", QString::fromUtf8(PQerrorMessage(raw)).trimmed());
        PQfinish(raw);
        return;
    }

    // The save.
    DuplicateRequest request = fullCopyRequest(QStringLiteral("PGBENCHSRC"));
    int copy = 0;
    bool saved = true;
    const auto save = [&] {
        // The PGNET- codes stay apart from PGNET-VIEW and from the floor's PGNETFLOOR- codes.
        request.newCode = QStringLiteral("PGNET-%1").arg(++copy, 3, 10, QLatin1Char('0'));
        const DuplicateOutcome outcome = WriteDuplicate(*store, request);
        if (!outcome.committed && saved) {
            saved = false;
            fail("save through the forwarder", outcome.error);
        }
    };
    FloorSave floor(raw, request.sourceCode, "PGNETFLOOR-");
    save(); // warm both
    floor.save();
    const auto [saveMs, saveFloorMs] = PairedMediansMs(9, save, [&] { floor.save(); });
    if (!floor.ok())
        fail("save floor", QString::fromUtf8(PQerrorMessage(raw)).trimmed());
    if (saved && floor.ok()) {
        Report(QStringLiteral("pg_save_50_components_rtt1ms"), saveMs, QStringLiteral("ms"));
        Report(QStringLiteral("pg_save_floor_rtt1ms"), saveFloorMs, QStringLiteral("ms"));
        Report(QStringLiteral("pg_save_vs_floor_rtt1ms"), saveMs / saveFloorMs,
               QStringLiteral("x"));
    }

    // The product view of the 50-line copy.
    if (!viewed.isEmpty()) {
        ProductViewRequest view;
        view.code = viewed;
        bool shown = true;
        // `shown` goes false at the first read that lacks 50 lines and stays false, withholding
        // the figure.
        const double viewMs = MedianMs(
            9, [&] { shown = ReadProductView(*store, view).lines.size() == kComponents && shown; });
        if (shown)
            Report(QStringLiteral("pg_view_50_components_rtt1ms"), viewMs, QStringLiteral("ms"));
    }

    // The list pass beside one query of the same columns, as texts.
    const DuplicationOptions options = GeneratedCompanyOptions();
    int listed = 0;
    int floorRows = 0;
    qint64 sink = 0;
    const auto list = [&] { listed = ScanCatalogue(*store, options, 2).recordsRead; };
    const auto listFloor = [&] {
        PGresult* r = PQexec(raw, "SELECT stock_code, description, last_purchase_price FROM stock "
                                  "ORDER BY stock_code");
        floorRows = PQntuples(r);
        for (int i = 0; i < floorRows; ++i) {
            sink += QString::fromUtf8(PQgetvalue(r, i, 0), PQgetlength(r, i, 0)).size() +
                    QString::fromUtf8(PQgetvalue(r, i, 1), PQgetlength(r, i, 1)).size() +
                    QString::fromUtf8(PQgetvalue(r, i, 2), PQgetlength(r, i, 2)).size();
        }
        PQclear(r);
    };
    list();
    listFloor();
    const auto [listMs, listFloorMs] = PairedMediansMs(5, list, listFloor);
    // By now the stock holds the 100,000 generated rows plus the source and every copy saved so
    // far, so the list may read more than kRecords; the floor must read the same count.
    if (listed < kRecords || floorRows != listed)
        fail("list through the forwarder", QStringLiteral("%1 and %2 rows: %3")
                                               .arg(listed)
                                               .arg(floorRows)
                                               .arg(store->LastError()));
    Report(QStringLiteral("pg_list_100k_rtt1ms"), listMs, QStringLiteral("ms"));
    Report(QStringLiteral("pg_list_100k_floor_rtt1ms"), listFloorMs, QStringLiteral("ms"));
    if (listFloorMs > 0)
        Report(QStringLiteral("pg_list_100k_vs_floor_rtt1ms"), listMs / listFloorMs,
               QStringLiteral("x"));
    PQfinish(raw);
    store->Disconnect();
}

// The order matters: the scan needs exactly kRecords rows, so it runs before any save adds rows,
// and the network figures copy PGBENCHSRC, which saveFigures adds. The network part uses a second
// store from CreatePostgresStore, whose round trips ServerRoundTrips reads.
void postgresFigures() {
    const BenchDatabase db;
    if (!db.ok()) {
        // This is the only output when no server is reachable, with the reason cut to 200
        // characters.
        std::printf("pg_skipped: no PostgreSQL server reachable (%s); run replikat-bench under "
                    "pg_virtualenv\n",
                    qPrintable(db.reason().left(200)));
        // Flushing puts the skip line on stdout at once, ahead of whatever the other benchmarks
        // print.
        std::fflush(stdout);
        return;
    }
    QString error;
    if (!GenerateCompany(db.address(), kRecords, 1, &error))
        return fail("generate", error);
    auto store = CreateCompanyStore();
    if (!store->Connect(db.address(), QStringLiteral("MANAGER"), QString()))
        return fail("connect", store->LastError());
    scanFigures(db, *store);
    saveFigures(db, *store);
    store->Disconnect();
    auto counted = CreatePostgresStore();
    if (!counted->Connect(db.address(), QStringLiteral("MANAGER"), QString()))
        return fail("connect", counted->LastError());
    networkFigures(db, *counted);
}
REPLIKAT_BENCHMARK(postgresFigures);

// ---- The import onto a server beside a bare COPY of the same rows ----

constexpr int kImportRows = 200000;

// Medians of `a` and `b` timed pair by pair, `reset` (untimed) before each run of either.
std::pair<double, double> alternatedMs(int runs, const std::function<void()>& reset,
                                       const std::function<void()>& a,
                                       const std::function<void()>& b) {
    // Each run resets, times one run of `a`, resets again and times one run of `b`, so neither
    // side starts with the other's rows. The median is the middle of the sorted times, index 1 of
    // 3; runs must be at least 1.
    std::vector<double> ta;
    std::vector<double> tb;
    for (int i = 0; i < runs; ++i) {
        reset();
        ta.push_back(MedianMs(1, a));
        reset();
        tb.push_back(MedianMs(1, b));
    }
    std::sort(ta.begin(), ta.end());
    std::sort(tb.begin(), tb.end());
    return {ta[ta.size() / 2], tb[tb.size() / 2]};
}

// The floor: the rows' values as COPY text in one transaction, the numbers left for the server
// to read as the column's type.
bool bareCopy(PGconn* conn) {
    // Maps each import column to its stock column and notes which ones are text, since only text
    // values need escaping.
    QByteArray sql = "COPY stock (";
    const QStringList columns = ImportColumns();
    std::vector<bool> text;
    for (int c = 0; c < columns.size(); ++c) {
        const StockField& f = StockFields().at(FindStockField(columns[c]));
        sql += (c ? ", " : "") + f.column;
        text.push_back(f.kind == FieldKind::Text);
    }
    sql += ") FROM STDIN";
    // The COPY runs inside its own transaction, and a failed BEGIN or a COPY that does not start
    // returns false.
    if (!run(conn, "BEGIN"))
        return false;
    PGresult* start = PQexec(conn, sql.constData());
    const bool copying = PQresultStatus(start) == PGRES_COPY_IN;
    PQclear(start);
    if (!copying)
        return false;
    QByteArray data;
    bool sent = true;
    for (int i = 0; sent && i < kImportRows; ++i) {
        const QStringList values = ImportRowValues(i);
        for (int c = 0; c < values.size(); ++c) {
            if (c > 0)
                data += '\t';
            const QByteArray utf8 = values[c].toUtf8();
            // Numbers go through as they stand, and the server parses them as the column's type.
            if (!text[static_cast<size_t>(c)]) {
                data += utf8;
                continue;
            }
            for (const char ch : utf8) {
                // COPY text format escapes backslash, newline, carriage return and tab, e.g. a
                // value holding "a", a tab and "b" is sent as a\tb with a literal backslash.
                if (ch == '\\' || ch == '\n' || ch == '\r' || ch == '\t') {
                    data += '\\';
                    data += ch == '\n' ? 'n' : ch == '\r' ? 'r' : ch == '\t' ? 't' : '\\';
                } else {
                    data += ch;
                }
            }
        }
        data += '\n';
        // The buffer is sent once it passes 1 MiB and again after the last row, so memory stays
        // near 1 MiB however many rows there are.
        if (data.size() > (1 << 20) || i + 1 == kImportRows) {
            sent = PQputCopyData(conn, data.constData(), static_cast<int>(data.size())) == 1;
            data.clear();
        }
    }
    // The end of the copy is sent even after a failed put, so the connection leaves COPY state and
    // its result can be read.
    sent = PQputCopyEnd(conn, nullptr) == 1 && sent;
    PGresult* end = PQgetResult(conn);
    sent = sent && PQresultStatus(end) == PGRES_COMMAND_OK;
    PQclear(end);
    // Any further results are drained so the connection is free for the COMMIT.
    while (PGresult* extra = PQgetResult(conn))
        PQclear(extra);
    // COMMIT is sent either way, so the transaction ends whether or not the copy succeeded.
    return run(conn, "COMMIT") && sent;
}

void postgresImportFigures() {
    // Separate databases keep the import and the bare COPY from writing into the same stock table.
    const BenchDatabase importDb("_import");
    const BenchDatabase floorDb("_copy");
    // Returns silently, since postgresFigures already prints the skip line for a missing server.
    if (!importDb.ok() || !floorDb.ok())
        return; // the other server figures say why
    QString error;
    for (const BenchDatabase* db : {&importDb, &floorDb}) {
        if (!CreateCompany(db->address(), QStringLiteral("Import Bench Ltd"), 2, 2,
                           QStringLiteral("12"), &error))
            return fail("import company", error);
    }
    const QString file = QDir(WorkDir()).filePath(QStringLiteral("pgimport200k.csv"));
    if (!WriteImportCsv(file, kImportRows))
        return fail("import", QStringLiteral("the CSV file cannot be written"));
    PGconn* importConn = importDb.connect();
    PGconn* floorConn = floorDb.connect();
    int imported = 0;
    bool floorOk = true;
    // Both tables are emptied before every timed run, so each load inserts all 200,000 rows into
    // an empty table.
    const auto reset = [&] {
        run(importConn, "TRUNCATE stock");
        run(floorConn, "TRUNCATE stock");
    };
    const auto load = [&] {
        // `imported` keeps the last run's count, or −1 on failure, and is checked after timing.
        if (!ImportCsv(importDb.address(), file, &error, &imported))
            imported = -1;
    };
    // Once a bare COPY fails, floorOk stays false.
    const auto floor = [&] { floorOk = bareCopy(floorConn) && floorOk; };
    const auto [importMs, floorMs] = alternatedMs(3, reset, load, floor);
    PQfinish(importConn);
    PQfinish(floorConn);
    if (imported != kImportRows)
        return fail("import", error);
    if (!floorOk)
        return fail("import floor", QStringLiteral("the bare COPY failed"));
    Report(QStringLiteral("pg_import_200k"), importMs, QStringLiteral("ms"));
    Report(QStringLiteral("pg_import_200k_copy_floor"), floorMs, QStringLiteral("ms"));
    Report(QStringLiteral("pg_import_200k_vs_floor"), importMs / floorMs, QStringLiteral("x"));
}
REPLIKAT_BENCHMARK(postgresImportFigures);

} // namespace
} // namespace replikat::bench
