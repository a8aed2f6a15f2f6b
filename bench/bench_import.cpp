// The CSV import as the admin command runs it, 200,000 rows: its time and its own peak memory,
// beside the floor of a bare program that reads the same file and inserts the same rows with
// one prepared statement in one transaction, and beside the same command on a one-row file
// (what the process needs whatever the file). Each run is a process of its own, measured from
// that process.
#include "bench.h"
#include "measuredrun.h"

#include "stockdata/companybuilder.h"
#include "stockdata/csv.h"
#include "stockdata/fieldcatalogue.h"
#include "stockdata/shared/bomlines.h"
#include "stockdata/sqlite/companyschema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace replikat::bench {
namespace {

constexpr int kRows = 200000;

// The floor's reader: fields of a CSV file as they come, quotes undone, a block of the file
// at a time.
class BareCsv {
public:
    explicit BareCsv(FILE* f) : f_(f) {}
    // The next record's fields; false at the end of the file.
    bool next(std::vector<QByteArray>* fields) {
        fields->clear();
        QByteArray field;
        bool quoted = false;
        bool any = false;
        for (;;) {
            const int c = get();
            if (c < 0) {
                if (any)
                    fields->push_back(field);
                return any;
            }
            any = true;
            if (quoted) {
                if (c != '"') {
                    field += static_cast<char>(c);
                } else if (peek() == '"') {
                    get();
                    field += '"';
                } else {
                    quoted = false;
                }
            } else if (c == '"') {
                quoted = true;
            } else if (c == ',') {
                fields->push_back(field);
                field.clear();
            } else if (c == '\n') {
                fields->push_back(field);
                return true;
            } else if (c != '\r') {
                field += static_cast<char>(c);
            }
        }
    }

private:
    int get() {
        if (at_ == size_) {
            size_ = std::fread(buffer_, 1, sizeof buffer_, f_);
            at_ = 0;
            if (size_ == 0)
                return -1;
        }
        return static_cast<unsigned char>(buffer_[at_++]);
    }
    int peek() {
        const int c = get();
        if (c >= 0)
            --at_;
        return c;
    }
    FILE* f_;
    char buffer_[1 << 16];
    size_t at_ = 0;
    size_t size_ = 0;
};

// replikat-bench --child import-floor DIR CSV: the floor of the import, in a process of its own.
int importFloorChild(const QStringList& args) {
    if (args.size() != 2)
        return 2;
    FILE* in = std::fopen(QFile::encodeName(args[1]).constData(), "rb");
    if (!in)
        return 1;
    sqlite3* db = nullptr;
    const QByteArray path = QFile::encodeName(store::DatabasePath(args[0]));
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        std::fclose(in);
        return 1;
    }
    bool ok = sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr,
                           nullptr) == SQLITE_OK;
    BareCsv csv(in);
    std::vector<QByteArray> header;
    std::vector<int> columns;
    ok = ok && csv.next(&header);
    for (const QByteArray& name : header)
        columns.push_back(FindStockField(QString::fromLatin1(name)));
    const auto& fields = StockFields();
    sqlite3_stmt* st = nullptr;
    ok = ok && sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK &&
         sqlite3_prepare_v2(db, store::InsertRecordWithBomLinesSql().constData(), -1, &st,
                            nullptr) == SQLITE_OK;
    // The compact copy of the BOM slots, as every record of the company carries it.
    std::vector<int> codeColumn(kComponentSlots + 1, -1);
    std::vector<int> qtyColumn(kComponentSlots + 1, -1);
    for (size_t c = 0; c < columns.size(); ++c) {
        for (int slot = 1; slot <= kComponentSlots; ++slot) {
            if (columns[c] == store::ComponentCodeField(slot))
                codeColumn[slot] = static_cast<int>(c);
            else if (columns[c] == store::ComponentQtyField(slot))
                qtyColumn[slot] = static_cast<int>(c);
        }
    }
    const int bomLinesParam = static_cast<int>(fields.size()) + 1;
    QByteArray packed;
    std::vector<QByteArray> row;
    int rows = 0;
    while (ok && csv.next(&row)) {
        for (int f = 0; f < fields.size(); ++f) {
            if (fields[f].kind == FieldKind::Text)
                sqlite3_bind_text(st, f + 1, "", 0, SQLITE_STATIC);
            else
                sqlite3_bind_double(st, f + 1, 0);
        }
        for (size_t c = 0; c < row.size() && c < columns.size(); ++c) {
            const int f = columns[c];
            if (f < 0)
                continue;
            if (fields[f].kind == FieldKind::Text)
                sqlite3_bind_text(st, f + 1, row[c].constData(), static_cast<int>(row[c].size()),
                                  SQLITE_STATIC);
            else
                sqlite3_bind_double(st, f + 1, std::strtod(row[c].constData(), nullptr));
        }
        packed.clear();
        for (int slot = 1; slot <= kComponentSlots; ++slot) {
            const int c = codeColumn[slot];
            if (c < 0 || static_cast<size_t>(c) >= row.size() || row[c].isEmpty())
                continue;
            const int q = qtyColumn[slot];
            const double qty = q >= 0 && static_cast<size_t>(q) < row.size()
                                   ? std::strtod(row[q].constData(), nullptr)
                                   : 0;
            store::AppendBomLine(&packed, slot, QUtf8StringView(row[c]), qty);
        }
        sqlite3_bind_text(st, bomLinesParam, packed.constData(), static_cast<int>(packed.size()),
                          SQLITE_STATIC);
        ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
        ++rows;
    }
    sqlite3_finalize(st);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    std::fclose(in);
    return ok && rows > 0 ? 0 : 1;
}
REPLIKAT_BENCH_CORE_CHILD("import-floor", importFloorChild);

