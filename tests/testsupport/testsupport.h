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

} // namespace replikat::test
