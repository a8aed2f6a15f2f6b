// The PostgreSQL company store: the shared contract plus what only a server company promises
// (holds across processes and connections, bad addresses, servers and databases, creating a
// company in a database of its own, a session surviving a lost connection).
#include "fixturecompany.h"
#include "pgtestserver.h"
#include "stockdatacontract.h"

#include "samplecompanies/samplecompanies.h"
#include "stockdata/companybuilder.h"
#include "stockdata/datapath.h"
#include "stockdata/fieldcatalogue.h"
#include "stockdata/postgres/pgcompanystore.h"
#include "stockdata/recordwriter.h"
#include "stockdata/shared/companymeta.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <sys/types.h>

using namespace replikat;
using namespace replikat::test;

class TestPgCompanyStore : public StockDataContract {
    Q_OBJECT
protected:
    std::unique_ptr<StockDataComponent> createComponent() override { return CreatePostgresStore(); }
    QString makeFixtureCompany() override { return MakePostgresFixtureCompany(); }
    QString missingCompanyPath() override {
        return TestServerUri(QStringLiteral("replikat_no_such_company"));
    }

private Q_SLOTS:
    void failedBuildLeavesTheDatabaseEmpty();
    void initTestCase();
    void recognisesUris_data();
    void recognisesUris();
    void holdAcrossProcesses();
    void holdEndsWhenTheHolderIsKilled();
    void addStockRefusesCodeAddedByAnotherSession();
    void groupAddingATakenCodeKeepsNothing();
    void putIsCommittedWhenItReturns();
    void holdIsALockOfTheSession();
    void refusedAddresses_data();
    void refusedAddresses();
    void wrongServerPassword();
    void missingServerPassword();
    void unreachableServer();
    void notACompanyDatabase();
    void newerFormatIsRefused();
    void createWantsAnEmptyDatabase();
    void companyInfoWithoutLogin();
    void lostConnectionIsReportedThenReopened();
    void lostConnectionEndsAnOpenGroup();
    void saveTakesFewRoundTrips();
    void refusedGroupWriteNamesItsField_data();
    void refusedGroupWriteNamesItsField();
    void productViewTakesTwoRoundTrips();
    void sortOrderIsBinary();
    void builderCommandsOnAUri();
    void copyLogRefusesTampering_data();
    void copyLogRefusesTampering();
    void frozenServerEndsTheWait_data();
    void frozenServerEndsTheWait();
    void roleWithoutRightsIsRefusedAccess();

private:
    QProcess* startHolder(const QString& path, const QStringList& extra = {});
    // Ends the server session holding the user's hold, as if its machine went away.
    bool terminateSessionsOf(const QString& uri);
};

void TestPgCompanyStore::initTestCase() {
    REPLIKAT_REQUIRE_TEST_SERVER();
}

void TestPgCompanyStore::recognisesUris_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("uri");
    QTest::newRow("postgresql") << "postgresql://db.example/shop" << true;
    QTest::newRow("postgres") << "postgres://db.example:5433/shop?sslmode=require" << true;
    QTest::newRow("upper case scheme") << "PostgreSQL://db.example/shop" << true;
    QTest::newRow("folder") << "/home/anna/companies/shop" << false;
    QTest::newRow("relative folder") << "postgresql/shop" << false;
    QTest::newRow("other scheme") << "mysql://db.example/shop" << false;
    QTest::newRow("empty") << "" << false;
}

void TestPgCompanyStore::recognisesUris() {
    QFETCH(QString, path);
    QFETCH(bool, uri);
    QCOMPARE(ParseDataPath(path).isServer(), uri);
}

QProcess* TestPgCompanyStore::startHolder(const QString& path, const QStringList& extra) {
    auto* p = new QProcess(this);
    p->setProgram(QDir(QCoreApplication::applicationDirPath())
                      .filePath(QStringLiteral("stockdata_session_holder")));
    p->setArguments(QStringList{path, QStringLiteral("MANAGER")} + extra);
    p->start();
    if (!p->waitForStarted())
        return p;
    p->write("secret\n");
    return p;
}

bool TestPgCompanyStore::terminateSessionsOf(const QString& uri) {
    return ServerExec(uri, QStringLiteral("SELECT pg_terminate_backend(pid, 10000) FROM pg_locks "
                                          "WHERE locktype = 'advisory' AND database = "
                                          "(SELECT oid FROM pg_database WHERE datname = '%1')")
                               .arg(DatabaseOf(uri)));
}

namespace {

// A killed process's server session ends as soon as the server reads the closed socket,
// which may be a moment after the kill.
bool connectWithin(StockDataComponent& store, const QString& path, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!store.Connect(path, QStringLiteral("MANAGER"), QStringLiteral("secret"))) {
        if (!store.LastError().contains(QStringLiteral("(23)")) || timer.elapsed() > ms)
            return false;
        QThread::msleep(50);
    }
    return true;
}

} // namespace

void TestPgCompanyStore::holdAcrossProcesses() {
    const QString path = makeFixtureCompany();
    QProcess* holder = startHolder(path);
    QVERIFY(holder->waitForReadyRead(20000));
    QCOMPARE(holder->readLine().trimmed(), QByteArray("HELD"));
    auto store = createComponent();
    QVERIFY(!store->Connect(path, QStringLiteral("MANAGER"), QStringLiteral("secret")));
    QCOMPARE(store->LastError(), QStringLiteral("User MANAGER is already logged in (23)"));
    holder->closeWriteChannel();
    QVERIFY(holder->waitForFinished(20000));
    QCOMPARE(holder->exitCode(), 0);
    QVERIFY2(connectWithin(*store, path, 10000), qPrintable(store->LastError()));
    QProcess* second = startHolder(path);
    QVERIFY(second->waitForFinished(20000));
    QVERIFY(second->readAllStandardOutput().contains("(23)"));
    QCOMPARE(second->exitCode(), 1);
}

