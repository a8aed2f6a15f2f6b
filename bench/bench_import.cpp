// The CSV import as the admin command runs it: 200,000 rows, its time and the peak memory of
// the process, beside a bare sqlite3 insert of the same rows and the same command's peak on a
// one-row file.
#include "bench.h"

#include "stockdata/companybuilder.h"
#include "stockdata/companyschema.h"
#include "stockdata/csv.h"
#include "stockdata/fieldcatalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace replikat::bench {
namespace {

constexpr int kRows = 200000;

const char* const kColumns[] = {
    "STOCK_CODE",       "DESCRIPTION",     "SALES_PRICE", "LAST_PURCHASE_PRICE",
    "COMPONENT_CODE_1", "COMPONENT_QTY_1", "MEMO"};

QStringList rowValues(int i) {
    return {QStringLiteral("IMP%1").arg(i, 6, 10, QLatin1Char('0')),
            QStringLiteral("Imported product %1, oak").arg(i),
            QStringLiteral("%1.50").arg(i % 900 + 10),
            QStringLiteral("%1.25").arg(i % 500 + 5),
            QStringLiteral("PART%1").arg(i % 97),
            QStringLiteral("%1").arg(i % 12 + 1),
            QStringLiteral("Notes for %1\r\nsecond line, \"quoted\"").arg(i)};
}

bool writeCsv(const QString& file, int rows) {
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QStringList header;
    for (const char* c : kColumns)
        header << QString::fromLatin1(c);
    QByteArray chunk = CsvRecord(header);
    for (int i = 0; i < rows; ++i) {
        chunk += CsvRecord(rowValues(i));
        if (chunk.size() > (1 << 20)) {
            if (f.write(chunk) != chunk.size())
                return false;
            chunk.clear();
        }
    }
    return f.write(chunk) == chunk.size() && f.flush();
}

struct ChildRun {
    bool ok = false;
    int exitCode = -1;
    double ms = 0;
    double peakMb = 0;
};

// replikat-company with `args`, run in a fresh process so its peak resident memory is its own.
ChildRun runCommand(const QStringList& args) {
    const QByteArray program = QFile::encodeName(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("replikat-company")));
    std::vector<QByteArray> storage{program};
    for (const QString& a : args)
        storage.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    ChildRun run;
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0)
        return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.ok = run.exitCode == 0;
    run.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    return run;
}

