#include "bench.h"

#include "stockdata/companybuilder.h"
#include "stockdata/companystore.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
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

QString CacheDir() {
    const QString chosen = qEnvironmentVariable("REPLIKAT_BENCH_CACHE");
    if (!chosen.isEmpty())
        return chosen;
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return QDir(base.isEmpty() ? QDir::tempPath() : base)
        .filePath(QStringLiteral("replikat-bench"));
}

QString GeneratedCompany(int records) {
    // Bump when the generator's records change, so an old cache is not measured.
    constexpr int kGeneratorVersion = 1;
    constexpr quint32 kSeed = 20240601;
    const QString dir = QDir(CacheDir())
                            .filePath(QStringLiteral("generated-%1-seed%2-v%3")
                                          .arg(records)
                                          .arg(kSeed)
                                          .arg(kGeneratorVersion));
    if (ReadCompanyInfo(dir).ok)
        return dir;
    // Made under another name and renamed into place: a run stopped half-way leaves no
    // half-made company to be measured next time.
    const QString making =
        dir + QStringLiteral(".making-%1").arg(QCoreApplication::applicationPid());
    QDir(making).removeRecursively();
    QDir(dir).removeRecursively();
    QString error;
    QElapsedTimer made;
    made.start();
    if (!GenerateCompany(making, records, kSeed, &error)) {
        std::fprintf(stderr, "GenerateCompany: %s\n", qPrintable(error));
        QDir(making).removeRecursively();
        return QString();
    }
    if (!QDir().rename(making, dir)) {
        std::fprintf(stderr, "cannot put the generated company in %s\n", qPrintable(dir));
        QDir(making).removeRecursively();
        return QString();
    }
    std::fprintf(stderr, "generated %d records into the cache %s in %lld ms\n", records,
                 qPrintable(dir), static_cast<long long>(made.elapsed()));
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