void TestPgCompanyStore::holdEndsWhenTheHolderIsKilled() {
    const QString path = makeFixtureCompany();
    QProcess* holder = startHolder(path);
    QVERIFY(holder->waitForReadyRead(20000));
    QCOMPARE(holder->readLine().trimmed(), QByteArray("HELD"));
    auto store = createComponent();
    QVERIFY(!store->Connect(path, QStringLiteral("MANAGER"), QStringLiteral("secret")));
    QVERIFY(store->LastError().contains(QStringLiteral("(23)")));
    holder->kill(); // SIGKILL: no chance to clean up
    QVERIFY(holder->waitForFinished(20000));
    QCOMPARE(holder->exitStatus(), QProcess::CrashExit);
    QVERIFY2(connectWithin(*store, path, 10000), qPrintable(store->LastError()));
    QVERIFY(store->FindStock(QStringLiteral("ABC")));
}

void TestPgCompanyStore::addStockRefusesCodeAddedByAnotherSession() {
    const QString path = makeFixtureCompany();
    auto a = connected(path);
    auto b = connected(path, QStringLiteral("CLERK"), QStringLiteral("other"));
    QVERIFY(!b->FindStock(QStringLiteral("NEW")));
    QVERIFY(a->AddStock(QStringLiteral("NEW"), QStringLiteral("First")));
    QVERIFY(!b->AddStock(QStringLiteral("NEW"), QStringLiteral("Second")));
    QCOMPARE(b->LastError(), QStringLiteral("Stock code NEW already exists"));
    QVERIFY(b->FindStock(QStringLiteral("NEW")));
    QCOMPARE(b->GetStockField(QStringLiteral("DESCRIPTION")), QStringLiteral("First"));
    // Inside a group the new record goes with the group's writes: the taken code is refused
    // by the commit, which keeps nothing of the group, and the other record stays as it was.
    QVERIFY(b->BeginWrites());
    QVERIFY(b->AddStock(QStringLiteral("NEW"), QStringLiteral("Third")));
    QVERIFY(b->PutStockField(QStringLiteral("MEMO"), QStringLiteral("mine")));
    QVERIFY(!b->CommitWrites());
    QCOMPARE(b->LastErrorKind(), StoreErrorKind::Refused);
    QVERIFY2(b->LastError().contains(QLatin1String("Stock code NEW already exists")),
             qPrintable(b->LastError()));
    QVERIFY(a->FindStock(QStringLiteral("NEW")));
    QCOMPARE(a->GetStockField(QStringLiteral("DESCRIPTION")), QStringLiteral("First"));
    QCOMPARE(a->GetStockField(QStringLiteral("MEMO")), QString());
    // The session goes on: the next group is its own.
    QVERIFY(b->BeginWrites());
    QVERIFY(b->AddStock(QStringLiteral("NEW-2"), QStringLiteral("Fourth")));
    QVERIFY2(b->CommitWrites(), qPrintable(b->LastError()));
    QVERIFY(a->FindStock(QStringLiteral("NEW-2")));
}

void TestPgCompanyStore::groupAddingATakenCodeKeepsNothing() {
    // The first session adds the code inside an open group, which keeps it on this side until
    // the commit; another process adds the same code meanwhile and keeps it. The group's
    // commit is refused, nothing of it is kept, and the other record is not written over.
    const QString path = makeFixtureCompany();
    auto store = connected(path, QStringLiteral("CLERK"), QStringLiteral("other"));
    QVERIFY(store->BeginWrites());
    QVERIFY(store->AddStock(QStringLiteral("RACE-1"), QStringLiteral("Mine")));
    QVERIFY(store->PutStockField(QStringLiteral("MEMO"), QStringLiteral("complete")));
    CopyLogEntry row;
    row.templateCode = QStringLiteral("RACE");
    row.newCode = QStringLiteral("RACE-1");
    QVERIFY(store->AddCopyLog(row));
    QProcess* adder = startHolder(path, {QStringLiteral("add"), QStringLiteral("RACE-1")});
    QVERIFY(adder->waitForFinished(20000));
    const QByteArray out = adder->readAllStandardOutput().trimmed();
    QVERIFY2(out.contains("ADDED"), out.constData());
    QVERIFY(!store->CommitWrites());
    QCOMPARE(store->LastErrorKind(), StoreErrorKind::Refused);
    QVERIFY2(store->LastError().contains(QLatin1String("Stock code RACE-1 already exists")),
             qPrintable(store->LastError()));
    QVERIFY(store->FindStock(QStringLiteral("RACE-1")));
    QVERIFY(store->GetStockField(QStringLiteral("DESCRIPTION")) != QStringLiteral("Mine"));
    QCOMPARE(store->GetStockField(QStringLiteral("MEMO")), QString());
    QVector<CopyLogEntry> log;
    QVERIFY(store->ReadCopyLog(QDateTime(), &log));
    QVERIFY(log.isEmpty());
}

void TestPgCompanyStore::putIsCommittedWhenItReturns() {
    const QString path = makeFixtureCompany();
    auto store = connected(path);
    QVERIFY(store->FindStock(QStringLiteral("ABC")));
    QVERIFY(store->PutStockField(QStringLiteral("DESCRIPTION"), QStringLiteral("Committed")));
    // Read by a plain connection while the session is still open.
    QCOMPARE(ServerText(path, "SELECT description FROM stock WHERE stock_code = 'ABC'"),
             QStringLiteral("Committed"));
    QVERIFY(store->AddStock(QStringLiteral("ABC-003"), QStringLiteral("Added")));
    QCOMPARE(ServerText(path, "SELECT count(*) FROM stock WHERE stock_code = 'ABC-003'"),
             QStringLiteral("1"));
}

