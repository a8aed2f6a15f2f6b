// replikat-company recost and the recosts in replikat-company log, on company folders.
#include "bomshapes.h"
#include "testsupport.h"

#include "stockdata/companybuilder.h"
#include "stockdata/companystore.h"

#include <QTemporaryDir>
#include <QTest>

using namespace replikat;
using namespace replikat::test;

namespace {

// Every call feeds the command a standard input of one newline by default; the passing tests run
// on that answer, and only the refusal rows replace it ("nope\n" for a wrong password, an empty
// array for none at all).
AdminRun run(const QStringList& args, const QByteArray& input = "\n") {
    return RunAdminCommand(args, input);
}

// Returns the stored text of one field of one stock record. When the record cannot be read it
// returns the error text instead, so a QCOMPARE against an expected value fails and prints why; a
// field that is not there yields an empty string.
QString storedField(const QString& dir, const QString& code, const QString& name) {
    QVector<QPair<QString, QString>> fields;
    QString error;
    if (!ReadStockRecord(dir, code, &fields, &error))
        return error;
    for (const auto& f : fields) {
        if (f.first == name)
            return f.second;
    }
    return QString();
}

} // namespace

// Each test builds its own company in a fresh numbered subfolder of dir_, so no test sees
// another's writes or log entries.
class TestRecostCommand : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dryRunWritesNothingThenApplyWritesAndLogs();
    void problemsAreNamed();
    void csvAndChoices();
    void refusals_data();
    void refusals();
    void userInUseElsewhere();

private:
    QTemporaryDir dir_;
    // Bumped before use, so the first company lands in folder "1", the next in "2", and so on for
    // the life of the test object.
    int made_ = 0;
    QString company(const BomShape& s) {
        const QString path = dir_.filePath(QString::number(++made_));
        QString error;
        // A failed build only warns; the test then fails on its own checks against the half-made
        // folder.
        if (!MakeShapeCompany(path, s, &error))
            qWarning("%s", qPrintable(error));
        return path;
    }
};

// Walks one company through a dry run, a real run and a repeat, checking output, stored fields and
// the log after each. With --multiplier 2 the sales price is the new cost times two, e.g. A-TOP
// cost 6 gives sales price 12, C-LOW cost 1 gives 2.
void TestRecostCommand::dryRunWritesNothingThenApplyWritesAndLogs() {
    const QString dir = company(ShapeNamed("three levels"));
    AdminRun r = run({"recost", dir, "--dry-run"});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(QString::fromUtf8(r.out),
             QStringLiteral("A-TOP  Item A-TOP  cost 0.00 -> 6.00\n"
                            "B-MID  Item B-MID  cost 0.00 -> 3.00\n"
                            "C-LOW  Item C-LOW  cost 0.00 -> 1.00\n"
                            "3 products would change, 0 unchanged, 0 cannot be recosted (3 with "
                            "a BOM checked)\n"));
    // The dry run printed 6.00 for A-TOP, yet the stored cost is still "0" and the log still has
    // no entries.
    QCOMPARE(storedField(dir, "A-TOP", "AVERAGE_COST_PRICE"), QStringLiteral("0"));
    QVERIFY(run({"log", dir}).out.endsWith("0 copies\n"));

    r = run({"recost", dir, "--multiplier", "2"});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QVERIFY2(r.out.startsWith("A-TOP  Item A-TOP  cost 0.00 -> 6.00  sales price 0.00 -> 12.00\n"),
             r.out.constData());
    QVERIFY(r.out.endsWith("3 products recosted, 0 unchanged, 0 cannot be recosted (3 with a "
                           "BOM checked)\n"));
    QCOMPARE(storedField(dir, "A-TOP", "AVERAGE_COST_PRICE"), QStringLiteral("6"));
    QCOMPARE(storedField(dir, "A-TOP", "LAST_PURCHASE_PRICE"), QStringLiteral("6"));
    QCOMPARE(storedField(dir, "A-TOP", "SALES_PRICE"), QStringLiteral("12"));

    // Once true, the costs stay: a second run has nothing to do and logs nothing more.
    r = run({"recost", dir, "--multiplier", "2"});
    QVERIFY(r.out.startsWith("0 products recosted, 3 unchanged"));

    r = run({"log", dir});
    QCOMPARE(r.exitCode, 0);
    // Expected lines: the "0 copies" header, one line per recost (A-TOP, B-MID, C-LOW), then the
    // "3 recosts" total, five in all; the repeat run added none.
    const QStringList lines = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines[0], QStringLiteral("0 copies"));
    QVERIFY2(lines[1].endsWith(QStringLiteral("  MANAGER  recost A-TOP  cost 0 -> 6  sales price "
                                              "0 -> 12")),
             qPrintable(lines[1]));
    QCOMPARE(lines[4], QStringLiteral("3 recosts"));
    r = run({"log", dir, "--recosts", "--csv"});
    QVERIFY(r.out.startsWith("WHEN,USER,STOCK_CODE,OLD_AVERAGE_COST,OLD_LAST_PURCHASE_PRICE,"
                             "NEW_COST,OLD_SALES_PRICE,NEW_SALES_PRICE\r\n"));
    // CSV rows end in CRLF. C-LOW reads old cost 0, old last purchase price 0, new cost 1, old
    // sales 0, new sales 2 (1 × 2).
    QVERIFY2(r.out.contains(",MANAGER,C-LOW,0,0,1,0,2\r\n"), r.out.constData());
    // A --since date after every entry filters all recosts out but still prints the zero total.
    QCOMPARE(run({"log", dir, "--recosts", "--since", "2999-01-01"}).out,
             QByteArray("0 recosts\n"));
    // The copies' CSV is as it always was.
    QVERIFY(run({"log", dir, "--csv"}).out.startsWith("WHEN,USER,TEMPLATE_CODE,"));
}

