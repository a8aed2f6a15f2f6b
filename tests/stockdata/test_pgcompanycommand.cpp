// The replikat-company commands on a company kept on a PostgreSQL server.
#include "pgtestserver.h"
#include "testsupport.h"
#include "useradmincases.h"

#include "stockdata/postgres/pgcompanystore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace replikat;
using namespace replikat::test;

namespace {

using Run = replikat::test::AdminRun;

Run run(const QStringList& args, const QByteArray& input = QByteArray()) {
    return replikat::test::RunAdminCommand(args, input);
}

} // namespace

class TestPgCompanyCommand : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void everyCommandTakesAUri();
    void createRefusesADatabaseInUse();
    void unreachableServer();
    void passwordInTheAddressIsRefused_data();
    void passwordInTheAddressIsRefused();
    void twoBulkRunsAtOnceBothFinish();
    void userAdministration();
};

void TestPgCompanyCommand::initTestCase() {
    REPLIKAT_REQUIRE_TEST_SERVER();
}

void TestPgCompanyCommand::everyCommandTakesAUri() {
    const QString uri = NewTestDatabase();
    QVERIFY(!uri.isEmpty());
    Run r = run({"create", uri, "--name", "Shared Shop", "--qty-dp", "1", "--unit-dp", "3"});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    r = run({"add-user", uri, "ANNA"}, "anna-pw\n");
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QTemporaryDir dir;
    const QString csv = dir.filePath("stock.csv");
    {
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("STOCK_CODE,DESCRIPTION,SALES_PRICE,MEMO\r\n"
                "BENCH,Garden bench,120.5,\"two\nlines\"\r\n"
                "BENCH-001,Garden bench oiled,130,\r\n");
    }
    r = run({"import", uri, csv});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    r = run({"show", uri, "BENCH"});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QVERIFY(r.out.contains("SALES_PRICE=120.5\n"));
    QVERIFY(r.out.contains("MEMO=two\\nlines\n"));
    r = run({"export", uri});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(r.out.count("\r\n"), 3); // header and two records; the memo keeps its LF
    QVERIFY(r.out.contains("BENCH-001,Garden bench oiled,130,"));
    r = run({"check", uri});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(r.out, QByteArray("ok\n"));
    QVERIFY(ServerExec(uri, "ALTER TABLE stock DROP COLUMN web_image"));
    r = run({"check", uri});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.out.contains("column WEB_IMAGE is missing"), r.out.constData());
    QVERIFY(ServerExec(uri, "ALTER TABLE stock ADD COLUMN web_image text NOT NULL DEFAULT ''"));

    const CompanyInfo info = ReadPostgresCompanyInfo(uri);
    QVERIFY2(info.ok, qPrintable(info.error));
    QCOMPARE(info.name, QStringLiteral("Shared Shop"));
    auto store = CreatePostgresStore();
    QVERIFY2(store->Connect(uri, "anna", "anna-pw"), qPrintable(store->LastError()));
    QCOMPARE(store->GetSetupField("STOCK_UNITDP"), QStringLiteral("3"));
    QCOMPARE(store->StockCount(), QStringLiteral("2"));
    store.reset();

    const QString demo = NewTestDatabase();
    r = run({"demo", demo, "--practice"});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(ReadPostgresCompanyInfo(demo).dataVersion, QStringLiteral("11"));
    const QString generated = NewTestDatabase();
    r = run({"generate", generated, "--records", "500", "--seed", "7"});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    store = CreatePostgresStore();
    QVERIFY2(store->Connect(generated, "MANAGER", ""), qPrintable(store->LastError()));
    QCOMPARE(store->StockCount(), QStringLiteral("500"));
}

void TestPgCompanyCommand::createRefusesADatabaseInUse() {
    const QString uri = NewTestDatabase();
    QVERIFY(ServerExec(uri, "CREATE TABLE orders (id int)"));
    const Run r = run({"create", uri, "--name", "Shop"});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("already holds other tables (orders)"), r.err.constData());
    const Run user = run({"add-user", uri, "ANNA"}, "pw\n");
    QCOMPARE(user.exitCode, 1);
    QVERIFY2(user.err.contains("Replikat company"), user.err.constData());
}

