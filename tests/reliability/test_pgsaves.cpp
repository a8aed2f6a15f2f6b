// Saves of two workstations on one company kept on a PostgreSQL server, each a process of its
// own: two users saving the same next code at once give exactly one whole record, and a save
// killed at any point leaves the company as it was or with the whole copy, and no hold behind.
#include "kitcompany.h"
#include "pgtestserver.h"
#include "workerprocess.h"

#include "stockdata/companybuilder.h"
#include "stockdata/postgres/pgcompanystore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <signal.h>

using namespace replikat;
using namespace replikat::test;

// Qt Test runs initTestCase before any other slot, so the server check there comes before either
// save test makes a database.
class TestPgSaves : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void exactlyOneWins();
    void killedSavesLoseNothing();

private:
    QString makeKit();
};

namespace {

// A linear scan that returns the first pair whose name matches; an absent name gives "<missing>",
// so a QCOMPARE on it fails showing that word instead of an empty string.
QString field(const QVector<QPair<QString, QString>>& fields, const QString& name) {
    for (const auto& f : fields) {
        if (f.first == name)
            return f.second;
    }
    return QStringLiteral("<missing>");
}

// qEnvironmentVariableIntValue gives 0 when the variable is unset or not a number, so zero,
// negative and unreadable values all fall back: REPLIKAT_RACES unset, "abc" or "-3" each give 15.
int fromEnvironment(const char* name, int otherwise) {
    const int value = qEnvironmentVariableIntValue(name);
    return value > 0 ? value : otherwise;
}

} // namespace

void TestPgSaves::initTestCase() {
    REPLIKAT_REQUIRE_TEST_SERVER();
}

// Each call gives a fresh server database holding the kit company; on failure it only warns and
// still returns the URI, which may be empty, so the caller's next QVERIFY is what fails.
QString TestPgSaves::makeKit() {
    const QString uri = NewTestDatabase();
    QString error;
    if (uri.isEmpty() || !MakeKitCompany(uri, &error))
        qWarning("kit company: %s", qPrintable(error));
    return uri;
}

void TestPgSaves::exactlyOneWins() {
    const QString uri = makeKit();
    QVERIFY(ReadPostgresCompanyInfo(uri).ok);
    // Every row present before the races, keyed by stock code, is compared byte for byte after the
    // last race.
    const auto before = RowsByCode(ExportAll(uri));
    QVERIFY(before.contains("KIT"));
    QTemporaryDir goFiles;
    const int races = fromEnvironment("REPLIKAT_RACES", 15);
    int managerWon = 0;
    for (int i = 1; i <= races; ++i) {
        // The number is padded to three digits, so race 7 saves "KIT-007"; each race uses a new
        // code, so the two workers collide only with each other.
        const QString code = QStringLiteral("KIT-%1").arg(i, 3, 10, QLatin1Char('0'));
        const QString go = goFiles.filePath(QStringLiteral("go-%1").arg(i));
        // Set before both StartWorker calls because a QProcess child takes the parent's
        // environment when it starts.
        qputenv("REPLIKAT_GO_FILE", go.toLocal8Bit());
        QProcess manager;
        QProcess clerk;
        StartWorker(manager, uri, "MANAGER", kKitManagerPassword, "KIT", code, "By manager");
        StartWorker(clerk, uri, "CLERK", kKitClerkPassword, "KIT", code, "By clerk");
        QVERIFY(WaitReady(manager));
        QVERIFY(WaitReady(clerk));
        // The go file is created only after both workers have printed READY, so neither can find
        // it before the other is also waiting.
        QFile(go).open(QIODevice::WriteOnly);
        QVERIFY(manager.waitForFinished(60000));
        QVERIFY(clerk.waitForFinished(60000));
        // WaitReady has already consumed the READY line, so what remains is the verdict; any extra
        // output makes the comparison with "SAVED" false.
        const QByteArray m = manager.readAll().trimmed();
        const QByteArray c = clerk.readAll().trimmed();
        const bool managerSaved = m == "SAVED";
        const bool clerkSaved = c == "SAVED";
        QVERIFY2(managerSaved != clerkSaved,
                 qPrintable(QString("race %1: %2 / %3")
                                .arg(i)
                                .arg(QString::fromUtf8(m), QString::fromUtf8(c))));
        const QByteArray loser = managerSaved ? c : m;
        // The loser must fail because the code exists, and the message must name that exact code.
        QVERIFY2(loser.startsWith("Failed to Create New Product - ") &&
                     loser.contains(QByteArray("Stock code " + code.toUtf8() + " already exists")),
                 loser.constData());
        managerWon += managerSaved ? 1 : 0;

        QVector<QPair<QString, QString>> record;
        QString error;
        // The record is read back from the server, so the checks below see what was stored, not
        // what the winner reported.
        QVERIFY2(ReadStockRecord(uri, code, &record, &error), qPrintable(error));
        QCOMPARE(field(record, "DESCRIPTION"),
                 managerSaved ? QStringLiteral("By manager") : QStringLiteral("By clerk"));
        QCOMPARE(field(record, "COMPONENT_CODE_50"), QStringLiteral("PART50"));
        QCOMPARE(field(record, "DISC_ELEVEL_10_QTY"), QStringLiteral("104"));
        QCOMPARE(field(record, "MEMO"), QStringLiteral("Line one\nLine two"));
    }
    // Unset so that workers started later in this process do not inherit a stale go file.
    qunsetenv("REPLIKAT_GO_FILE");
    const auto after = RowsByCode(ExportAll(uri));
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(after.value(it.key()), it.value());
    // Exactly one new row per race: with 15 races, after holds before.size() + 15 rows.
    QCOMPARE(after.size(), before.size() + races);
    qInfo("races: %d, won by MANAGER %d, by CLERK %d", races, managerWon, races - managerWon);
}

