#include "measuredrun.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace replikat::bench {

double PeakRssMbOf(long pid) {
    const QString path =
        pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status");
    QFile status(path);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            return parts.size() >= 2 ? parts[1].toDouble() / 1024.0 : -1; // kB
        }
    }
    return -1;
}

namespace {

pid_t waitFor(pid_t pid, int* status) {
    pid_t got;
    do {
        got = ::waitpid(pid, status, 0);
    } while (got < 0 && errno == EINTR);
    return got;
}

} // namespace

MeasuredRun RunMeasured(const QString& program, const QStringList& args) {
    std::vector<QByteArray> storage{QFile::encodeName(program)};
    for (const QString& a : args)
        storage.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    MeasuredRun run;
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Traced, the program stops once more as it exits, while its memory is still there
        // to be read; the exec gives it a memory of its own, so nothing of ours is counted.
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0 && null != STDOUT_FILENO) {
            ::dup2(null, STDOUT_FILENO);
            ::close(null);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (pid < 0)
        return run;
    int status = 0;
    bool execStopped = false;
    for (;;) {
        if (waitFor(pid, &status) != pid)
            return run;
        if (WIFEXITED(status) || WIFSIGNALED(status))
            break;
        if (!WIFSTOPPED(status))
            continue;
        int deliver = 0;
        if (!execStopped && WSTOPSIG(status) == SIGTRAP) {
            // The exec's stop: from here on the program stops once more as it exits.
            execStopped = true;
            ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
                     reinterpret_cast<void*>(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
        } else if ((status >> 8) == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            run.peakMb = PeakRssMbOf(pid);
        } else if (WSTOPSIG(status) != SIGTRAP) {
            deliver = WSTOPSIG(status); // the program's own signals reach it as before
        }
        ::ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
    }
    run.ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    run.ok = run.exitCode == 0;
    return run;
}

} // namespace replikat::bench
