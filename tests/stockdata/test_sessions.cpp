// Attacks on the one-session-per-user rule and on the log-on. Each row is one attack on a
// company where MANAGER already holds a session (in another process unless the row says so),
// and the sound result.
#include "fixturecompany.h"

#include "stockdata/companybuilder.h"
#include "stockdata/companystore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <vector>

using namespace replikat;
using namespace replikat::test;

namespace {

// MANAGER's password, used for in-test log-ons and written to the holder's stdin; the CLERK row
// uses "other" instead.
const QString kPassword = QStringLiteral("secret");

// Median time of `runs` refused log-ons, in ms.
double refusalMs(const QString& path, const QString& user, int runs) {
    // Each try uses a fresh store, so no state from an earlier Connect carries into the next
    // timing.
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        auto store = CreateCompanyStore();
        QElapsedTimer t;
        t.start();
        const bool in = store->Connect(path, user, QStringLiteral("wrong password"));
        // An admitted log-on records -1, so if most runs get in, the median turns negative and the
        // caller's "> 0" check fails.
        times.push_back(in ? -1.0 : static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    // Sorted middle value: with 5 runs the index is 5/2 = 2, the third of five; runs must be at
    // least 1 or this indexes an empty vector.
    return times[times.size() / 2];
}

} // namespace

class TestSessions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void attacks_data();
    void attacks();

private:
    QProcess* startHolder(const QString& path);

    // Each row copies the company into its own numbered subfolder here, with made_ counting rows
    // so the names never repeat.
    QTemporaryDir dir_;
    int made_ = 0;
};

// The helper is looked up beside the test binary and takes the company path and MANAGER, with the
// password on stdin; parenting to this frees it with the test object.
QProcess* TestSessions::startHolder(const QString& path) {
    auto* p = new QProcess(this);
    p->setProgram(QDir(QCoreApplication::applicationDirPath())
                      .filePath(QStringLiteral("stockdata_session_holder")));
    p->setArguments({path, QStringLiteral("MANAGER")});
    p->start();
    // If the program fails to start nothing is written, and the caller's wait for "HELD" then
    // fails the row.
    if (p->waitForStarted())
        p->write("secret\n");
    return p;
}

void TestSessions::attacks_data() {
    // An empty attack means no tampering: the holder runs and the row's user just logs on;
    // admitted is the expected Connect result.
    QTest::addColumn<QString>("attack");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("admitted");
    QTest::newRow("every file beside the company deleted: still refused") << "delete files"
                                                                          << "MANAGER" << false;
    QTest::newRow("folder filled with lock-like files and links: still refused")
        << "plant files"
        << "MANAGER" << false;
    QTest::newRow("same name in other letters: refused") << ""
                                                         << "manager" << false;
    QTest::newRow("second session in the holder's own process: refused") << "same process"
                                                                         << "MANAGER" << false;
    QTest::newRow("holder killed with SIGKILL: admitted") << "kill holder"
                                                          << "MANAGER" << true;
    QTest::newRow("another user beside the holder: admitted") << ""
                                                              << "CLERK" << true;
    // This name is added as a real user, so it is admitted and only the files around the company
    // are checked.
    QTest::newRow("user name with path parts: no file made from it") << "path name"
                                                                     << "../../x/.session" << true;
    QTest::newRow("unknown name answers as slowly as a wrong password") << "timing"
                                                                        << "NOBODY" << false;
}

