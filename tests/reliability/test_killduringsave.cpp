// A save killed with SIGKILL at a random point never corrupts the company, never changes
// any record but the one being created, leaves that one either absent or whole (every field
// as an undisturbed save writes it), and never leaves the user's session hold behind.
#include "kitcompany.h"
#include "workerprocess.h"

#include "stockdata/companystore.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <signal.h>

using namespace replikat;
using namespace replikat::test;

class TestKillDuringSave : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void killedSavesLoseNothing();
};

void TestKillDuringSave::killedSavesLoseNothing() {
    QTemporaryDir dir;
    QString error;
    QVERIFY2(MakeKitCompany(dir.path(), &error), qPrintable(error));
    const auto before = RowsByCode(ExportAll(dir.path()));
    QVERIFY(before.contains("KIT"));

    // One undisturbed save tells how long a save takes after READY.
    QProcess full;
    StartWorker(full, dir.path(), "MANAGER", kKitManagerPassword, "KIT", "KIT-000", "Copy");
    QVERIFY(WaitReady(full));
    QElapsedTimer saveTime;
    saveTime.start();
    QVERIFY(full.waitForFinished(60000));
    const qint64 fullMs = qMax<qint64>(saveTime.elapsed(), 5);
    QCOMPARE(full.readAll().trimmed(), QByteArray("SAVED"));
    const QByteArray wholeCopy = RowsByCode(ExportAll(dir.path())).value("KIT-000");
    QVERIFY(wholeCopy.startsWith("KIT-000,"));
    // The row of a whole copy under another code: only its leading code cell differs.
    const auto wholeCopyAs = [&wholeCopy](const QString& code) -> QByteArray {
        return code.toUtf8() + wholeCopy.mid(int(qstrlen("KIT-000")));
    };

    const int kills = qEnvironmentVariableIntValue("REPLIKAT_KILLS") > 0
                          ? qEnvironmentVariableIntValue("REPLIKAT_KILLS")
                          : 200;
    QRandomGenerator rng(20261213);
    int killedMidSave = 0;
    int finishedFirst = 0;
    int copiesKept = 0;
    auto known = before;
    known.insert("KIT-000", wholeCopy);
    for (int i = 1; i <= kills; ++i) {
        const QString code = QStringLiteral("KIT-%1").arg(i, 3, 10, QLatin1Char('0'));
        QProcess worker;
        StartWorker(worker, dir.path(), "MANAGER", kKitManagerPassword, "KIT", code, "Copy");
        QVERIFY2(WaitReady(worker), qPrintable(QString("worker %1 not ready").arg(i)));
        QThread::usleep(rng.bounded(static_cast<quint32>(fullMs * 1100)));
        if (worker.state() == QProcess::Running) {
            ::kill(static_cast<pid_t>(worker.processId()), SIGKILL);
            ++killedMidSave;
        } else {
            ++finishedFirst;
        }
        worker.waitForFinished(10000);

        QCOMPARE(IntegrityCheck(dir.path()), QStringLiteral("ok"));
        const auto after = RowsByCode(ExportAll(dir.path()));
        // Every record that existed before this save, earlier copies included, is unchanged.
        for (auto it = known.cbegin(); it != known.cend(); ++it)
            QVERIFY2(after.value(it.key()) == it.value(),
                     qPrintable(QString("record %1 changed after kill %2").arg(it.key()).arg(i)));
        for (const QString& key : after.keys())
            QVERIFY2(known.contains(key) || key == code,
                     qPrintable(QString("unexpected record %1").arg(key)));
        // All or nothing: the copy this worker was making is absent or whole.
        if (after.contains(code)) {
            ++copiesKept;
            QVERIFY2(after.value(code) == wholeCopyAs(code),
                     qPrintable(QString("copy %1 is not whole after kill %2:\n%3\n%4")
                                    .arg(code)
                                    .arg(i)
                                    .arg(QString::fromUtf8(after.value(code)))
                                    .arg(QString::fromUtf8(wholeCopyAs(code)))));
            known.insert(code, after.value(code));
        }

        // The hold died with the process, and the company opens again.
        QVERIFY(ReadCompanyInfo(dir.path()).ok);
        auto store = CreateCompanyStore();
        QVERIFY2(store->Connect(dir.path(), "MANAGER", kKitManagerPassword),
                 qPrintable(store->LastError()));
        QVERIFY(store->FindStock("KIT"));
        QVERIFY(store->Disconnect());
    }
    qInfo("kills: %d in all, %d mid-save, %d saves finished before the kill, %d whole copies "
          "kept; save %lld ms",
          kills, killedMidSave, finishedFirst, copiesKept, fullMs);
}

int main(int argc, char** argv) {
    // Two hundred logins and kills outlast QtTest's default limit per test function on a
    // busy machine; the test's own ctest timeout is the bound that counts.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "1440000");
    QCoreApplication app(argc, argv);
    TestKillDuringSave test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_killduringsave.moc"