void TestPgCompanyStore::holdIsALockOfTheSession() {
    // The hold is the store's own server session's lock: it lasts as long as that session,
    // and the server sees one per logged-on user.
    const QString path = makeFixtureCompany();
    const QString query =
        QStringLiteral("SELECT count(*) FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
                       "WHERE l.locktype = 'advisory' AND l.granted AND "
                       "a.application_name = 'replikat' AND a.datname = '%1'")
            .arg(DatabaseOf(path));
    auto manager = connected(path);
    auto clerk = connected(path, QStringLiteral("CLERK"), QStringLiteral("other"));
    QCOMPARE(ServerText(path, query), QStringLiteral("2"));
    QVERIFY(clerk->Disconnect());
    QCOMPARE(ServerText(path, query), QStringLiteral("1"));
}

void TestPgCompanyStore::refusedAddresses_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("message"); // each must be in the error
    QTest::newRow("unsupported scheme")
        << "mysql://localhost/shop" << QStringList{"unsupported scheme", "mysql"};
    QTest::newRow("no database") << "postgresql://localhost:5432"
                                 << QStringList{"names no database"};
    QTest::newRow("malformed port")
        << "postgresql://localhost:port/shop" << QStringList{"not a valid PostgreSQL URI"};
    QTest::newRow("malformed host")
        << "postgresql://[::1/shop" << QStringList{"not a valid PostgreSQL URI"};
    QTest::newRow("unknown option")
        << "postgresql://localhost/shop?colour=red" << QStringList{"not a valid PostgreSQL URI"};
    QTest::newRow("malformed with password")
        << "postgresql://anna:pa%zzss@localhost/shop" << QStringList{"not a valid PostgreSQL URI"};
    QTest::newRow("folder-like") << "/srv/companies/shop" << QStringList{"postgresql://"};
}

void TestPgCompanyStore::refusedAddresses() {
    QFETCH(QString, path);
    QFETCH(QStringList, message);
    auto store = createComponent();
    QVERIFY(!store->Connect(path, QStringLiteral("MANAGER"), QStringLiteral("secret")));
    for (const QString& m : message)
        QVERIFY2(store->LastError().contains(m), qPrintable(store->LastError()));
    QVERIFY(!store->LastError().contains(QStringLiteral("pa%zzss")));
    QVERIFY(!store->LastError().contains(QStringLiteral("zzss")));
    const CompanyInfo info = ReadPostgresCompanyInfo(path);
    QVERIFY(!info.ok);
    QVERIFY2(info.error.contains(message.first()), qPrintable(info.error));
    if (LooksLikeAddress(path)) {
        QString error;
        QVERIFY(!AddUser(path, QStringLiteral("ANNA"), QStringLiteral("pw"), &error));
        // The builder asks the one data-path parser first: what it refuses is said in its
        // words, as in the window; what it lets through, the server's side refuses.
        const DataPath parsed = ParseDataPath(path);
        QVERIFY2(error.contains(parsed.ok() ? message.first() : parsed.error), qPrintable(error));
        QVERIFY(!error.contains(QStringLiteral("zzss")));
    }
}

void TestPgCompanyStore::wrongServerPassword() {
    const QString path = makeFixtureCompany();
    const QString wrong = QStringLiteral("not-the-server-password-42");
    QString uri = path;
    uri.insert(uri.indexOf(QLatin1String("://")) + 3,
               QStringLiteral("%1:%2@").arg(qEnvironmentVariable("PGUSER", "postgres"), wrong));
    auto store = createComponent();
    const bool accepted = store->Connect(uri, QStringLiteral("MANAGER"), QStringLiteral("secret"));
    if (accepted)
        QSKIP("the test server does not ask for a password over TCP");
    // Said as what it is: the server is there and refused the user name or password.
    QVERIFY2(store->LastError().contains(QStringLiteral("refused the user name")),
             qPrintable(store->LastError()));
    QVERIFY(!store->LastError().contains(QStringLiteral("cannot be reached")));
    QCOMPARE(store->LastErrorKind(), StoreErrorKind::WrongCredentials);
    QVERIFY(!store->LastError().contains(wrong));
    QVERIFY(!ReadPostgresCompanyInfo(uri).error.contains(wrong));
}

void TestPgCompanyStore::missingServerPassword() {
    const QString path = makeFixtureCompany();
    const QByteArray password = qgetenv("PGPASSWORD");
    const QByteArray passFile = qgetenv("PGPASSFILE");
    QTemporaryDir empty;
    qunsetenv("PGPASSWORD");
    qputenv("PGPASSFILE", QDir(empty.path()).filePath(QStringLiteral("none")).toLocal8Bit());
    auto store = createComponent();
    const bool accepted = store->Connect(path, QStringLiteral("MANAGER"), QStringLiteral("secret"));
    qputenv("PGPASSWORD", password);
    if (passFile.isEmpty())
        qunsetenv("PGPASSFILE");
    else
        qputenv("PGPASSFILE", passFile);
    if (accepted)
        QSKIP("the test server does not ask for a password");
    // Not libpq's bare "fe_sendauth: no password supplied": where a password can be given.
    const QString error = store->LastError();
    QVERIFY2(error.contains(QLatin1String("asks for a password")) &&
                 error.contains(QLatin1String(".pgpass")) &&
                 error.contains(QLatin1String("PGPASSWORD")) &&
                 error.contains(QLatin1String("data path window")),
             qPrintable(error));
    QVERIFY(!error.contains(QLatin1String("fe_sendauth")));
    QCOMPARE(store->LastErrorKind(), StoreErrorKind::WrongCredentials);
}

