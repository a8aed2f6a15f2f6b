#pragma once

#include <QString>
#include <QStringList>

namespace replikat::bench {

// One run of a program in a process of its own, measured from that process: its wall time
// and the peak of its resident memory (VmHWM) as the kernel counts it for the program itself,
// read when it exits. A fork's rusage (ru_maxrss) would also count the resident size the
// parent had at the fork, so a large bench would hide a small program's growth.
struct MeasuredRun {
    bool ok = false;    // started, ran to its end and exited with 0
    int exitCode = -1;  // -1 when it did not exit by itself
    double ms = 0;      // from start to its end
    double peakMb = -1; // -1 when it could not be read
};

// Runs `program` with `args`, standard output discarded, standard error passed on.
MeasuredRun RunMeasured(const QString& program, const QStringList& args);

// VmHWM of the process `pid` (this process for 0) in MB; -1 when unknown.
double PeakRssMbOf(long pid = 0);

} // namespace replikat::bench
