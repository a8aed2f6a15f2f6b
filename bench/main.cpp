#include "bench.h"

#include "stockdata/companybuilder.h"
#include "stockdata/companystore.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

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

QString FullBomProduct(const QString& dir) {
    QString code;
    sqlite3* db = nullptr;
    const QByteArray path = (dir + QLatin1Char('/') + QLatin1String(kCompanyDatabaseFile)).toUtf8();
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT stock_code FROM stock WHERE component_code_50 <> '' "
                           "ORDER BY stock_code LIMIT 1",
                           -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW)
            code = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    if (code.isEmpty())
        std::fprintf(stderr, "no 50-component product in %s\n", qPrintable(dir));
    return code;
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