void TestPgCompanyStore::unreachableServer() {
    // Nothing listens on port 1: host, port and why, in one sentence.
    auto store = createComponent();
    QVERIFY(!store->Connect(QStringLiteral("postgresql://127.0.0.1:1/shop"),
                            QStringLiteral("MANAGER"), QStringLiteral("secret")));
    const QString error = store->LastError();
    QVERIFY2(error.startsWith(QLatin1String("The company database shop on 127.0.0.1:1 cannot be "
                                            "reached: Connection refused")),
             qPrintable(error));
    QVERIFY2(!error.contains(QLatin1Char('\n')) && !error.contains(QLatin1String("refused Is")),
             qPrintable(error));
    // libpq's hint stays, inside the sentence.
    QVERIFY2(error.contains(QLatin1String("(is the server running")), qPrintable(error));
    QCOMPARE(store->LastErrorKind(), StoreErrorKind::ConnectionLost);
}

void TestPgCompanyStore::notACompanyDatabase() {
    // An empty database, and one of another program.
    const QString empty = NewTestDatabase();
    const QString foreign = NewTestDatabase();
    QVERIFY(ServerExec(foreign, "CREATE TABLE invoices (id int); CREATE TABLE meta (k text)"));
    const QString lookalike = NewTestDatabase();
    QVERIFY(ServerExec(lookalike, "CREATE TABLE meta (key text, value text); "
                                  "INSERT INTO meta VALUES ('schema_version', '1')"));
    for (const QString& path : {empty, foreign, lookalike}) {
        auto store = createComponent();
        QVERIFY(!store->Connect(path, QStringLiteral("MANAGER"), QStringLiteral("secret")));
        QVERIFY2(store->LastError().contains(QStringLiteral("Replikat company")),
                 qPrintable(store->LastError()));
        QVERIFY2(store->LastError().contains(DatabaseOf(path)), qPrintable(store->LastError()));
        QVERIFY(!ReadPostgresCompanyInfo(path).ok);
    }
}

void TestPgCompanyStore::newerFormatIsRefused() {
    const QString path = makeFixtureCompany();
    QVERIFY(ServerExec(path, "UPDATE meta SET value = '99' WHERE key = 'schema_version'"));
    auto store = createComponent();
    QVERIFY(!store->Connect(path, QStringLiteral("MANAGER"), QStringLiteral("secret")));
    QVERIFY2(
        store->LastError().contains(QStringLiteral("was written by a newer version of Replikat")),
        qPrintable(store->LastError()));
    const CompanyInfo info = ReadPostgresCompanyInfo(path);
    QVERIFY(!info.ok);
    QVERIFY(info.error.contains(QStringLiteral("newer version")));
    QCOMPARE(ServerText(path, "SELECT value FROM meta WHERE key = 'schema_version'"),
             QStringLiteral("99"));
    QString error;
    QVERIFY(!ImportCsvData(path, "STOCK_CODE\r\nX\r\n", &error));
    QVERIFY(error.contains(QStringLiteral("newer version")));
    QCOMPARE(ServerText(path, "SELECT count(*) FROM stock"), QStringLiteral("6"));
}

void TestPgCompanyStore::createWantsAnEmptyDatabase() {
    QString error;
    // A company already there.
    const QString company = makeFixtureCompany();
    QVERIFY(!CreateCompany(company, QStringLiteral("Again"), 2, 2, QStringLiteral("12"), &error));
    QVERIFY2(error.contains(QStringLiteral("already holds a company")), qPrintable(error));
    QCOMPARE(ReadPostgresCompanyInfo(company).name, QStringLiteral("Fixture Ltd"));
    // Another program's tables stay as they were.
    const QString foreign = NewTestDatabase();
    QVERIFY(ServerExec(foreign, "CREATE TABLE invoices (id int); INSERT INTO invoices VALUES (7)"));
    QVERIFY(!CreateCompany(foreign, QStringLiteral("Shop"), 2, 2, QStringLiteral("12"), &error));
    QVERIFY2(error.contains(QStringLiteral("already holds other tables (invoices)")),
             qPrintable(error));
    QCOMPARE(ServerText(foreign, "SELECT count(*) FROM pg_tables WHERE schemaname = 'public'"),
             QStringLiteral("1"));
    // A database that does not exist is not made.
    const QString missing = missingCompanyPath();
    QVERIFY(!CreateCompany(missing, QStringLiteral("Shop"), 2, 2, QStringLiteral("12"), &error));
    QVERIFY2(error.contains(QStringLiteral("does not exist")), qPrintable(error));
    // An empty database takes it.
    const QString fresh = NewTestDatabase();
    QVERIFY2(CreateCompany(fresh, QStringLiteral("Shop"), 1, 4, QStringLiteral("11"), &error),
             qPrintable(error));
    const CompanyInfo info = ReadPostgresCompanyInfo(fresh);
    QVERIFY2(info.ok, qPrintable(info.error));
    QCOMPARE(info.name, QStringLiteral("Shop"));
    QCOMPARE(info.dataVersion, QStringLiteral("11"));
}

void TestPgCompanyStore::companyInfoWithoutLogin() {
    const QString path = makeFixtureCompany();
    const CompanyInfo info = ReadPostgresCompanyInfo(path);
    QVERIFY2(info.ok, qPrintable(info.error));
    QCOMPARE(info.name, QStringLiteral("Fixture Ltd"));
    QCOMPARE(info.dataVersion, QStringLiteral("12"));
    const CompanyInfo missing = ReadPostgresCompanyInfo(missingCompanyPath());
    QVERIFY(!missing.ok);
    QVERIFY(missing.error.contains(QStringLiteral("does not exist")));
    auto store = connected(path);
    QVERIFY(ReadPostgresCompanyInfo(path).ok);
}

