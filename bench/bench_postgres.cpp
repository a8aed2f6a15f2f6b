// The list pass and the save on a company in a PostgreSQL database, each beside bare libpq
// doing the same reads or writes on the same database in the same run. The server is the one
// the environment names (PGHOST, PGPORT, PGUSER, PGPASSWORD): run the bench under pg_virtualenv
// for a throwaway one. Without a server the bench says so on one line and goes on.
#include "bench.h"

#include "catalogue/stockscan.h"
#include "core/numbertext.h"
#include "duplication/createproduct.h"
#include "samplecompanies/samplecompanies.h"
#include "stockdata/companybuilder.h"
#include "stockdata/companystore.h"
#include "stockdata/fieldcatalogue.h"

#include <QCoreApplication>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace replikat::bench {
namespace {

constexpr int kRecords = 100000;
constexpr int kComponents = 50;

void fail(const char* what, const QString& why) {
    std::fprintf(stderr, "bench_postgres: %s: %s\n", what, qPrintable(why));
}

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
    BenchDatabase() {
        admin_ = PQconnectdb("dbname=postgres connect_timeout=5");
        if (PQstatus(admin_) != CONNECTION_OK) {
            reason_ = QString::fromUtf8(PQerrorMessage(admin_)).simplified();
            return;
        }
        PQsetNoticeProcessor(
            admin_, [](void*, const char*) {}, nullptr);
        // Digits only after the prefix: safe to write into the statement.
        name_ = "replikat_bench_" + QByteArray::number(QCoreApplication::applicationPid());
        run(admin_, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        if (!run(admin_, "CREATE DATABASE " + name_, &reason_))
            name_.clear();
    }
    ~BenchDatabase() {
        if (!name_.isEmpty())
            run(admin_, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        PQfinish(admin_);
    }
    BenchDatabase(const BenchDatabase&) = delete;
    BenchDatabase& operator=(const BenchDatabase&) = delete;

    bool ok() const { return !name_.isEmpty(); }
    QString reason() const { return reason_; }
    QString address() const {
        return QStringLiteral("postgresql:///") + QString::fromLatin1(name_);
    }
    PGconn* connect() const {
        const QByteArray conninfo = "dbname=" + name_;
        return PQconnectdb(conninfo.constData());
    }

private:
    PGconn* admin_ = nullptr;
    QByteArray name_;
    QString reason_;
};

void scanFigures(const BenchDatabase& db, StockDataComponent& store) {
    qint64 sink = 0;
    int rows = 0;
    const auto componentScan = [&] {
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
    // The product list's pass, through the batch read.
    const DuplicationOptions options = GeneratedCompanyOptions();
    int listed = 0;
    const auto listScan = [&] {
        const CatalogueScan scan = ScanCatalogue(store, options, 2);
        listed = scan.recordsRead;
    };
    componentScan(); // warm both
    floorScan();
    const auto [scanMs, floorMs] = PairedMediansMs(5, componentScan, floorScan);
    const auto [listMs, listFloorMs] = PairedMediansMs(5, listScan, floorScan);
    PQfinish(raw);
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
    if (listFloorMs > 0)
        Report(QStringLiteral("pg_list_100k_vs_floor"), listMs / listFloorMs, QStringLiteral("x"));
}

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
    DuplicateRequest request;
    request.sourceCode = source;
    request.description = QStringLiteral("Bench copy");
    request.salesPriceText = QStringLiteral("120.00");
    request.memo = QStringLiteral("Bench notes\n");
    request.unitDecimals = 2;
    request.maxSlots = kComponentSlots;
    double total = 0;
    for (int i = 0; i < kComponents; ++i) {
        request.lines.append(DuplicateLine{QStringLiteral("PART%1").arg(i, 7, 10, QLatin1Char('0')),
                                           QStringLiteral("2.00"), QStringLiteral("1.25"),
                                           QStringLiteral("Y")});
        total = RoundToDecimals(total + 2 * 1.25, 2);
    }
    request.costPriceText = FormatNumber(total, 2);
    int copy = 0;
    bool ok = true;
    const auto save = [&] {
        request.newCode = QStringLiteral("PGBENCHSRC-%1").arg(++copy, 3, 10, QLatin1Char('0'));
        const DuplicateOutcome outcome = WriteDuplicate(store, request);
        if (!outcome.committed && ok) {
            ok = false;
            fail("save", outcome.error);
        }
    };

    // The floor: the same record written with bare libpq, one INSERT and one UPDATE per field
    // from prepared statements with the values bound, in one transaction committed durably.
    const QStringList names = DuplicateWriteFields();
    std::vector<QByteArray> updates;
    std::vector<QByteArray> values;
    for (const QString& name : names) {
        const int field = FindStockField(name);
        if (field < 0)
            return fail("floor", QStringLiteral("no field %1").arg(name));
        updates.push_back("UPDATE stock SET " + QByteArray(StockFields().at(field).column) +
                          " = $1 WHERE stock_code = $2");
        values.push_back(StockFields().at(field).kind == FieldKind::Number ? "2.5" : "PART0000001");
    }
    PGconn* raw = db.connect();
    run(raw, "SET synchronous_commit = on");
    bool prepared = true;
    const auto prepare = [&](const QByteArray& name, const QByteArray& sql) {
        PGresult* r = PQprepare(raw, name.constData(), sql.constData(), 2, nullptr);
        prepared = prepared && PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
    };
    prepare("insert", "INSERT INTO stock (stock_code, description) VALUES ($1, $2)");
    for (size_t i = 0; i < updates.size(); ++i)
        prepare("update" + QByteArray::number(static_cast<int>(i)), updates[i]);
    if (!prepared)
        fail("floor", QString::fromUtf8(PQerrorMessage(raw)).trimmed());
    int floorCopy = 0;
    bool floorOk = true;
    const auto floorSave = [&] {
        const QByteArray code = "PGFLOOR-" + QByteArray::number(++floorCopy);
        bool good = run(raw, "BEGIN");
        const char* insert[2] = {code.constData(), "Bench copy"};
        PGresult* r = PQexecPrepared(raw, "insert", 2, insert, nullptr, nullptr, 0);
        good = good && PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        for (size_t i = 0; good && i < updates.size(); ++i) {
            const char* params[2] = {values[i].constData(), code.constData()};
            const QByteArray name = "update" + QByteArray::number(static_cast<int>(i));
            r = PQexecPrepared(raw, name.constData(), 2, params, nullptr, nullptr, 0);
            good = PQresultStatus(r) == PGRES_COMMAND_OK;
            if (!good)
                fail("floor", QString::fromUtf8(PQresultErrorMessage(r)).trimmed());
            PQclear(r);
        }
        good = good && run(raw, "COMMIT");
        if (!good) {
            run(raw, "ROLLBACK");
            floorOk = false;
        }
    };
    save(); // warm both
    floorSave();
    const auto [saveMs, floorMs] = PairedMediansMs(7, save, floorSave);
    PQfinish(raw);
    if (ok)
        Report(QStringLiteral("pg_save_50_components"), saveMs, QStringLiteral("ms"));
    if (floorOk)
        Report(QStringLiteral("pg_save_floor"), floorMs, QStringLiteral("ms"));
    if (ok && floorOk && floorMs > 0)
        Report(QStringLiteral("pg_save_vs_floor"), saveMs / floorMs, QStringLiteral("x"));
}

void postgresFigures() {
    const BenchDatabase db;
    if (!db.ok()) {
        std::printf("pg_skipped: no PostgreSQL server reachable (%s); run replikat-bench under "
                    "pg_virtualenv\n",
                    qPrintable(db.reason().left(200)));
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
}
REPLIKAT_BENCHMARK(postgresFigures);

} // namespace
} // namespace replikat::bench