void TestPgCompanyCommand::unreachableServer() {
    // Nothing listens on port 1; the message names the server (an IPv6 one in brackets, so
    // its port stays apart) and why.
    for (const QString& server : {QStringLiteral("127.0.0.1:1"), QStringLiteral("[::1]:1")}) {
        const QString uri = QStringLiteral("postgresql://%1/shop").arg(server);
        for (const QStringList& args :
             {QStringList{"create", uri, "--name", "Shop"}, QStringList{"show", uri, "X"},
              QStringList{"export", uri}, QStringList{"add-user", uri, "ANNA"}}) {
            const Run r = run(args, "pw\n");
            QCOMPARE(r.exitCode, 1);
            QVERIFY2(r.err.contains(server.toUtf8()) && r.err.contains("cannot be reached"),
                     r.err.constData());
        }
    }
}

// A password on the command line is refused before anything is done with the address, and
// never repeated; an address without one goes on to the server.
void TestPgCompanyCommand::passwordInTheAddressIsRefused_data() {
    QTest::addColumn<QStringList>("args");
    const QString uri = QStringLiteral("postgresql://clerk:Hidden99@127.0.0.1:1/shop");
    QTest::newRow("create") << QStringList{"create", uri, "--name", "Shop"};
    QTest::newRow("show") << QStringList{"show", uri, "X"};
    QTest::newRow("export to a file") << QStringList{"export", uri, "out.csv"};
    QTest::newRow("postgres scheme") << QStringList{"check", "postgres://u:Hidden99@db/shop"};
}

void TestPgCompanyCommand::passwordInTheAddressIsRefused() {
    QFETCH(QStringList, args);
    const Run r = run(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(".pgpass") && r.err.contains("PGPASSWORD"), r.err.constData());
    QVERIFY(!r.err.contains("Hidden99") && !r.out.contains("Hidden99"));
}

// Two users copying one template on a shared company at once: a code the other took
// meanwhile moves the copy on, and both runs make all their copies.
void TestPgCompanyCommand::twoBulkRunsAtOnceBothFinish() {
    const QString uri = NewTestDatabase();
    QVERIFY(!uri.isEmpty());
    Run r = run({"demo", uri});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    for (const char* user : {"ANNA", "BOB"}) {
        r = run({"add-user", uri, user}, "pw\n");
        QVERIFY2(r.exitCode == 0, r.err.constData());
    }
    const int each = 15;
    const QString program =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("replikat-company"));
    QProcess a;
    QProcess b;
    a.start(program,
            {"duplicate", uri, "BENCH", "--count", QString::number(each), "--user", "ANNA"});
    b.start(program,
            {"duplicate", uri, "BENCH", "--count", QString::number(each), "--user", "BOB"});
    QStringList codes;
    for (QProcess* p : {&a, &b}) {
        QVERIFY(p->waitForStarted());
        p->write("pw\n");
        p->closeWriteChannel();
    }
    for (QProcess* p : {&a, &b}) {
        QVERIFY(p->waitForFinished(180000));
        QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
        const QStringList lines =
            QString::fromUtf8(p->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), each + 1);
        for (int i = 0; i < each; ++i)
            codes << lines[i].section(' ', 0, 0);
    }
    codes.removeDuplicates();
    QCOMPARE(codes.size(), 2 * each);
    r = run({"log", uri, "--csv"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out.count('\n'), 2 * each + 1);
}

void TestPgCompanyCommand::userAdministration() {
    const QString uri = NewTestDatabase();
    QVERIFY(!uri.isEmpty());
    const Run r = run({"demo", uri});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    CheckUserAdministration(uri);
}

QTEST_GUILESS_MAIN(TestPgCompanyCommand)
#include "test_pgcompanycommand.moc"
