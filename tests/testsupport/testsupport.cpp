#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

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
    if (!p.waitForStarted())
        return r;
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace replikat::test
