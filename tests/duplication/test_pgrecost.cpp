// The recost on companies kept on the PostgreSQL server ./test.sh starts: the BOM shapes through
// the rule and the command, the log's protection, and the upgrade of an older company.
#include "bomshapes.h"
#include "pgtestserver.h"
#include "testsupport.h"

#include "duplication/recost.h"
#include "stockdata/companybuilder.h"
#include "stockdata/companystore.h"
#include "stockdata/shared/companymeta.h"

#include <QTest>

using namespace replikat;
using namespace replikat::test;

// Runs the recost against companies on a PostgreSQL server, each test on a fresh database from
// company(). Every test needs the server, so initTestCase skips the whole class when the server is
// missing.
class TestPgRecost : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void shapes_data();
    void shapes();
    void commandOnAServer();
    void theLogIsNeverChanged();
    void anOlderCompanyGetsTheLog();
    void aReaderThatThrowsLeavesTheSessionUsable();
    void anOlderCompanyGetsItsCompactBoms_data();
    void anOlderCompanyGetsItsCompactBoms();

private:
    // Makes a new server database and builds the shape's company in it. A failure is only warned
    // about, and the uri is still returned, possibly empty, so the caller's Connect or ServerExec
    // is what fails the test.
    QString company(const BomShape& shape) {
        const QString uri = NewTestDatabase();
        QString error;
        if (uri.isEmpty() || !MakeShapeCompany(uri, shape, &error))
            qWarning("%s", qPrintable(error));
        return uri;
    }
};

void TestPgRecost::initTestCase() {
    QString why;
    // QSKIP in initTestCase skips every test in the class, giving the reason
    // PostgresServerAvailable reported.
    if (!PostgresServerAvailable(&why))
        QSKIP(qPrintable(why));
}

void TestPgRecost::shapes_data() {
    // Each row carries only an index into BomShapes(), named after the shape, so the test takes
    // the shape by reference from the shared list.
    QTest::addColumn<int>("index");
    for (int i = 0; i < BomShapes().size(); ++i)
        QTest::newRow(BomShapes()[i].name) << i;
}

void TestPgRecost::shapes() {
    QFETCH(int, index);
    const BomShape& shape = BomShapes()[index];
    const QString uri = company(shape);
    auto store = CreateCompanyStore();
    // The session user is MANAGER with an empty password, and the log rows checked below must
    // carry that user.
    QVERIFY2(store->Connect(uri, "MANAGER", QString()), qPrintable(store->LastError()));
    const RecostSettings settings = SettingsFor(shape);
    const RecostPlan plan = PlanRecost(*store, settings);
    QVERIFY2(plan.ok, qPrintable(plan.error));
    // NewCosts reduces the plan's changes to a map of code to new cost, which is compared whole
    // with the shape's expected map.
    QCOMPARE(NewCosts(plan.changes), shape.changes);
    QCOMPARE(plan.problems.size(), shape.problems.size());
    QCOMPARE(plan.assemblies, shape.assemblies);
    const RecostOutcome outcome = ApplyRecost(*store, settings);
    QVERIFY2(outcome.committed, qPrintable(outcome.error));
    // Applying writes the new cost into both the average cost and the last purchase price of every
    // changed product.
    for (auto it = shape.changes.cbegin(); it != shape.changes.cend(); ++it) {
        QVERIFY(store->FindStock(it.key()));
        QCOMPARE(store->GetStockField("AVERAGE_COST_PRICE").toDouble(), it.value());
        QCOMPARE(store->GetStockField("LAST_PURCHASE_PRICE").toDouble(), it.value());
    }
    // A second plan after applying finds nothing to change, so applying again would write nothing
    // more.
    QVERIFY(PlanRecost(*store, settings).changes.isEmpty());
    store->Disconnect();
    QVector<RecostLogEntry> log;
    QString error;
    // The log is read by uri, apart from the store session. A null since reads every row here: one
    // row per changed product, each with the user and cost of its change.
    QVERIFY2(ReadCompanyRecostLog(uri, QDateTime(), &log, &error), qPrintable(error));
    QCOMPARE(log.size(), shape.changes.size());
    for (const RecostLogEntry& row : log) {
        QCOMPARE(row.user, QStringLiteral("MANAGER"));
        QCOMPARE(row.newCost, shape.changes.value(row.code));
    }
}

void TestPgRecost::commandOnAServer() {
    const QString uri = company(BomShapes()[2]); // three levels
    // A dry run only reports. Its last line counts the three products of the three-level shape
    // that would change.
    AdminRun r = RunAdminCommand({"recost", uri, "--dry-run"}, "\n");
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QVERIFY(r.out.endsWith("3 products would change, 0 unchanged, 0 cannot be recosted (3 with "
                           "a BOM checked)\n"));
    r = RunAdminCommand({"recost", uri, "--multiplier", "1.5"}, "\n");
    QVERIFY2(r.exitCode == 0, r.err.constData());
    // A-TOP's new cost is 6.00, so its sales price is 6.00 x 1.5 = 9.00. This output prints both
    // with two decimals.
    QVERIFY(r.out.startsWith("A-TOP  Item A-TOP  cost 0.00 -> 6.00  sales price 0.00 -> 9.00\n"));
    r = RunAdminCommand({"log", uri}, "\n");
    // The log prints numbers without fixed decimals: B-MID's cost is 3 and its sales price is 3 x
    // 1.5 = 4.5.
    QVERIFY2(r.out.contains("MANAGER  recost B-MID  cost 0 -> 3  sales price 0 -> 4.5\n"),
             r.out.constData());
    QVERIFY(r.out.endsWith("3 recosts\n"));
}