void TestSessions::attacks() {
    QFETCH(QString, attack);
    QFETCH(QString, user);
    QFETCH(bool, admitted);
    // A fresh copy per row keeps sessions, planted files and added users from reaching later rows.
    const QString path = CopyFixtureCompany(dir_.filePath(QString::number(++made_)));
    QString password = user == QLatin1String("CLERK") ? QStringLiteral("other") : kPassword;
    if (attack == QLatin1String("path name")) {
        QString error;
        QVERIFY2(AddUser(path, user, QStringLiteral("pw"), &error), qPrintable(error));
        password = QStringLiteral("pw");
    }

    std::unique_ptr<StockDataComponent> inProcess;
    QProcess* holder = nullptr;
    if (attack == QLatin1String("same process")) {
        inProcess = CreateCompanyStore();
        QVERIFY(inProcess->Connect(path, QStringLiteral("MANAGER"), kPassword));
    } else if (attack != QLatin1String("timing")) {
        holder = startHolder(path);
        // The holder prints HELD once its session is open; up to 20 s is allowed for that.
        QVERIFY(holder->waitForReadyRead(20000));
        QCOMPARE(holder->readLine().trimmed(), QByteArray("HELD"));
    }
    // Snapshot taken while the session is held and before any tampering, for the path-name
    // comparison.
    const QStringList filesBefore = QDir(path).entryList(QDir::Files | QDir::Hidden);

    if (attack == QLatin1String("delete files")) {
        // Every file but the database goes, including whatever the holder made for its session;
        // the refusal must not rest on those files.
        for (const QString& name : QDir(path).entryList(QDir::Files | QDir::Hidden))
            if (name != QLatin1String("company.sqlite"))
                QFile::remove(QDir(path).filePath(name));
    } else if (attack == QLatin1String("plant files")) {
        for (int i = 0; i < 20; ++i) {
            QFile f(QDir(path).filePath(QStringLiteral(".session-%1.lock").arg(i)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // The result of link is ignored, so a platform without symlinks still runs the row with
        // the 20 planted files.
        QFile::link(QStringLiteral("/dev/null"), QDir(path).filePath(QStringLiteral(".lock")));
    } else if (attack == QLatin1String("kill holder")) {
        holder->kill();
        QVERIFY(holder->waitForFinished(20000));
        // CrashExit shows the holder ended without a clean exit, so none of its own cleanup ran.
        QCOMPARE(holder->exitStatus(), QProcess::CrashExit);
    } else if (attack == QLatin1String("timing")) {
        // Not a speed goal: a refusal that returns at once for an unknown name tells which
        // names exist. argon2id makes the gap wide (tens of ms against well under one).
        refusalMs(path, QStringLiteral("MANAGER"), 1); // the first log-on makes the dummy hash
        const double known = refusalMs(path, QStringLiteral("MANAGER"), 5);
        const double unknown = refusalMs(path, user, 5);
        QVERIFY(known > 0 && unknown > 0);
        // Unknown must take over 40% of known: with known at 50 ms, unknown needs more than 20 ms.
        QVERIFY2(unknown > known * 0.4,
                 qPrintable(QStringLiteral("unknown %1 ms, known %2 ms").arg(unknown).arg(known)));
        auto store = CreateCompanyStore();
        QVERIFY(!store->Connect(path, user, QStringLiteral("wrong password")));
        const QString unknownMessage = store->LastError();
        QVERIFY(!store->Connect(path, QStringLiteral("MANAGER"), QStringLiteral("wrong")));
        // Both refusals must give the same message text, so the wording does not tell which names
        // exist.
        QCOMPARE(unknownMessage, store->LastError());
        return;
    }

    auto store = CreateCompanyStore();
    const bool in = store->Connect(path, user, password);
    QCOMPARE(in, admitted);
    if (!admitted)
        QVERIFY2(store->LastError().contains(QStringLiteral("(23)")),
                 qPrintable(store->LastError()));
    else
        QVERIFY(store->FindStock(QStringLiteral("ABC")));
    if (attack == QLatin1String("path name")) {
        // Nothing new beside the company's own files, nothing outside the folder.
        QStringList now = QDir(path).entryList(QDir::Files | QDir::Hidden);
        // SQLite's WAL and shared-memory files come and go with connections, so both lists drop
        // them before comparing.
        now.removeAll(QStringLiteral("company.sqlite-wal"));
        now.removeAll(QStringLiteral("company.sqlite-shm"));
        QStringList was = filesBefore;
        was.removeAll(QStringLiteral("company.sqlite-wal"));
        was.removeAll(QStringLiteral("company.sqlite-shm"));
        QCOMPARE(now, was);
        QVERIFY(!QFileInfo::exists(QDir(path).filePath(QStringLiteral("../../x"))));
    }
    // A killed holder is no longer Running and is skipped; otherwise closing its stdin and waiting
    // lets it end its session.
    if (holder && holder->state() == QProcess::Running) {
        holder->closeWriteChannel();
        QVERIFY(holder->waitForFinished(20000));
    }
    // Once the holder has gone, its user comes in.
    if (inProcess)
        QVERIFY(inProcess->Disconnect());
    // The same store retries once the session is released, showing the refusal came from the held
    // session and not from the name or password.
    if (!admitted)
        QVERIFY2(store->Connect(path, user, password), qPrintable(store->LastError()));
}

QTEST_GUILESS_MAIN(TestSessions)
#include "test_sessions.moc"