void TestPgCompanyStore::lostConnectionIsReportedThenReopened() {
    const QString path = makeFixtureCompany();
    auto store = connected(path);
    QVERIFY(store->FindStock(QStringLiteral("ABC")));
    QVERIFY(terminateSessionsOf(path));
    // The next call fails with the reason, and nothing is current to write into...
    QVERIFY(!store->FindStock(QStringLiteral("ABC-002")));
    QVERIFY2(store->LastError().contains(QStringLiteral("connection")),
             qPrintable(store->LastError()));
    // ...the one after opens the session again, hold included.
    QVERIFY2(store->FindStock(QStringLiteral("ABC-002")), qPrintable(store->LastError()));
    QVERIFY(store->PutStockField(QStringLiteral("MEMO"), QStringLiteral("after")));
    auto second = createComponent();
    QVERIFY(!second->Connect(path, QStringLiteral("MANAGER"), QStringLiteral("secret")));
    QVERIFY(second->LastError().contains(QStringLiteral("(23)")));
    // When someone else took the user meanwhile, the reopening is refused with "(23)".
    QVERIFY(terminateSessionsOf(path));
    QVERIFY(!store->StockCount().isEmpty());
    QVERIFY2(connectWithin(*second, path, 5000), qPrintable(second->LastError()));
    QVERIFY(!store->FindStock(QStringLiteral("ABC")));
    QVERIFY2(store->LastError().contains(QStringLiteral("(23)")), qPrintable(store->LastError()));
}

void TestPgCompanyStore::lostConnectionEndsAnOpenGroup() {
    const QString path = makeFixtureCompany();
    auto store = connected(path);
    QVERIFY(store->BeginWrites());
    QVERIFY(store->AddStock(QStringLiteral("ABC-008"), QStringLiteral("Copy")));
    QVERIFY(terminateSessionsOf(path));
    // The write waits to be sent with the group, so the loss shows at the commit at the latest.
    store->PutStockField(QStringLiteral("MEMO"), QStringLiteral("lost"));
    QVERIFY(!store->CommitWrites());
    QVERIFY2(!store->LastError().isEmpty(), "a failed commit says why");
    // Nothing of the group is in the company, and the session goes on.
    QVERIFY2(store->StockCount() == QStringLiteral("6"), qPrintable(store->LastError()));
    QVERIFY(!store->FindStock(QStringLiteral("ABC-008")));
}

// A copy as the save makes it: the template looked up, a new record with every kind of
// field, its log row, all in one group. Over a network each round trip is a wait.
void TestPgCompanyStore::saveTakesFewRoundTrips() {
    const QString path = makeFixtureCompany();
    auto store = connected(path);
    const long long before = ServerRoundTrips(*store);
    QVERIFY(before >= 0);
    QVERIFY(store->FindStock(QStringLiteral("ABC")));
    const QString memo = store->GetStockField(QStringLiteral("MEMO"));
    QVERIFY(store->BeginWrites());
    QVERIFY2(store->AddStock(QStringLiteral("ABC-008"), QStringLiteral("Copy")),
             qPrintable(store->LastError()));
    int writes = 0;
    const auto put = [&](const QString& name, const QString& value) {
        ++writes;
        return store->PutStockField(name, value);
    };
    for (int slot = 1; slot <= 50; ++slot) {
        QVERIFY(put(ComponentCodeFieldName(slot), QStringLiteral("PART%1").arg(slot)));
        QVERIFY(put(ComponentQtyFieldName(slot), QString::number(slot)));
    }
    for (int table = 0; table < 5; ++table) {
        for (int level = 1; level <= 10; ++level) {
            QVERIFY(put(DiscountQtyFieldName(table, level), QString::number(level * 10)));
            QVERIFY(put(DiscountRateFieldName(table, level), QString::number(level)));
        }
    }
    QVERIFY(put(QStringLiteral("MEMO"), memo));
    QVERIFY(put(QStringLiteral("SALES_PRICE"), QStringLiteral("120.5")));
    // A field written twice keeps its last value.
    QVERIFY(put(QStringLiteral("SALES_PRICE"), QStringLiteral("121.5")));
    CopyLogEntry row;
    row.templateCode = QStringLiteral("ABC");
    row.newCode = QStringLiteral("ABC-008");
    row.bomLines = 50;
    QVERIFY(store->AddCopyLog(row));
    QVERIFY2(store->CommitWrites(), qPrintable(store->LastError()));
    const long long trips = ServerRoundTrips(*store) - before;
    QVERIFY2(trips <= 4,
             qPrintable(QString("%1 round trips for %2 writes").arg(trips).arg(writes)));

    auto reader = connected(path, QStringLiteral("CLERK"), QStringLiteral("other"));
    QVERIFY(reader->FindStock(QStringLiteral("ABC-008")));
    QCOMPARE(reader->GetStockField(QStringLiteral("COMPONENT_CODE_50")), QStringLiteral("PART50"));
    QCOMPARE(reader->GetStockField(QStringLiteral("COMPONENT_QTY_49")), QStringLiteral("49"));
    QCOMPARE(reader->GetStockField(DiscountRateFieldName(4, 10)), QStringLiteral("10"));
    QCOMPARE(reader->GetStockField(QStringLiteral("SALES_PRICE")), QStringLiteral("121.5"));
    QCOMPARE(reader->GetStockField(QStringLiteral("MEMO")), QStringLiteral("Line one\nLine two"));
    QVector<CopyLogEntry> rows;
    QVERIFY(reader->ReadCopyLog(QDateTime(), &rows));
    QCOMPARE(rows.size(), 1);
}