void TestPgRecost::theLogIsNeverChanged() {
    const QString uri = company(BomShapes()[1]);
    {
        // The store lives only inside this block, so its session has ended before the raw
        // statements run.
        auto store = CreateCompanyStore();
        QVERIFY(store->Connect(uri, "MANAGER", QString()));
        QVERIFY(ApplyRecost(*store, SettingsFor(BomShapes()[1])).committed);
    }
    // Each statement would change, empty or add to the log, and the server must refuse every one
    // of them.
    for (const char* sql :
         {"UPDATE recost_log SET new_cost = 1", "DELETE FROM recost_log", "TRUNCATE recost_log",
          "INSERT INTO recost_log SELECT * FROM recost_log"}) {
        // Each refused statement is expected to log a warning. ignoreMessage keeps the warning out
        // of the output and fails the test if no warning comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*"));
        QVERIFY2(!ServerExec(uri, QString::fromLatin1(sql)), sql);
    }
    // Shape 1 has a single change, costing 4, and that one row must still be there as it was
    // written.
    QCOMPARE(ServerText(uri, "SELECT count(*) FROM recost_log WHERE new_cost = 4"),
             QStringLiteral("1"));
}

void TestPgRecost::anOlderCompanyGetsTheLog() {
    const QString uri = company(BomShapes()[1]);
    // Dropping the log table and its refusing function, and setting the version to 2, makes the
    // company look like one made before the log existed.
    QVERIFY(ServerExec(uri, "DROP TABLE recost_log; DROP FUNCTION recost_log_refuse(); "
                            "UPDATE meta SET value = '2' WHERE key = 'schema_version'"));
    QVector<RecostLogEntry> log;
    QString error;
    // A company without the table reads as an empty log, not as an error.
    QVERIFY2(ReadCompanyRecostLog(uri, QDateTime(), &log, &error), qPrintable(error));
    QVERIFY(log.isEmpty());
    auto store = CreateCompanyStore();
    // After this session and its apply, the company must have the log with the apply's row, and
    // its stored version must be the current one.
    QVERIFY2(store->Connect(uri, "MANAGER", QString()), qPrintable(store->LastError()));
    QVERIFY(ApplyRecost(*store, SettingsFor(BomShapes()[1])).committed);
    store->Disconnect();
    QCOMPARE(ServerText(uri, "SELECT value FROM meta WHERE key = 'schema_version'"),
             QString::number(store::kSchemaVersion));
    QVERIFY(ReadCompanyRecostLog(uri, QDateTime(), &log, &error));
    QCOMPARE(log.size(), 1);
    // The refusal comes back with the upgrade: emptying the log still fails.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*"));
    QVERIFY(!ServerExec(uri, "TRUNCATE recost_log"));
}

// The batch read runs in a read-only transaction of its own outside a group: a reader that
// throws must not leave it open, or the next writes would never be kept.
void TestPgRecost::aReaderThatThrowsLeavesTheSessionUsable() {
    const QString uri = company(BomShapes()[1]);
    auto store = CreateCompanyStore();
    QVERIFY(store->Connect(uri, "MANAGER", QString()));
    // This reader throws on the first row it is handed out of ReadBomRecords.
    struct Throwing final : BomRecordReader {
        void take(const BomRecordRow&) override { throw std::runtime_error("reader failed"); }
    } throwing;
    // The batch size is 50, and the exception must pass through the read to the caller.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, store->ReadBomRecords(throwing, 50));
    QVERIFY(store->FindStock("C1"));
    // A write made after the throw must be kept. ServerText reads it back by uri, outside this
    // session.
    QVERIFY2(store->PutStockField("LAST_PURCHASE_PRICE", "2"), qPrintable(store->LastError()));
    QCOMPARE(ServerText(uri, "SELECT last_purchase_price FROM stock WHERE stock_code = 'C1'"),
             QStringLiteral("2"));
    // The same session can still plan after the failed read.
    QVERIFY(PlanRecost(*store, SettingsFor(BomShapes()[1])).ok);
}

// A company of format 3 keeps its BOMs in the slots alone: the first session gets the compact
// copy made from them by the server, and the recost finds what it found before.
void TestPgRecost::anOlderCompanyGetsItsCompactBoms_data() {
    // Uses the same rows as shapes(), one per BOM shape.
    shapes_data();
}

void TestPgRecost::anOlderCompanyGetsItsCompactBoms() {
    QFETCH(int, index);
    const BomShape& shape = BomShapes()[index];
    const QString uri = company(shape);
    // Dropping the trigger, its function and the bom_lines column, and setting the version to 3,
    // leaves the BOMs only in the component slots.
    QVERIFY(ServerExec(uri, "DROP TRIGGER stock_bom_lines ON stock; "
                            "DROP FUNCTION stock_bom_lines(); "
                            "ALTER TABLE stock DROP COLUMN bom_lines; "
                            "UPDATE meta SET value = '3' WHERE key = 'schema_version'"));
    auto store = CreateCompanyStore();
    QVERIFY2(store->Connect(uri, "MANAGER", QString()), qPrintable(store->LastError()));
    QString why;
    // BomPassesAgree must report that both BOM readings agree on the rebuilt copy. Otherwise why
    // says where they differ.
    QVERIFY2(BomPassesAgree(*store, &why), qPrintable(why));
    const RecostPlan plan = PlanRecost(*store, SettingsFor(shape));
    QVERIFY2(plan.ok, qPrintable(plan.error));
    QCOMPARE(NewCosts(plan.changes), shape.changes);
    QCOMPARE(plan.assemblies, shape.assemblies);
    // The session also raised the stored version to the current one.
    QCOMPARE(ServerText(uri, "SELECT value FROM meta WHERE key = 'schema_version'"),
             QString::number(store::kSchemaVersion));
}

QTEST_GUILESS_MAIN(TestPgRecost)
#include "test_pgrecost.moc"
