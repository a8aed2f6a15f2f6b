/*
 * Helpers for tests that run other processes: the admin command built next to the test binary,
 * and, when running as root, a second run of the current test function as user nobody through
 * setpriv. Both wait at most 120 seconds and report through a small struct. For the second run,
 * the child's Qt Test report decides the result: the asked-for function and row must appear as
 * passed, and nothing may be skipped.
 */
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

namespace replikat::test {

QString buildBinDir() {
    return QCoreApplication::applicationDirPath();
}

AdminRun RunAdminCommand(const QStringList& args, const QByteArray& input) {
    QProcess p;
    p.setProgram(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("replikat-company")));
    p.setArguments(args);
    p.start();
    AdminRun r;
    // A process that never starts or does not end within 120 seconds returns the default run:
    // exitCode -1 and both outputs empty.
    if (!p.waitForStarted())
        return r;
    // The input is written and the write channel closed at once, so a command that reads standard
    // input to its end sees end-of-file instead of waiting until the timeout.
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000))
        return r;
    // A crash also reports -1, so a real exit code appears only after a normal exit.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

bool RunningAsRoot() {
    return ::geteuid() == 0;
}

OtherUserRun RunTestAsOtherUser() {
    OtherUserRun run;
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty()) {
        run.output = "setpriv (util-linux) is needed to run this test as another user than root";
        return run;
    }
    QString function = QString::fromLatin1(QTest::currentTestFunction());
    // A data row is passed as "function:tag", the argument form Qt Test accepts for running one
    // row of one function.
    if (QTest::currentDataTag())
        function += QLatin1Char(':') + QString::fromUtf8(QTest::currentDataTag());
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setWorkingDirectory(QDir::tempPath());
    // 65534 is used for both user and group id, and --clear-groups drops root's supplementary
    // groups, so no group membership lets the child reach a file the test expects to be refused.
    child.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                          QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                          function});
    // On timeout the child is killed and reaped before its partial output is read into the report.
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        run.output = "the run as user nobody did not end: " + child.readAll();
        return run;
    }
    run.output = child.readAll();
    // The one test asked for must have passed, and nothing may have been skipped.
    const QByteArray passed = "::" + QByteArray(QTest::currentTestFunction()) + '(' +
                              QByteArray(QTest::currentDataTag() ? QTest::currentDataTag() : "") +
                              ')';
    bool found = false;
    for (const QByteArray& line : run.output.split('\n'))
        found = found || (line.startsWith("PASS   : ") && line.trimmed().endsWith(passed));
    const bool ok = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 && found &&
                    !run.output.contains("SKIP   : ");
    run.passed = ok;
    if (!ok)
        run.output = "as user nobody:\n" + run.output;
    return run;
}

} // namespace replikat::test
