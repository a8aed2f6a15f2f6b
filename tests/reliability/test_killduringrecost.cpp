// replikat-company recost killed with SIGKILL at a random point: the company stays sound and
// holds either every new cost with its log rows or none of them.
#include "kitcompany.h"

#include "duplication/recost.h"
#include "samplecompanies/samplecompanies.h"
#include "stockdata/companybuilder.h"
#include "stockdata/companystore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <signal.h>

using namespace replikat;
using namespace replikat::test;

namespace {

// Runs the replikat-company program built beside this test; the password goes on standard input,
// and closing it ends that input.
void startRecost(QProcess& process, const QString& dir) {
    process.setProgram(QDir(QCoreApplication::applicationDirPath()).filePath("replikat-company"));
    process.setArguments({"recost", dir});
    process.start();
    process.waitForStarted();
    process.write("\n"); // MANAGER's empty password
    process.closeWriteChannel();
}

// Copies only top-level files, stopping at the first failure; QFile::copy also fails if the target
// file already exists.
bool copyCompany(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QString& name : QDir(from).entryList(QDir::Files)) {
        if (!QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name)))
            return false;
    }
    return true;
}

struct State {
    // -1 until read, so a store that fails to open fails every comparison that uses it.
    int pending = -1; // products whose costs would still change
    int logged = -1;  // rows of the log of recosts
};

State stateOf(const QString& dir) {
    State s;
    auto store = CreateCompanyStore();
    if (!store->Connect(dir, QStringLiteral("MANAGER"), QString())) {
        qWarning("%s", qPrintable(store->LastError()));
        return s;
    }
    // The plan is made with default settings on a fresh connection and only counted; nothing is
    // written.
    s.pending = static_cast<int>(PlanRecost(*store, RecostSettings()).changes.size());
    store->Disconnect();
    QVector<RecostLogEntry> log;
    QString error;
    if (ReadCompanyRecostLog(dir, QDateTime(), &log, &error))
        s.logged = static_cast<int>(log.size());
    return s;
}

} // namespace

class TestKillDuringRecost : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void killedRecostsAreAllOrNothing();
};

void TestKillDuringRecost::killedRecostsAreAllOrNothing() {
    QTemporaryDir dir;
    const QString pristine = dir.filePath(QStringLiteral("pristine"));
    QString error;
    // Generated products carry no cost yet: every one with a BOM changes.
    QVERIFY2(GenerateCompany(pristine, 6000, 7, &error), qPrintable(error));
    const State before = stateOf(pristine);
    QVERIFY(before.pending > 1000);
    QCOMPARE(before.logged, 0);

    const QString timed = dir.filePath(QStringLiteral("timed"));
    QVERIFY(copyCompany(pristine, timed));
    QProcess full;
    QElapsedTimer clock;
    clock.start();
    startRecost(full, timed);
    QVERIFY(full.waitForFinished(120000));
    // At least 5 ms, so the kill delay span below can never be zero.
    const qint64 fullMs = qMax<qint64>(clock.elapsed(), 5);
    QCOMPARE(full.exitCode(), 0);
    const State done = stateOf(timed);
    QCOMPARE(done.pending, 0);
    // A finished recost leaves nothing pending and one log row for each planned change.
    QCOMPARE(done.logged, before.pending);

    const int kills = qEnvironmentVariableIntValue("REPLIKAT_KILLS") > 0
                          ? qEnvironmentVariableIntValue("REPLIKAT_KILLS")
                          : 20;
    // A fixed seed repeats the same sequence of kill delays on every run.
    QRandomGenerator rng(20261213);
    int killed = 0;
    int kept = 0;
    for (int i = 1; i <= kills; ++i) {
        const QString work = dir.filePath(QStringLiteral("run%1").arg(i));
        QVERIFY(copyCompany(pristine, work));
        QProcess recost;
        startRecost(recost, work);
        // Waits up to 1.5 times a full recost, in microseconds: a 2000 ms run gives delays up to
        // 3,000,000 µs, so some kills come after the end.
        QThread::usleep(rng.bounded(static_cast<quint32>(fullMs * 1500)));
        if (recost.state() == QProcess::Running) {
            ::kill(static_cast<pid_t>(recost.processId()), SIGKILL);
            ++killed;
        }
        recost.waitForFinished(10000);
        QCOMPARE(IntegrityCheck(work), QStringLiteral("ok"));
        const State after = stateOf(work);
        // Either everything was applied with all its log rows, or nothing was applied and nothing
        // logged.
        if (after.pending == 0) {
            ++kept;
            QCOMPARE(after.logged, before.pending);
        } else {
            QCOMPARE(after.pending, before.pending);
            QCOMPARE(after.logged, 0);
        }
        QDir(work).removeRecursively();
    }
    qInfo("kills: %d in all, %d while running, %d recosts kept whole; a recost takes %lld ms",
          kills, killed, kept, fullMs);
}

int main(int argc, char** argv) {
    // Raised only when not already set, and before qExec reads it, since many full recosts can
    // outlast QtTest's default limit.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "1440000");
    QCoreApplication app(argc, argv);
    TestKillDuringRecost test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_killduringrecost.moc"
