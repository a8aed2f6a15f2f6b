/*
 * Starts save_worker from the test program's own folder with the company, user, source code, new
 * code and description as arguments, then writes the password and a newline to its standard input
 * and closes it. WaitReady waits for one whole line, returning false if none arrives within the
 * timeout, and is true only when that line is READY.
 */
#include "workerprocess.h"

#include <QCoreApplication>
#include <QDir>

namespace replikat::test {

void StartWorker(QProcess& process, const QString& dir, const QString& user,
                 const QString& password, const QString& source, const QString& newCode,
                 const QString& description) {
    process.setProgram(QDir(QCoreApplication::applicationDirPath()).filePath("save_worker"));
    process.setArguments({dir, user, source, newCode, description});
    process.start();
    process.waitForStarted();
    process.write(password.toUtf8() + "\n");
    process.closeWriteChannel();
}

bool WaitReady(QProcess& process, int timeoutMs) {
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(timeoutMs))
            return false;
    }
    return process.readLine().trimmed() == "READY";
}

} // namespace replikat::test
