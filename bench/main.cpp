/*
 * Runs the benchmark: each Registrar or ChildRegistrar constructed adds to one of two lists, and
 * main either runs every figure whose name contains the first argument or, given --child NAME,
 * runs that one child function with its own widget or core application and returns its code.
 * RunChild starts this same executable that way and returns the child's trimmed standard output.
 * The helpers provide a cache of generated companies guarded by a file lock held until exit, a
 * temporary work folder removed before exit, and medians of alternated program and floor timings
 * that Report prints as name, value and unit lines.
 */
#include "bench.h"
#include "measuredrun.h"

#include "duplication/createproduct.h"
#include "samplecompanies/samplecompanies.h"
#include "stockdata/companybuilder.h"
#include "stockdata/companystore.h"
#include "stockdata/fieldcatalogue.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace replikat::bench {
namespace {

struct Entry {
    const char* name;
    void (*fn)();
};

// A function-local static is built on first use, so Registrar constructors that run during other
// files' static initialization can still add to it.
std::vector<Entry>& entries() {
    static std::vector<Entry> list;
    return list;
}

struct Child {
    const char* name;
    int (*fn)(const QStringList& args);
    bool widgets;
};

std::vector<Child>& children() {
    static std::vector<Child> list;
    return list;
}

// Runs of the bench on one machine share the cache; a company's session allows one login per
// user, so a second run waits here until the first has ended rather than failing to connect.
// One lock for the whole cache, held until exit: no order of sizes can deadlock.
bool lockCache(const QString& cache) {
    // Kept open for the life of the process, so the lock is held until exit and later calls return
    // at once.
    static int fd = -1;
    if (fd >= 0)
        return true;
    if (!QDir().mkpath(cache))
        return false;
    const QByteArray path = QFile::encodeName(QDir(cache).filePath(QStringLiteral("lock")));
    fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // A non-blocking try first, so the waiting message is printed only when another run holds the
    // lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    std::fprintf(stderr, "waiting for another bench run that uses %s\n", qPrintable(cache));
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// Created on the first WorkDir call and reset in main before exit, which removes the temporary
// folder.
std::unique_ptr<QTemporaryDir>& workDir() {
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}

} // namespace

Registrar::Registrar(const char* name, void (*fn)()) {
    entries().push_back({name, fn});
}

ChildRegistrar::ChildRegistrar(const char* name, int (*fn)(const QStringList& args), bool widgets) {
    children().push_back({name, fn, widgets});
}

QString RunChild(const QString& name, const QStringList& args) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The child is this same executable started with --child and the name, which main dispatches
    // to the registered function.
    child.start(QCoreApplication::applicationFilePath(),
                QStringList{QStringLiteral("--child"), name} + args);
    // Waits up to 600000 ms, ten minutes; a timeout, crash or non-zero exit code gives an empty
    // string.
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        std::fprintf(stderr, "bench child %s failed\n", qPrintable(name));
        return QString();
    }
    return QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
}

double PeakRssMb() {
    return PeakRssMbOf();
}

void Report(const QString& name, double value, const QString& unit) {
    std::printf("%s %.3f %s\n", qPrintable(name), value, qPrintable(unit));
    // Flushed after each line so it leaves at once even when stdout is a pipe.
    std::fflush(stdout);
}

QString WorkDir() {
    if (!workDir())
        workDir() = std::make_unique<QTemporaryDir>();
    return workDir()->path();
}

QString CacheDir() {
    // REPLIKAT_BENCH_CACHE overrides; otherwise the generic cache folder, or the temp folder when
    // that is empty.
    const QString chosen = qEnvironmentVariable("REPLIKAT_BENCH_CACHE");
    if (!chosen.isEmpty())
        return chosen;
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return QDir(base.isEmpty() ? QDir::tempPath() : base)
        .filePath(QStringLiteral("replikat-bench"));
}

QString GeneratedCompany(int records) {
    // Bump when the generator's records change, so an old cache is not measured.
    constexpr int kGeneratorVersion = 2; // 2: companies of format 4 (bom_lines)
    constexpr quint32 kSeed = 20240601;
    // The folder name carries the record count, seed and generator version, so changing any of
    // them uses a new folder.
    const QString dir = QDir(CacheDir())
                            .filePath(QStringLiteral("generated-%1-seed%2-v%3")
                                          .arg(records)
                                          .arg(kSeed)
                                          .arg(kGeneratorVersion));
    // Taken before checking the folder, so two runs never generate the same company at once.
    if (!lockCache(CacheDir())) {
        std::fprintf(stderr, "the bench cache %s cannot be used\n", qPrintable(CacheDir()));
        return QString();
    }
    if (ReadCompanyInfo(dir).ok)
        return dir;
    // Made under another name and renamed into place: a run stopped half-way leaves no
    // half-made company to be measured next time.
    const QString making =
        dir + QStringLiteral(".making-%1").arg(QCoreApplication::applicationPid());
    // Removes a leftover build folder and a company whose info did not read as ok before building
    // afresh.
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
    // Opens read-only; sqlite3_close below also runs when opening failed, since sqlite3_open_v2
    // may hand back a handle then too.
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        // Picks the first code in order whose fiftieth component slot is filled; an empty result
        // is reported and returned.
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
    return Median(times);
}

