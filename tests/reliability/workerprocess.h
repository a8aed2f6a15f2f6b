#pragma once

#include <QProcess>
#include <QString>

namespace replikat::test {

// Starts save_worker (built beside the tests) and hands it the password on standard input.
void StartWorker(QProcess& process, const QString& dir, const QString& user,
                 const QString& password, const QString& source, const QString& newCode,
                 const QString& description);

// Waits for the worker's READY line; false when it ended or said something else.
bool WaitReady(QProcess& process, int timeoutMs = 20000);

} // namespace replikat::test