// In the cycle shape A and B are reported together as one cycle, D is refused because its
// component A is, and E forms a cycle with itself. A, B, D and E make the 4 that cannot be
// recosted, plus F gives 5 checked; nothing is written for the refused ones.
void TestRecostCommand::problemsAreNamed() {
    const QString dir = company(ShapeNamed("cycle"));
    const AdminRun r = run({"recost", dir});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(QString::fromUtf8(r.out),
             QStringLiteral("F  Item F  cost 0.00 -> 3.00\n"
                            "A, B  cannot be recosted: a cycle of BOMs: A, B; left unchanged\n"
                            "D  cannot be recosted: its component A cannot be recosted\n"
                            "E  cannot be recosted: a cycle of BOMs: E; left unchanged\n"
                            "1 product recosted, 0 unchanged, 4 cannot be recosted (5 with a BOM "
                            "checked)\n"));
    QCOMPARE(storedField(dir, "A", "AVERAGE_COST_PRICE"), QStringLiteral("0"));
}

// With --csv the table goes to standard output and the summary to standard error. Asking for X
// also lists SUB. New sales prices stay 0 because no multiplier is given.
void TestRecostCommand::csvAndChoices() {
    const QString dir = company(ShapeNamed("shared sub-assembly"));
    const AdminRun r = run({"recost", dir, "--dry-run", "--csv", "--code", "X"});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(r.out, QByteArray("STOCK_CODE,DESCRIPTION,STORED_COST,NEW_COST,STORED_SALES_PRICE,"
                               "NEW_SALES_PRICE\r\n"
                               "SUB,Item SUB,0,2,0,0\r\n"
                               "X,Item X,0,6,0,0\r\n"));
    QVERIFY(r.err.contains("2 products would change"));
    // Several codes after one --code, or --code again.
    QVERIFY(run({"recost", dir, "--dry-run", "--code", "X", "Y"}).out.contains("3 products"));
    QVERIFY(run({"recost", dir, "--dry-run", "--code", "Y", "--code", "SUB"})
                .out.contains("2 products would change"));
}

// Columns: arguments added after "recost <dir>", standard input, expected exit code and a fragment
// expected on standard error. Argument errors exit with 2, login failures with 1.
void TestRecostCommand::refusals_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("negative multiplier") << QStringList{"--multiplier", "-1"} << QByteArray("\n")
                                         << 2 << "--multiplier needs a number";
    QTest::newRow("two companies")
        << QStringList{"other"} << QByteArray("\n") << 2 << "too many arguments";
    QTest::newRow("empty template") << QStringList{"--template", ""} << QByteArray("\n") << 2
                                    << "--template needs a stock code";
    QTest::newRow("wrong password")
        << QStringList{} << QByteArray("nope\n") << 1 << "Wrong user name or password";
    QTest::newRow("no password") << QStringList{} << QByteArray() << 1 << "no password given";
}

void TestRecostCommand::refusals() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const QString dir = company(ShapeNamed("one level"));
    const AdminRun r = run(QStringList{"recost", dir} + args, input);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
    // Every refusal must leave the stored cost untouched.
    QCOMPARE(storedField(dir, "A", "AVERAGE_COST_PRICE"), QStringLiteral("0"));
}

// A second store connection held open as MANAGER makes the command fail with exit code 1 and an
// error carrying "(23)"; the held connection is dropped before the stored cost is read back.
void TestRecostCommand::userInUseElsewhere() {
    const QString dir = company(ShapeNamed("one level"));
    auto held = CreateCompanyStore();
    QVERIFY(held->Connect(dir, "MANAGER", QString()));
    const AdminRun r = run({"recost", dir});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("(23)"), r.err.constData());
    held->Disconnect();
    QCOMPARE(storedField(dir, "A", "AVERAGE_COST_PRICE"), QStringLiteral("0"));
}

QTEST_GUILESS_MAIN(TestRecostCommand)
#include "test_recostcommand.moc"