// A rule of the server's (here a check an administrator added) refuses one write of a group:
// the writes were sent together, and still the failure names the field and nothing is kept.
void TestPgCompanyStore::refusedGroupWriteNamesItsField_data() {
    QTest::addColumn<bool>("newRecord");
    QTest::newRow("the added record") << true;
    QTest::newRow("an existing record") << false;
}

void TestPgCompanyStore::refusedGroupWriteNamesItsField() {
    QFETCH(bool, newRecord);
    const QString path = makeFixtureCompany();
    QVERIFY(ServerExec(path, "ALTER TABLE stock ADD CONSTRAINT no_refused "
                             "CHECK (custom_2 <> 'refused')"));
    auto store = connected(path);
    QVERIFY(store->BeginWrites());
    if (newRecord)
        QVERIFY(store->AddStock(QStringLiteral("ABC-008"), QStringLiteral("Copy")));
    else
        QVERIFY(store->FindStock(QStringLiteral("PART1")));
    QVERIFY(store->PutStockField(QStringLiteral("SALES_PRICE"), QStringLiteral("7")));
    QVERIFY(store->PutStockField(QStringLiteral("CUSTOM_2"), QStringLiteral("refused")));
    QVERIFY(store->PutStockField(QStringLiteral("MEMO"), QStringLiteral("after")));
    CopyLogEntry row;
    row.templateCode = QStringLiteral("ABC");
    row.newCode = QStringLiteral("ABC-008");
    QVERIFY(store->AddCopyLog(row));
    QVERIFY(!store->CommitWrites());
    QVERIFY2(store->LastError().contains(QLatin1String("Writing CUSTOM_2 failed")),
             qPrintable(store->LastError()));
    QCOMPARE(store->LastErrorKind() == StoreErrorKind::None, false);
    store.reset();
    QCOMPARE(ServerText(path, "SELECT count(*) FROM stock WHERE stock_code = 'ABC-008'"),
             QStringLiteral("0"));
    QCOMPARE(ServerText(path, "SELECT sales_price FROM stock WHERE stock_code = 'PART1'"),
             QStringLiteral("5"));
    QCOMPARE(ServerText(path, "SELECT count(*) FROM copy_log"), QStringLiteral("0"));
}

// The product view's look-ups: the product, each of its 50 components (one of them missing),
// the product again. A component changed after the view is read afresh.
void TestPgCompanyStore::productViewTakesTwoRoundTrips() {
    const QString path = makeFixtureCompany();
    auto store = connected(path);
    QVERIFY(store->AddStock(QStringLiteral("BIG"), QStringLiteral("Fifty parts")));
    for (int slot = 1; slot <= 50; ++slot) {
        const QString code = slot == 50 ? QStringLiteral("GONE") : QStringLiteral("P%1").arg(slot);
        QVERIFY(store->PutStockField(ComponentCodeFieldName(slot), code));
        QVERIFY(store->PutStockField(ComponentQtyFieldName(slot), QStringLiteral("1")));
    }
    for (int slot = 1; slot < 50; ++slot) {
        QVERIFY(
            store->AddStock(QStringLiteral("P%1").arg(slot), QStringLiteral("Part %1").arg(slot)));
        QVERIFY(store->PutStockField(QStringLiteral("LAST_PURCHASE_PRICE"), QString::number(slot)));
    }
    const long long before = ServerRoundTrips(*store);
    QVERIFY(store->FindStock(QStringLiteral("BIG")));
    QStringList codes;
    for (int slot = 1; slot <= 50; ++slot)
        codes << store->GetStockField(ComponentCodeFieldName(slot));
    for (const QString& code : codes) {
        const bool known = code != QLatin1String("GONE");
        QCOMPARE(store->FindStock(code), known);
        if (known) {
            QCOMPARE(store->GetStockField(QStringLiteral("DESCRIPTION")),
                     QStringLiteral("Part ") + code.mid(1));
            QCOMPARE(store->GetStockField(QStringLiteral("LAST_PURCHASE_PRICE")), code.mid(1));
        } else {
            QCOMPARE(store->LastError(), QStringLiteral("Stock code GONE was not found"));
        }
    }
    QVERIFY(store->FindStock(QStringLiteral("BIG")));
    QCOMPARE(store->GetStockField(QStringLiteral("DESCRIPTION")), QStringLiteral("Fifty parts"));
    const long long trips = ServerRoundTrips(*store) - before;
    QVERIFY2(trips <= 2, qPrintable(QString("%1 round trips").arg(trips)));

    QVERIFY(ServerExec(path, "UPDATE stock SET description = 'Changed' WHERE stock_code = 'P7'"));
    QVERIFY(store->FindStock(QStringLiteral("P7")));
    QCOMPARE(store->GetStockField(QStringLiteral("DESCRIPTION")), QStringLiteral("Changed"));
}

void TestPgCompanyStore::sortOrderIsBinary() {
    const QString path = makeFixtureCompany();
    auto store = connected(path);
    for (const char* code : {"ABC-010", "ABC 1", "ABC-", "abc", "Abc", "ABC/002", "ÄBC", "0AB"})
        QVERIFY2(store->AddStock(QString::fromUtf8(code), QString()),
                 qPrintable(store->LastError()));
    QStringList codes;
    store->StartStockScan(QString(), QString());
    while (store->NextStock())
        codes << store->GetStockField(QStringLiteral("STOCK_CODE"));
    QStringList sorted = codes;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    QCOMPARE(codes, sorted);
    QVERIFY(codes.indexOf(QStringLiteral("ABC")) < codes.indexOf(QStringLiteral("ABC-002")));
}

