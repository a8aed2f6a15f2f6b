#pragma once

#include "core/duplicationoptions.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

// The benchmark program prints one figure a line: "name value unit". Each bench_*.cpp file
// registers its figures with REPLIKAT_BENCHMARK; `replikat-bench [filter]` runs those whose
// name contains the filter.
namespace replikat::bench {

void Report(const QString& name, double value, const QString& unit);

// A scratch folder for this run, removed at exit.
QString WorkDir();

// Median of `runs` timings of fn() in milliseconds.
double MedianMs(int runs, const std::function<void()>& fn);

// The median of the figures that are not negative (a failed run gives -1); -1 when none is.
double Median(std::vector<double> values);

// fn() as a figure of one run: its time in milliseconds.
std::function<double()> Timed(std::function<void()> fn);

// A figure and its floor, each the median of runs taken in turns; -1 where no run succeeded.
struct Paired {
    double program = -1;
    double floor = -1;
};

// The one way a figure is set beside its floor: both run once to warm, then `rounds` pairs
// (never fewer than kMinRounds), program and floor alternated pair by pair, which of the two
// goes first turned every pair; the machine's load and the disk's mood then weigh on a figure
// and its floor alike. Each call gives the figure of its one run (ms, MB, ...), negative when
// it failed.
constexpr int kMinRounds = 7;
Paired Alternate(int rounds, const std::function<double()>& program,
                 const std::function<double()>& floor);

// Alternate() on the time of a and b.
std::pair<double, double> PairedMediansMs(int runs, const std::function<void()>& a,
                                          const std::function<void()>& b);

// Prints FIGURE, FIGURE_floor and FIGURE_vs_floor (the ratio, when both are known).
void ReportWithFloor(const QString& figure, const Paired& paired, const QString& unit);

// A generated company of `records` records, made once and kept between runs in CacheDir()
// (shared by every figure that asks for the same size; "" when it could not be made).
// Figures only read it: a change would be measured by every later run. The first call also
// waits for any other bench run using the cache to end.
QString GeneratedCompany(int records);

// Where generated companies are kept: $REPLIKAT_BENCH_CACHE, else the user's cache folder
// (~/.cache/replikat-bench).
QString CacheDir();

// The options that list a generated company: templates "PROD…", components "PART…".
DuplicationOptions GeneratedCompanyOptions();

// The 230 writes of one duplicate with full discount tables and all 50 component slots, in
// the save's order: 25 copied fields, 100 discount fields, 100 component fields, then the
// assembly flag, cost prices, sales price and memo.
QStringList DuplicateWriteFields();

// The first product of a generated company with all 50 component slots filled ("" if none).
QString FullBomProduct(const QString& dir);

// The rows of the import figures: their columns, the values of row `i`, and a CSV file of the
// first `rows` of them with a header line.
QStringList ImportColumns();
QStringList ImportRowValues(int i);
bool WriteImportCsv(const QString& file, int rows);

struct Registrar {
    Registrar(const char* name, void (*fn)());
};

// Figures that need a fresh process (peak memory, start-up) run the bench again as
// `replikat-bench --child NAME ARGS...`; a child prints its answer on standard output.
// A child that shows no widget runs without QApplication, as a program without windows would.
struct ChildRegistrar {
    ChildRegistrar(const char* name, int (*fn)(const QStringList& args), bool widgets = true);
};

// Standard output of `replikat-bench --child name args...`, or "" when it failed.
QString RunChild(const QString& name, const QStringList& args);

// The peak resident memory of this process so far (VmHWM), in MB; -1 when unknown. A child
// prints it as it ends: exec gave it a memory of its own, so only its own peak is counted.
double PeakRssMb();

} // namespace replikat::bench

#define REPLIKAT_BENCHMARK(fn) static const replikat::bench::Registrar benchRegistrar_##fn(#fn, &fn)
#define REPLIKAT_BENCH_CHILD(name, fn)                                                             \
    static const replikat::bench::ChildRegistrar benchChild_##fn(name, &fn)
#define REPLIKAT_BENCH_CORE_CHILD(name, fn)                                                        \
    static const replikat::bench::ChildRegistrar benchChild_##fn(name, &fn, false)
