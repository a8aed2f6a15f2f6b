// Two users save the same proposed code at the same moment: exactly one record is created,
// complete; the other save is refused because the code already exists, and overwrites nothing.
#include "kitcompany.h"
#include "workerprocess.h"

#include "stockdata/companybuilder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace replikat;
using namespace replikat::test;

// Runs the same race as the server test, but against a company kept in a temporary folder.
class TestRacingSaves : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void exactlyOneWins();
};

namespace {

// The first pair with a matching name wins; an absent field reads "<missing>" so a failed
// comparison shows it plainly.
QString field(const QVector<QPair<QString, QString>>& fields, const QString& name) {
    for (const auto& f : fields) {
        if (f.first == name)
            return f.second;
    }
    return QStringLiteral("<missing>");
}

} // namespace

void TestRacingSaves::exactlyOneWins() {
    QTemporaryDir dir;
    QString error;
    // The company, the go files and every worker share this one temporary folder, which is removed
    // when the test ends.
    QVERIFY2(MakeKitCompany(dir.path(), &error), qPrintable(error));
    const auto before = RowsByCode(ExportAll(dir.path()));

    // Without a positive REPLIKAT_RACES the test runs 40 races, each on a new padded code such as
    // "KIT-040".
    const int races = qEnvironmentVariableIntValue("REPLIKAT_RACES") > 0
                          ? qEnvironmentVariableIntValue("REPLIKAT_RACES")
                          : 40;
    int managerWon = 0;
    int clerkWon = 0;
    for (int i = 1; i <= races; ++i) {
        const QString code = QStringLiteral("KIT-%1").arg(i, 3, 10, QLatin1Char('0'));
        const QString go = dir.filePath(QStringLiteral("go-%1").arg(i));
        // Set before the workers start, since each child copies the environment at start.
        qputenv("REPLIKAT_GO_FILE", go.toLocal8Bit());
        QProcess manager;
        QProcess clerk;
        StartWorker(manager, dir.path(), "MANAGER", kKitManagerPassword, "KIT", code, "By manager");
        StartWorker(clerk, dir.path(), "CLERK", kKitClerkPassword, "KIT", code, "By clerk");
        QVERIFY(WaitReady(manager));
        QVERIFY(WaitReady(clerk));
        // Created only once both workers are READY, so it releases them together.
        QFile(go).open(QIODevice::WriteOnly);
        QVERIFY(manager.waitForFinished(60000));
        QVERIFY(clerk.waitForFinished(60000));
        const QByteArray m = manager.readAll().trimmed();
        const QByteArray c = clerk.readAll().trimmed();

        const bool managerSaved = m == "SAVED";
        const bool clerkSaved = c == "SAVED";
        // Both saving or both failing ends the test, with the two outputs shown.
        QVERIFY2(managerSaved != clerkSaved,
                 qPrintable(QString("race %1: %2 / %3")
                                .arg(i)
                                .arg(QString::fromUtf8(m), QString::fromUtf8(c))));
        const QByteArray loser = managerSaved ? c : m;
        // The reason, not any failure: the window asks about a code taken meanwhile only when
        // the store says the code already exists (a lock given up on would read otherwise).
        QVERIFY2(loser.startsWith("Failed to Create New Product - ") &&
                     loser.contains(QByteArray("Stock code " + code.toUtf8() + " already exists")),
                 loser.constData());
        // Counts are only logged; either worker may win any race.
        managerSaved ? ++managerWon : ++clerkWon;

        QVector<QPair<QString, QString>> record;
        QVERIFY2(ReadStockRecord(dir.path(), code, &record, &error), qPrintable(error));
        QCOMPARE(field(record, "DESCRIPTION"),
                 managerSaved ? QStringLiteral("By manager") : QStringLiteral("By clerk"));
        QCOMPARE(field(record, "COMPONENT_CODE_50"), QStringLiteral("PART50"));
        QCOMPARE(field(record, "DISC_ELEVEL_10_QTY"), QStringLiteral("104"));
        QCOMPARE(field(record, "MEMO"), QStringLiteral("Line one\nLine two"));
    }
    qunsetenv("REPLIKAT_GO_FILE");

    const auto after = RowsByCode(ExportAll(dir.path()));
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(after.value(it.key()), it.value());
    // With 40 races, exactly 40 new rows and no other change.
    QCOMPARE(after.size(), before.size() + races);
    qInfo("races: %d, won by MANAGER %d, by CLERK %d", races, managerWon, clerkWon);
}

QTEST_GUILESS_MAIN(TestRacingSaves)
#include "test_racingsaves.moc"
