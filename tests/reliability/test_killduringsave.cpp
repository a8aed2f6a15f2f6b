// A save killed with SIGKILL at a random point never corrupts the company, never changes
// any record but the one being created, leaves that one either absent or whole (every field
// as an undisturbed save writes it), keeps it whenever the commit has returned, and never leaves
// the user's session hold behind. Most kills are aimed between the record's creation and the
// commit's return, and the worker's marks show where each landed.
#include "kitcompany.h"
#include "workerprocess.h"

#include "stockdata/companystore.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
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

    // The worker marks when its record is added and when the commit has returned.
    qputenv("REPLIKAT_SAVE_MARKS", "1");
    // One undisturbed save tells when, after READY, the two marks come.
    QProcess full;
    StartWorker(full, dir.path(), "MANAGER", kKitManagerPassword, "KIT", "KIT-000", "Copy");
    QVERIFY(WaitReady(full));
    QElapsedTimer saveTime;
    saveTime.start();
    qint64 addedMs = -1;
    qint64 committedMs = -1;
    QByteArray said;
    while (full.waitForReadyRead(60000) || full.canReadLine()) {
        while (full.canReadLine()) {
            const QByteArray line = full.readLine().trimmed();
            if (line == "ADDED")
                addedMs = saveTime.elapsed();
            else if (line == "COMMITTED")
                committedMs = saveTime.elapsed();
            else
                said += line;
        }
    }
    QVERIFY(full.state() == QProcess::NotRunning || full.waitForFinished(60000));
    QCOMPARE(full.exitCode(), 0);
    said += full.readAll().trimmed();
    QCOMPARE(said, QByteArray("SAVED"));
    QVERIFY2(addedMs >= 0 && committedMs >= addedMs,
             qPrintable(QString("marks at %1 and %2 ms").arg(addedMs).arg(committedMs)));
    // Most kills are aimed at the writes: a random moment after the worker says the record is
    // added, within a span that follows how long the writes take on this machine now (shorter
    // after a kill that came too late, longer after one that landed within). Every fifth kill
    // comes soon after READY, around the record's creation.
    double writesUs = std::max<double>(1000, (committedMs - addedMs) * 1000.0);
    const double addedUs = std::max<double>(1000, addedMs * 1000.0);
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
    int killedBeforeAdd = 0;
    int killedBetween = 0; // the record added, the commit not yet returned
    int killedAfterCommit = 0;
    int finishedFirst = 0;
    int copiesKept = 0;
    auto known = before;
    known.insert("KIT-000", wholeCopy);
    for (int i = 1; i <= kills; ++i) {
        const QString code = QStringLiteral("KIT-%1").arg(i, 3, 10, QLatin1Char('0'));
        QProcess worker;
        StartWorker(worker, dir.path(), "MANAGER", kKitManagerPassword, "KIT", code, "Copy");
        QVERIFY2(WaitReady(worker), qPrintable(QString("worker %1 not ready").arg(i)));
        const bool atWrites = i % 5 != 0;
        QByteArray marks;
        if (atWrites) {
            while (!marks.contains("ADDED\n") && worker.waitForReadyRead(20000))
                marks += worker.readAll();
        }
        const double spanUs = atWrites ? writesUs * 1.2 : addedUs * 1.5;
        QThread::usleep(rng.bounded(static_cast<quint32>(spanUs) + 1));
        const bool killed = worker.state() == QProcess::Running;
        if (killed)
            ::kill(static_cast<pid_t>(worker.processId()), SIGKILL);
        worker.waitForFinished(10000);
        marks += worker.readAll();
        const bool added = marks.contains("ADDED\n");
        const bool committed = marks.contains("COMMITTED\n");
        if (atWrites && killed && committed)
            writesUs = std::max(1000.0, writesUs * 0.7);
        else if (atWrites && killed && added)
            writesUs *= 1.05;
        if (!killed)
            ++finishedFirst;
        else if (!added)
            ++killedBeforeAdd;
        else if (!committed)
            ++killedBetween;
        else
            ++killedAfterCommit;

        QCOMPARE(IntegrityCheck(dir.path()), QStringLiteral("ok"));
        const auto after = RowsByCode(ExportAll(dir.path()));
        // Every record that existed before this save, earlier copies included, is unchanged.
        for (auto it = known.cbegin(); it != known.cend(); ++it)
            QVERIFY2(after.value(it.key()) == it.value(),
                     qPrintable(QString("record %1 changed after kill %2").arg(it.key()).arg(i)));
        for (const QString& key : after.keys())
            QVERIFY2(known.contains(key) || key == code,
                     qPrintable(QString("unexpected record %1").arg(key)));
        // A commit that returned True is kept.
        QVERIFY2(!committed || after.contains(code),
                 qPrintable(QString("copy %1 lost after its commit returned").arg(code)));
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
    qunsetenv("REPLIKAT_SAVE_MARKS");
    qInfo("kills: %d in all; %d before the record was added, %d between it and the commit's "
          "return, %d after; %d saves finished first; %d whole copies kept; marks at %lld and "
          "%lld ms",
          kills, killedBeforeAdd, killedBetween, killedAfterCommit, finishedFirst, copiesKept,
          addedMs, committedMs);
    // Kills that miss the writes prove nothing of them.
    QVERIFY2(killedBetween * 2 >= kills,
             qPrintable(QString("only %1 of %2 kills landed between the record's creation and "
                                "the commit's return")
                            .arg(killedBetween)
                            .arg(kills)));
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