void TestPgSaves::killedSavesLoseNothing() {
    const QString uri = makeKit();
    const auto before = RowsByCode(ExportAll(uri));
    QVERIFY(before.contains("KIT"));

    // One save left to finish measures how long a whole save takes, timed from READY to exit; that
    // time sizes the random kill delays below.
    QProcess full;
    StartWorker(full, uri, "MANAGER", kKitManagerPassword, "KIT", "KIT-000", "Copy");
    QVERIFY(WaitReady(full));
    QElapsedTimer saveTime;
    saveTime.start();
    QVERIFY(full.waitForFinished(60000));
    // The 5 ms floor keeps the random bound below from being zero on a very fast save.
    const qint64 fullMs = qMax<qint64>(saveTime.elapsed(), 5);
    QCOMPARE(full.readAll().trimmed(), QByteArray("SAVED"));
    const QByteArray wholeCopy = RowsByCode(ExportAll(uri)).value("KIT-000");
    QVERIFY(wholeCopy.startsWith("KIT-000,"));
    const auto wholeCopyAs = [&wholeCopy](const QString& code) -> QByteArray {
        // Builds the row expected for another code by swapping the first 7 characters: "KIT-000,…"
        // becomes "KIT-004,…" with every other column the same.
        return code.toUtf8() + wholeCopy.mid(int(qstrlen("KIT-000")));
    };

    const int kills = fromEnvironment("REPLIKAT_KILLS", 25);
    // A fixed seed gives the same sequence of delays on every run, so a failing kill point can be
    // repeated.
    QRandomGenerator rng(20261213);
    int killedMidSave = 0;
    int copiesKept = 0;
    // known holds every row that must never change; it grows with each copy a kill leaves behind.
    auto known = before;
    known.insert("KIT-000", wholeCopy);
    for (int i = 1; i <= kills; ++i) {
        const QString code = QStringLiteral("KIT-%1").arg(i, 3, 10, QLatin1Char('0'));
        QProcess worker;
        StartWorker(worker, uri, "MANAGER", kKitManagerPassword, "KIT", code, "Copy");
        QVERIFY2(WaitReady(worker), qPrintable(QString("worker %1 not ready").arg(i)));
        // The bound is in microseconds, so fullMs * 1100 is 1.1 times the whole save: with fullMs
        // 200 the delay lies in 0 to 219,999 µs, and some kills come after the save has already
        // ended.
        QThread::usleep(rng.bounded(static_cast<quint32>(fullMs * 1100)));
        // Only a worker still running is killed and counted; SIGKILL gives it no chance to finish
        // or tidy up.
        if (worker.state() == QProcess::Running) {
            ::kill(static_cast<pid_t>(worker.processId()), SIGKILL);
            ++killedMidSave;
        }
        worker.waitForFinished(10000);

        // The server rolls back the killed session's open transaction and ends its hold;
        // logging on as the same user may have to wait the moment it takes to notice.
        auto store = CreatePostgresStore();
        QElapsedTimer waited;
        waited.start();
        // Only an error carrying the "(23)" marker is retried, every 50 ms for at most 20 s; any
        // other error fails at once.
        while (!store->Connect(uri, "MANAGER", kKitManagerPassword)) {
            QVERIFY2(store->LastError().contains("(23)") && waited.elapsed() < 20000,
                     qPrintable(store->LastError()));
            QThread::msleep(50);
        }
        // Reading KIT through a fresh logon shows the company is still usable after the kill.
        QVERIFY(store->FindStock("KIT"));
        QVERIFY(store->Disconnect());

        const auto after = RowsByCode(ExportAll(uri));
        for (auto it = known.cbegin(); it != known.cend(); ++it)
            QVERIFY2(after.value(it.key()) == it.value(),
                     qPrintable(QString("record %1 changed after kill %2").arg(it.key()).arg(i)));
        // Besides the known rows, the only row allowed is this iteration's code.
        for (const QString& key : after.keys())
            QVERIFY2(known.contains(key) || key == code,
                     qPrintable(QString("unexpected record %1").arg(key)));
        if (after.contains(code)) {
            ++copiesKept;
            // A kept copy must be the whole row; a partly written copy differs from wholeCopyAs
            // and fails.
            QVERIFY2(after.value(code) == wholeCopyAs(code),
                     qPrintable(QString("copy %1 is not whole after kill %2").arg(code).arg(i)));
            // From here on this copy is also a row that later kills must leave untouched.
            known.insert(code, after.value(code));
        }
    }
    qInfo("kills: %d in all, %d mid-save, %d whole copies kept; save %lld ms", kills, killedMidSave,
          copiesKept, fullMs);
}

QTEST_GUILESS_MAIN(TestPgSaves)
#include "test_pgsaves.moc"
