#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace replikat::test {

// A folder of the build tree that the tests may use for generated fixtures.
QString buildBinDir();

// One run of the admin command built beside the test: exit code (-1 when it did not start,
// did not finish in time or crashed), standard output and standard error.
struct AdminRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};
AdminRun RunAdminCommand(const QStringList& args, const QByteArray& input = QByteArray());

// Root reads and writes whatever the permissions say, so a test of a refused file run as root
// proves nothing. As root, RunTestAsOtherUser() runs the current test function (and data row)
// again in a child of this test program as the unprivileged user nobody, through setpriv, and
// tells whether it passed there without skipping. Use:
//     if (test::RunningAsRoot()) {
//         const test::OtherUserRun run = test::RunTestAsOtherUser();
//         QVERIFY2(run.passed, run.output.constData());
//         return;
//     }
// The child must be able to reach this program: the build tree readable by all.
bool RunningAsRoot();
struct OtherUserRun {
    bool passed = false;
    QByteArray output; // the child's report, or why it could not run
};
OtherUserRun RunTestAsOtherUser();

} // namespace replikat::test
