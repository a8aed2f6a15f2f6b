#include "bench.h"

#include "stockdata/companybuilder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace replikat::bench {
namespace {

struct Entry {
    const char* name;
    void (*fn)();
};

std::vector<Entry>& entries() {
    static std::vector<Entry> list;
    return list;
}

std::unique_ptr<QTemporaryDir>& workDir() {
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}

} // namespace

Registrar::Registrar(const char* name, void (*fn)()) {
    entries().push_back({name, fn});
}

void Report(const QString& name, double value, const QString& unit) {
    std::printf("%s %.3f %s\n", qPrintable(name), value, qPrintable(unit));
    std::fflush(stdout);
}

QString WorkDir() {
    if (!workDir())
        workDir() = std::make_unique<QTemporaryDir>();
    return workDir()->path();
}

QString GeneratedCompany(int records) {
    const QString dir = WorkDir() + QStringLiteral("/generated-%1").arg(records);
    if (!QDir(dir).exists()) {
        QString error;
        if (!GenerateCompany(dir, records, 20240601, &error)) {
            std::fprintf(stderr, "GenerateCompany: %s\n", qPrintable(error));
            return QString();
        }
    }
    return dir;
}

double MedianMs(int runs, const std::function<void()>& fn) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        fn();
        times.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace replikat::bench

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QString filter = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    for (const auto& e : replikat::bench::entries()) {
        if (filter.isEmpty() || QString::fromLatin1(e.name).contains(filter))
            e.fn();
    }
    replikat::bench::workDir().reset();
    return 0;
}