void TestPgCompanyStore::builderCommandsOnAUri() {
    const QString path = makeFixtureCompany();
    QString error;
    QVERIFY(!AddUser(path, QStringLiteral("clerk"), QStringLiteral("x"), &error));
    QCOMPARE(error, QStringLiteral("User clerk already exists"));
    // Import: one transaction, a bad row stops it with its line and nothing is added.
    QVERIFY(!ImportCsvData(path, "STOCK_CODE,SALES_PRICE\r\nNEW1,1\r\nABC,2\r\n", &error));
    QCOMPARE(error, QStringLiteral("Line 3: stock code ABC already exists"));
    QVERIFY(!ImportCsvData(path, "STOCK_CODE,SALES_PRICE\r\nNEW1,1\r\nNEW2,x\r\n", &error));
    QVERIFY2(error.startsWith(QStringLiteral("Line 3: SALES_PRICE")), qPrintable(error));
    int imported = 0;
    QVERIFY2(ImportCsvData(path, "STOCK_CODE,SALES_PRICE\r\nNEW1,1.5\r\n", &error, &imported),
             qPrintable(error));
    QCOMPARE(imported, 1);
    QVector<QPair<QString, QString>> record;
    QVERIFY2(ReadStockRecord(path, QStringLiteral("NEW1"), &record, &error), qPrintable(error));
    QCOMPARE(record.at(2), qMakePair(QStringLiteral("SALES_PRICE"), QStringLiteral("1.5")));
    QVERIFY(!ReadStockRecord(path, QStringLiteral("NOPE"), &record, &error));
    QVERIFY(error.contains(QStringLiteral("not found")));
    // Export gives what the SQLite company of the same data gives.
    QByteArray exported;
    {
        QBuffer buffer(&exported);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY2(ExportCsv(path, buffer, &error), qPrintable(error));
    }
    QTemporaryDir dir;
    const QString folder = CopyFixtureCompany(dir.filePath(QStringLiteral("c")));
    QVERIFY(ImportCsvData(folder, "STOCK_CODE,SALES_PRICE\r\nNEW1,1.5\r\n", &error));
    QByteArray fromFolder;
    {
        QBuffer buffer(&fromFolder);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY2(ExportCsv(folder, buffer, &error), qPrintable(error));
    }
    QCOMPARE(exported, fromFolder);
    // The demo company goes into an empty database as well.
    const QString demo = NewTestDatabase();
    QVERIFY2(CreateDemoCompany(demo, false, &error), qPrintable(error));
    QCOMPARE(ReadPostgresCompanyInfo(demo).name, QStringLiteral("Replikat Demo Ltd"));
    auto store = createComponent();
    QVERIFY2(store->Connect(demo, QStringLiteral("MANAGER"), QString()),
             qPrintable(store->LastError()));
    QVERIFY(store->StockCount().toInt() > 50);
    // A second build is refused and leaves the company as it was.
    QVERIFY(!CreateDemoCompany(demo, true, &error));
    QVERIFY(error.contains(QStringLiteral("already holds a company")));
    QCOMPARE(ReadPostgresCompanyInfo(demo).name, QStringLiteral("Replikat Demo Ltd"));
}

// A build that fails part-way (a stock code twice) takes back exactly what it made, so the
// next create on the same database succeeds.
void TestPgCompanyStore::failedBuildLeavesTheDatabaseEmpty() {
    const QString uri = NewTestDatabase();
    QVERIFY(!uri.isEmpty());
    int n = 0;
    QString error;
    QVERIFY(!store::BuildCompany(
        uri, QStringLiteral("Half Ltd"), QStringLiteral("12"),
        [&n](store::RecordValues& r) {
            if (++n > 3)
                return false;
            r.setText(QStringLiteral("STOCK_CODE"),
                      n == 3 ? QStringLiteral("A1") : QStringLiteral("A%1").arg(n));
            return true;
        },
        &error));
    QVERIFY2(error.contains(QStringLiteral("A1")), qPrintable(error));
    QCOMPARE(ServerText(uri, "SELECT count(*) FROM pg_catalog.pg_class c JOIN "
                             "pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                             "WHERE n.nspname = current_schema()"),
             QStringLiteral("0"));
    QCOMPARE(ServerText(uri, "SELECT count(*) FROM pg_catalog.pg_proc p JOIN "
                             "pg_catalog.pg_namespace n ON n.oid = p.pronamespace "
                             "WHERE n.nspname = current_schema()"),
             QStringLiteral("0"));
    QVERIFY2(
        CreateCompany(uri, QStringLiteral("Second Try Ltd"), 2, 2, QStringLiteral("12"), &error),
        qPrintable(error));
}

// What a role with write rights might try on the log beside the program: every statement
// that would change, remove or empty its rows is refused, in a new company and in one brought
// from the format before the TRUNCATE guard.
void TestPgCompanyStore::copyLogRefusesTampering_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("upgraded");
    const QList<QPair<const char*, QString>> attacks{
        {"update", "UPDATE copy_log SET user_name = 'NOBODY'"},
        {"delete", "DELETE FROM copy_log"},
        {"truncate", "TRUNCATE copy_log"},
        {"truncate, restart identity", "TRUNCATE copy_log RESTART IDENTITY CASCADE"},
        {"upsert", "INSERT INTO copy_log SELECT id, made_at, 'FORGED', template_code, new_code, "
                   "cost, sales_price, bom_lines FROM copy_log "
                   "ON CONFLICT (id) DO UPDATE SET user_name = excluded.user_name"},
    };
    for (const auto& [name, sql] : attacks) {
        QTest::addRow("%s", name) << sql << false;
        QTest::addRow("%s, upgraded company", name) << sql << true;
    }
}