double Median(std::vector<double> values) {
    // Negative values and NaN are dropped, as !(v >= 0) holds for both; -1 is returned when none
    // remain.
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return !(v >= 0); }),
                 values.end());
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // Example: {4, 1, 3, 2} sorts to 1, 2, 3, 4 and gives (2 + 3) / 2 = 2.5; an odd count gives
    // the middle value.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::function<double()> Timed(std::function<void()> fn) {
    return [fn = std::move(fn)] {
        QElapsedTimer t;
        t.start();
        fn();
        return static_cast<double>(t.nsecsElapsed()) / 1e6;
    };
}

Paired Alternate(int rounds, const std::function<double()>& program,
                 const std::function<double()>& floor) {
    // One untimed warm-up call of each before measuring.
    program();
    floor();
    std::vector<double> a;
    std::vector<double> b;
    // At least kMinRounds rounds; the order swaps each round, program then floor and then floor
    // then program, so neither side always runs second.
    for (int i = 0; i < std::max(rounds, kMinRounds); ++i) {
        if (i % 2 == 0) {
            a.push_back(program());
            b.push_back(floor());
        } else {
            b.push_back(floor());
            a.push_back(program());
        }
    }
    return {Median(a), Median(b)};
}

std::pair<double, double> PairedMediansMs(int runs, const std::function<void()>& a,
                                          const std::function<void()>& b) {
    const Paired p = Alternate(runs, Timed(a), Timed(b));
    return {p.program, p.floor};
}

void ReportWithFloor(const QString& figure, const Paired& paired, const QString& unit) {
    if (paired.program >= 0)
        Report(figure, paired.program, unit);
    if (paired.floor >= 0)
        Report(figure + QStringLiteral("_floor"), paired.floor, unit);
    // The ratio needs a positive floor; program 12 and floor 4 print "<figure>_vs_floor 3.000 x".
    if (paired.program >= 0 && paired.floor > 0)
        Report(figure + QStringLiteral("_vs_floor"), paired.program / paired.floor,
               QStringLiteral("x"));
}

// Copy fields 0 to 24, a quantity and rate name for each discount level of each table, a code and
// quantity name for each component slot, then five stock columns.
QStringList DuplicateWriteFields() {
    QStringList names;
    for (int i = 0; i <= 24; ++i)
        names << GetCopyFieldName(i);
    for (int t = 0; t < kDiscountTables; ++t)
        for (int k = 1; k <= kDiscountLevels; ++k)
            names << DiscountQtyFieldName(t, k) << DiscountRateFieldName(t, k);
    for (int n = 1; n <= kComponentSlots; ++n)
        names << ComponentCodeFieldName(n) << ComponentQtyFieldName(n);
    names << "ASSEMBLY_LEVEL"
          << "AVERAGE_COST_PRICE"
          << "LAST_PURCHASE_PRICE"
          << "SALES_PRICE"
          << "MEMO";
    return names;
}

DuplicationOptions GeneratedCompanyOptions() {
    DuplicationOptions o = DuplicationOptions::defaults();
    o.templatePrefix = QStringLiteral("PROD");
    o.componentPrefix = QStringLiteral("PART");
    return o;
}

} // namespace replikat::bench

int main(int argc, char** argv) {
    // Defaults to the offscreen platform unless one is set, so widgets work without a display.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // --child NAME runs just that child with the arguments after the name; an unknown name exits
    // with 2.
    if (argc > 2 && QByteArray(argv[1]) == "--child") {
        for (const auto& c : replikat::bench::children()) {
            if (QByteArray(argv[2]) != c.name)
                continue;
            std::unique_ptr<QCoreApplication> app;
            if (c.widgets)
                app = std::make_unique<QApplication>(argc, argv);
            else
                app = std::make_unique<QCoreApplication>(argc, argv);
            const int rc = c.fn(QCoreApplication::arguments().mid(3));
            // Reset before returning, while the application object still exists, so the temporary
            // folder is removed first.
            replikat::bench::workDir().reset();
            return rc;
        }
        return 2;
    }
    QApplication app(argc, argv);
    const QString filter = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    for (const auto& e : replikat::bench::entries()) {
        // The first argument filters figures by substring; with none, every registered figure
        // runs.
        if (filter.isEmpty() || QString::fromLatin1(e.name).contains(filter))
            e.fn();
    }
    replikat::bench::workDir().reset();
    return 0;
}
