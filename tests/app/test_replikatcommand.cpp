// replikat on the command line: usage errors, a COMPANY argument, and --screenshot runs that
// meet a window needing a person. The program runs in its own process with a home of its own.
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace replikat::test;

namespace {

// The outcome of one child run: exitCode stays -1 when the program crashed or did not end in time,
// and err then holds a note instead of the program's output.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

} // namespace

class TestReplikatCommand : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void usageErrors_data();
    void usageErrors();
    void companyArgumentOpensThatCompany();
    void screenshotNeverWaits_data();
    void screenshotNeverWaits();

private:
    // With display false, QT_QPA_PLATFORM is removed as well, so the child runs with no usable
    // display at all.
    Run replikat(const QStringList& args, bool display = true);
    // home_ is the child's home folder for every run in this test, so anything stored under it is
    // shared between runs.
    QTemporaryDir home_;
    QString demo_;
};

Run TestReplikatCommand::replikat(const QStringList& args, bool display) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // HOME and the XDG folders are cleared and HOME is set to the temporary folder, so the child
    // touches no settings of the user running the tests. Unset XDG variables fall back to paths
    // under HOME.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("HOME"), home_.path());
    // DISPLAY and WAYLAND_DISPLAY are removed so no real screen is used; with display true, the
    // offscreen platform gives Qt a display that needs no screen.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (display)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    else
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess p;
    p.setProcessEnvironment(env);
    // The program is expected next to the test executable.
    p.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("replikat")),
            args);
    Run r;
    // Far more than a picture takes; a run that waits for a person ends here.
    if (!p.waitForStarted() || !p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        r.err = "replikat did not end";
        return r;
    }
    // A crash counts as exit -1, so it never passes a check for 0 or 2.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

void TestReplikatCommand::initTestCase() {
    QVERIFY(home_.isValid());
    demo_ = home_.filePath(QStringLiteral("demo"));
    // The demo company is made once in the temporary home and reused by every test; its path
    // replaces DEMO in the data rows.
    const AdminRun made = RunAdminCommand({QStringLiteral("demo"), demo_});
    QVERIFY2(made.exitCode == 0, made.err.constData());
}

void TestReplikatCommand::usageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("said");
    QTest::newRow("unknown option") << QStringList{"--bogus"} << "Unknown option 'bogus'";
    QTest::newRow("unknown option and a company")
        << QStringList{"--bogus", "DEMO"} << "Unknown option 'bogus'";
    QTest::newRow("option without its value") << QStringList{"--company"} << "--company";
    QTest::newRow("two companies") << QStringList{"DEMO", "DEMO"} << "one company at a time";
    // Naming the company both with --company and positionally is refused, just as two positional
    // companies are.
    QTest::newRow("a company twice")
        << QStringList{"--company", "DEMO", "DEMO"} << "give the company once";
}

// Said on standard error with exit status 2, also where no display can be opened.
void TestReplikatCommand::usageErrors() {
    QFETCH(QStringList, args);
    QFETCH(QString, said);
    args.replaceInStrings(QStringLiteral("DEMO"), demo_);
    // Run without a display: usage errors must be reported before any window system is needed.
    const Run r = replikat(args, /*display=*/false);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(said.toUtf8()), r.err.constData());
    // Every usage error also points to the help option.
    QVERIFY2(r.err.contains("replikat --help"), r.err.constData());
}

void TestReplikatCommand::companyArgumentOpensThatCompany() {
    const QString png = home_.filePath(QStringLiteral("positional.png"));
    Run r = replikat({demo_, QStringLiteral("--screenshot"), png});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    // A non-empty picture shows that the positional company was opened and pictured.
    QVERIFY(QFileInfo(png).size() > 0);
    // Qt's own options are left to Qt.
    r = replikat({QStringLiteral("-platform"), QStringLiteral("offscreen"), demo_,
                  QStringLiteral("--screenshot"), png});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    // Taken as the company, not ignored for the one used last.
    const QString missing = home_.filePath(QStringLiteral("gone"));
    // A missing folder is refused with status 2 rather than falling back to the company used last.
    r = replikat({missing, QStringLiteral("--screenshot"), png});
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(QByteArray("There is no company in " +
                                       QDir::toNativeSeparators(missing).toUtf8())),
             r.err.constData());
}

void TestReplikatCommand::screenshotNeverWaits_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("reason");
    // With an empty home nothing is stored, so the run meets the data path window, and the reason
    // is the text of UnattendedWindows::ShowPath.
    QTest::newRow("no company given or stored") << QStringList{} << "no company to open";
    QTest::newRow("server not reachable")
        << QStringList{"--company", "postgresql://127.0.0.1:1/shop"} << "cannot be reached";
    QTest::newRow("log-in refused") << QStringList{"--company", "LOCKED"} << "log-in failed";
}

// A run no person watches ends at a window that would wait for one, with the reason.
void TestReplikatCommand::screenshotNeverWaits() {
    QFETCH(QStringList, args);
    QFETCH(QString, reason);
    // The locked company is made on first use and reused by later rows of this test.
    const QString locked = home_.filePath(QStringLiteral("locked"));
    if (!QFileInfo::exists(locked)) {
        QCOMPARE(RunAdminCommand({"create", locked, "--name", "Locked Ltd"}).exitCode, 0);
        QCOMPARE(RunAdminCommand({"add-user", locked, "MANAGER"}, "not empty\n").exitCode, 0);
    }
    args.replaceInStrings(QStringLiteral("LOCKED"), locked);
    const QString png = home_.filePath(QStringLiteral("never.png"));
    // The picture is removed first, so its absence afterwards shows that this run wrote none.
    QFile::remove(png);
    const Run r = replikat(args + QStringList{QStringLiteral("--screenshot"), png});
    // Status 2 and no picture: the run stopped at the window instead of waiting or taking a
    // picture.
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(reason.toUtf8()), r.err.constData());
    QVERIFY(!QFileInfo::exists(png));
}

QTEST_GUILESS_MAIN(TestReplikatCommand)
#include "test_replikatcommand.moc"