void TestPgCompanyStore::copyLogRefusesTampering() {
    QFETCH(QString, sql);
    QFETCH(bool, upgraded);
    const QString path = makeFixtureCompany();
    if (upgraded)
        QVERIFY(ServerExec(path, "DROP TRIGGER copy_log_no_truncate ON copy_log; "
                                 "DROP TABLE recost_log; DROP FUNCTION recost_log_refuse(); "
                                 "UPDATE meta SET value = '2' WHERE key = 'schema_version'"));
    auto store = connected(path);
    CopyLogEntry entry;
    entry.templateCode = QStringLiteral("ABC");
    entry.newCode = QStringLiteral("ABC-008");
    QVERIFY2(store->AddCopyLog(entry), qPrintable(store->LastError()));
    store.reset();
    QCOMPARE(ServerText(path, "SELECT value FROM meta WHERE key = 'schema_version'"),
             QString::number(store::kSchemaVersion));
    const char* rows = "SELECT string_agg(id || user_name || new_code, ';') FROM copy_log";
    const QString before = ServerText(path, rows);
    QVERIFY(before.contains(QStringLiteral("MANAGER")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot be changed")));
    QVERIFY(!ServerExec(path, sql));
    QCOMPARE(ServerText(path, rows), before);
}

// A server process that stops answering (here stopped with SIGSTOP: its kernel still
// acknowledges every packet) ends the statement after the address's wait, with a message
// naming the server and the wait, and the store reports a lost connection.
void TestPgCompanyStore::frozenServerEndsTheWait_data() {
    QTest::addColumn<QString>("op");
    QTest::newRow("look-up") << "find";
    QTest::newRow("write in a group") << "write";
    QTest::newRow("commit") << "commit";
    QTest::newRow("count") << "count";
}

void TestPgCompanyStore::frozenServerEndsTheWait() {
    QFETCH(QString, op);
    const QString path = makeFixtureCompany();
    const QString address =
        path + (path.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) +
        QStringLiteral("statement_timeout=1500");
    auto store = connected(address);
    QVERIFY(op == QLatin1String("find") || op == QLatin1String("count") || store->BeginWrites());
    const QString pidText =
        ServerText(path, QStringLiteral("SELECT pid FROM pg_stat_activity WHERE datname = '%1' AND "
                                        "application_name = 'replikat' AND pid <> pg_backend_pid()")
                             .arg(DatabaseOf(path)));
    const pid_t backend = static_cast<pid_t>(pidText.toInt());
    QVERIFY2(backend > 0, qPrintable(pidText));
    QCOMPARE(::kill(backend, SIGSTOP), 0);
    QElapsedTimer timer;
    timer.start();
    bool ok = true;
    if (op == QLatin1String("find"))
        ok = store->FindStock(QStringLiteral("ABC"));
    else if (op == QLatin1String("write")) // the look-up sends the group's writes first
        ok = store->AddStock(QStringLiteral("ABC-008"), QStringLiteral("Copy")) &&
             store->PutStockField(QStringLiteral("MEMO"), QStringLiteral("sent")) &&
             store->FindStock(QStringLiteral("ABC"));
    else if (op == QLatin1String("commit"))
        ok = store->AddStock(QStringLiteral("ABC-008"), QStringLiteral("Copy")) &&
             store->CommitWrites();
    else
        ok = store->StockCount() != QStringLiteral("0") && store->LastError().isEmpty();
    const qint64 waited = timer.elapsed();
    ::kill(backend, SIGCONT);
    QVERIFY(!ok);
    QVERIFY2(waited >= 1500 && waited < 15000, qPrintable(QString::number(waited)));
    QCOMPARE(store->LastErrorKind(), StoreErrorKind::ConnectionLost);
    QVERIFY2(store->LastError().contains(QStringLiteral("did not answer within 1.5 seconds")),
             qPrintable(store->LastError()));
    QVERIFY2(store->LastError().contains(QStringLiteral("the server at")) ||
                 store->LastError().contains(QStringLiteral("the local server")),
             qPrintable(store->LastError()));
    if (op == QLatin1String("write")) {
        store->AbandonWrites();
        QCOMPARE(ServerText(path, "SELECT count(*) FROM stock WHERE stock_code = 'ABC-008'"),
                 QStringLiteral("0"));
    }
    // The server may run a COMMIT it had already received once it goes on: the caller is
    // told that the writes may have been kept, never that they were not.
    if (op == QLatin1String("commit"))
        QVERIFY2(store->LastError().contains(QLatin1String("may have kept the writes")),
                 qPrintable(store->LastError()));
}

// A role that may connect but not read the company's tables meets a refusal of access, not
// a database said to hold no company.
void TestPgCompanyStore::roleWithoutRightsIsRefusedAccess() {
    const QString path = makeFixtureCompany();
    const QString role = QStringLiteral("norights_%1").arg(QCoreApplication::applicationPid());
    QVERIFY(ServerExec(path, QStringLiteral("DROP ROLE IF EXISTS %1; CREATE ROLE %1 LOGIN "
                                            "PASSWORD 'pw'")
                                 .arg(role)));
    QString uri = path;
    uri.insert(uri.indexOf(QLatin1String("://")) + 3, role + QStringLiteral(":pw@"));
    auto store = createComponent();
    QVERIFY(!store->Connect(uri, QStringLiteral("MANAGER"), QStringLiteral("secret")));
    const QString message = store->LastError();
    ServerExec(path, QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
    QVERIFY2(message.contains(QStringLiteral("the server refused access")), qPrintable(message));
    QVERIFY2(!message.contains(QStringLiteral("holds no Replikat company")), qPrintable(message));
    QVERIFY(!message.contains(QStringLiteral(":pw@")));
}

QTEST_GUILESS_MAIN(TestPgCompanyStore)
#include "test_pgcompanystore.moc"