// The floor: the same rows bound to one prepared insert in one transaction, no CSV at all.
double sqliteInsertMs(const QString& dir) {
    sqlite3* db = nullptr;
    const QByteArray path = QFile::encodeName(store::DatabasePath(dir));
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    std::vector<int> columns;
    for (const char* c : kColumns)
        columns.push_back(FindStockField(QString::fromLatin1(c)));
    const auto& fields = StockFields();
    QElapsedTimer timer;
    timer.start();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, store::InsertRecordSql().constData(), -1, &st, nullptr);
    bool ok = st != nullptr;
    for (int i = 0; ok && i < kRows; ++i) {
        const QStringList values = rowValues(i);
        for (int f = 0; f < fields.size(); ++f) {
            if (fields[f].kind == FieldKind::Text)
                sqlite3_bind_text(st, f + 1, "", 0, SQLITE_STATIC);
            else
                sqlite3_bind_double(st, f + 1, 0);
        }
        for (size_t c = 0; c < columns.size(); ++c) {
            const int f = columns[c];
            if (fields[f].kind == FieldKind::Text) {
                const QByteArray text = values[static_cast<int>(c)].toUtf8();
                sqlite3_bind_text(st, f + 1, text.constData(), static_cast<int>(text.size()),
                                  SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_double(st, f + 1, values[static_cast<int>(c)].toDouble());
            }
        }
        ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    sqlite3_close(db);
    return ok ? ms : -1;
}

void importFigures() {
    const QDir work(WorkDir());
    const QString big = work.filePath(QStringLiteral("import200k.csv"));
    const QString small = work.filePath(QStringLiteral("import1.csv"));
    if (!writeCsv(big, kRows) || !writeCsv(small, 1)) {
        std::fprintf(stderr, "bench_import: the CSV files cannot be written\n");
        return;
    }
    QString error;
    const auto freshCompany = [&](const QString& name) {
        const QString dir = work.filePath(name);
        if (!CreateCompany(dir, QStringLiteral("Import Bench Ltd"), 2, 2, QStringLiteral("12"),
                           &error)) {
            std::fprintf(stderr, "bench_import: %s\n", qPrintable(error));
            return QString();
        }
        return dir;
    };
    const QString one = freshCompany(QStringLiteral("import1"));
    const QString many = freshCompany(QStringLiteral("import200k"));
    const QString floor = freshCompany(QStringLiteral("import200k-floor"));
    if (one.isEmpty() || many.isEmpty() || floor.isEmpty())
        return;

    const ChildRun small1 = runCommand({QStringLiteral("import"), one, small});
    const ChildRun run = runCommand({QStringLiteral("import"), many, big});
    if (!small1.ok || !run.ok) {
        std::fprintf(stderr, "bench_import: replikat-company import failed\n");
        return;
    }
    const double floorMs = sqliteInsertMs(floor);
    Report(QStringLiteral("import_200k"), run.ms, QStringLiteral("ms"));
    Report(QStringLiteral("import_200k_sqlite_floor"), floorMs, QStringLiteral("ms"));
    Report(QStringLiteral("import_200k_ratio"), run.ms / floorMs, QStringLiteral("x"));
    Report(QStringLiteral("import_200k_peak_rss"), run.peakMb, QStringLiteral("MB"));
    // The same command on a one-row file: what the process needs whatever the file.
    Report(QStringLiteral("import_1_peak_rss_floor"), small1.peakMb, QStringLiteral("MB"));
    Report(QStringLiteral("import_200k_file"),
           static_cast<double>(QFileInfo(big).size()) / (1024.0 * 1024.0), QStringLiteral("MB"));

    // duplicate --from reads its list through before logging in: a list of 200,000 copies
    // whose last line is no CSV is read whole and refused, making nothing. Beside it the same
    // command on a one-row list with the same last line.
    const auto writeList = [](const QString& file, int rows) {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        QByteArray chunk = "DESCRIPTION,SALES_PRICE,PART1,MEMO\r\n";
        for (int i = 0; i < rows; ++i) {
            const QStringList values = rowValues(i);
            chunk += CsvRecord({values[1], values[2], values[5], values[6]});
            if (chunk.size() > (1 << 20) && f.write(chunk) == chunk.size())
                chunk.clear();
        }
        chunk += "\"no closing quote\r\n";
        return f.write(chunk) == chunk.size() && f.flush();
    };
    const QString bigList = work.filePath(QStringLiteral("duplicate200k.csv"));
    const QString smallList = work.filePath(QStringLiteral("duplicate1.csv"));
    if (!writeList(bigList, kRows) || !writeList(smallList, 1)) {
        std::fprintf(stderr, "bench_import: the copy lists cannot be written\n");
        return;
    }
    const ChildRun list1 =
        runCommand({QStringLiteral("duplicate"), one, QStringLiteral("IMP000000"),
                    QStringLiteral("--from"), smallList});
    const ChildRun list = runCommand({QStringLiteral("duplicate"), one, QStringLiteral("IMP000000"),
                                      QStringLiteral("--from"), bigList});
    if (list1.exitCode != 1 || list.exitCode != 1) {
        std::fprintf(stderr, "bench_import: replikat-company duplicate did not refuse the list\n");
        return;
    }
    Report(QStringLiteral("duplicate_from_200k_peak_rss"), list.peakMb, QStringLiteral("MB"));
    Report(QStringLiteral("duplicate_from_1_peak_rss_floor"), list1.peakMb, QStringLiteral("MB"));
    Report(QStringLiteral("duplicate_from_200k_file"),
           static_cast<double>(QFileInfo(bigList).size()) / (1024.0 * 1024.0),
           QStringLiteral("MB"));
}

} // namespace

REPLIKAT_BENCHMARK(importFigures);

} // namespace replikat::bench