void importFigures() {
    const QDir work(WorkDir());
    const QString big = work.filePath(QStringLiteral("import200k.csv"));
    const QString small = work.filePath(QStringLiteral("import1.csv"));
    if (!WriteImportCsv(big, kRows) || !WriteImportCsv(small, 1)) {
        std::fprintf(stderr, "bench_import: the CSV files cannot be written\n");
        return;
    }
    // Every run imports into a company of its own, made before the run starts.
    int made = 0;
    bool failed = false;
    const auto freshCompany = [&] {
        const QString dir = work.filePath(QStringLiteral("import-%1").arg(++made));
        QString error;
        if (!CreateCompany(dir, QStringLiteral("Import Bench Ltd"), 2, 2, QStringLiteral("12"),
                           &error)) {
            std::fprintf(stderr, "bench_import: %s\n", qPrintable(error));
            failed = true;
        }
        return dir;
    };
    const QString admin =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("replikat-company"));
    const QString self = QCoreApplication::applicationFilePath();
    std::vector<double> peaks;
    std::vector<double> floorPeaks;
    std::vector<double> onePeaks;
    // DIR in `args` stands for the company made for the run.
    const auto measured = [&](const QString& program, const QStringList& args,
                              std::vector<double>* peaksOut) {
        const QString dir = freshCompany();
        QStringList withDir = args;
        for (QString& a : withDir) {
            if (a == QLatin1String("DIR"))
                a = dir;
        }
        const MeasuredRun run = RunMeasured(program, withDir);
        QDir(dir).removeRecursively();
        if (!run.ok) {
            std::fprintf(stderr, "bench_import: %s %s failed (%d)\n", qPrintable(program),
                         qPrintable(args.join(QLatin1Char(' '))), run.exitCode);
            failed = true;
            return -1.0;
        }
        peaksOut->push_back(run.peakMb);
        return run.ms;
    };
    // The one-row import runs beside each 200,000-row one, so the two peaks are taken in turns
    // as well.
    const Paired time = Alternate(
        kMinRounds,
        [&] {
            const double ms =
                measured(admin, {QStringLiteral("import"), QStringLiteral("DIR"), big}, &peaks);
            measured(admin, {QStringLiteral("import"), QStringLiteral("DIR"), small}, &onePeaks);
            return ms;
        },
        [&] {
            return measured(self,
                            {QStringLiteral("--child"), QStringLiteral("import-floor"),
                             QStringLiteral("DIR"), big},
                            &floorPeaks);
        });
    if (failed)
        return;
    Report(QStringLiteral("import_200k"), time.program, QStringLiteral("ms"));
    Report(QStringLiteral("import_200k_floor"), time.floor, QStringLiteral("ms"));
    Report(QStringLiteral("import_200k_ratio"), time.program / time.floor, QStringLiteral("x"));
    const double peak = Median(peaks);
    const double onePeak = Median(onePeaks);
    Report(QStringLiteral("import_200k_peak_rss"), peak, QStringLiteral("MB"));
    Report(QStringLiteral("import_1_peak_rss_floor"), onePeak, QStringLiteral("MB"));
    if (onePeak > 0)
        Report(QStringLiteral("import_200k_peak_rss_vs_floor"), peak / onePeak,
               QStringLiteral("x"));
    Report(QStringLiteral("import_200k_floor_peak_rss"), Median(floorPeaks), QStringLiteral("MB"));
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
            const QStringList values = ImportRowValues(i);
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
    // A company holding the template: the one-row import.
    const QString one = freshCompany();
    const MeasuredRun imported = RunMeasured(admin, {QStringLiteral("import"), one, small});
    if (!imported.ok) {
        std::fprintf(stderr, "bench_import: the template cannot be imported\n");
        return;
    }
    const MeasuredRun list1 =
        RunMeasured(admin, {QStringLiteral("duplicate"), one, QStringLiteral("IMP000000"),
                            QStringLiteral("--from"), smallList});
    const MeasuredRun list =
        RunMeasured(admin, {QStringLiteral("duplicate"), one, QStringLiteral("IMP000000"),
                            QStringLiteral("--from"), bigList});
    QDir(one).removeRecursively();
    if (list1.exitCode != 1 || list.exitCode != 1) {
        std::fprintf(stderr, "bench_import: replikat-company duplicate did not refuse the list\n");
        return;
    }
    Report(QStringLiteral("duplicate_from_200k_peak_rss"), list.peakMb, QStringLiteral("MB"));
    Report(QStringLiteral("duplicate_from_1_peak_rss_floor"), list1.peakMb, QStringLiteral("MB"));
    if (list1.peakMb > 0)
        Report(QStringLiteral("duplicate_from_200k_peak_rss_vs_floor"), list.peakMb / list1.peakMb,
               QStringLiteral("x"));
    Report(QStringLiteral("duplicate_from_200k_file"),
           static_cast<double>(QFileInfo(bigList).size()) / (1024.0 * 1024.0),
           QStringLiteral("MB"));
}

} // namespace

REPLIKAT_BENCHMARK(importFigures);

} // namespace replikat::bench
