// Start-up of the real program: from starting the process to the first product shown, on the
// demo company and on the 100,000-record company, each in a settings folder of its own, beside
// a bare Qt program that shows the same widgets with no company.
#include "bench.h"

#include "samplecompanies/samplecompanies.h"
#include "settings/secretstore.h"
#include "settings/settingsstore.h"
#include "stockdata/companybuilder.h"
#include "ui/main/mainform.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace replikat::bench {
namespace {

// The program beside the bench in the build's bin folder.
QString programPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/replikat");
}

// A settings folder as the program reads it (XDG_CONFIG_HOME) with the user and options.
QString settingsFolder(const QString& name, const DuplicationOptions& options) {
    const QString folder = WorkDir() + QStringLiteral("/startup-") + name;
    NullSecretStore secrets;
    SettingsStore settings(folder + QStringLiteral("/Replikat/Replikat.ini"), secrets);
    settings.SaveOptions(options);
    settings.Write(QStringLiteral("UserCode"), QStringLiteral("MANAGER"));
    return folder;
}

// Milliseconds from starting `program` with `args` to its report of the first product shown;
// -1 on failure.
double startOnce(const QString& program, const QStringList& args, const QString& config) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    double ms = -1;
    while (process.waitForReadyRead(60000)) {
        if (process.readAllStandardOutput().contains("first product shown")) {
            ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            break;
        }
    }
    if (!process.waitForFinished(60000))
        process.kill();
    return ms;
}

// The floor of start-up: a bare Qt program that builds and shows the main window's widgets,
// with no settings, no company and no list, and says so once they are painted.
int startupFloorChild(const QStringList&) {
    QWidget window;
    BuildMainControls(&window);
    window.show();
    QTimer::singleShot(0, &window, [&window] {
        QCoreApplication::processEvents(); // painted, not only built
        std::printf("first product shown\n");
        std::fflush(stdout);
        window.close();
        QCoreApplication::exit(0);
    });
    return QApplication::exec();
}
REPLIKAT_BENCH_CHILD("startup-floor", startupFloorChild);

// The program on `company` beside the floor, started in turns.
Paired startup(const QString& company, const QString& config) {
    const QStringList args = {QStringLiteral("--company"), company,
                              QStringLiteral("--report-first-product")};
    return Alternate(
        kMinRounds, [&] { return startOnce(programPath(), args, config); },
        [&] {
            return startOnce(QCoreApplication::applicationFilePath(),
                             {QStringLiteral("--child"), QStringLiteral("startup-floor")}, config);
        });
}

void startupFirstProduct() {
    if (!QFileInfo(programPath()).isExecutable()) {
        std::fprintf(stderr, "no program at %s\n", qPrintable(programPath()));
        return;
    }
    const QString demo = WorkDir() + QStringLiteral("/startup-demo-company");
    QString error;
    if (!CreateDemoCompany(demo, false, &error)) {
        std::fprintf(stderr, "CreateDemoCompany: %s\n", qPrintable(error));
        return;
    }
    ReportWithFloor(
        QStringLiteral("startup_first_product_demo"),
        startup(demo, settingsFolder(QStringLiteral("demo"), DuplicationOptions::defaults())),
        QStringLiteral("ms"));

    const QString large = GeneratedCompany(100000);
    if (large.isEmpty())
        return;
    ReportWithFloor(
        QStringLiteral("startup_first_product_100k"),
        startup(large, settingsFolder(QStringLiteral("100k"), GeneratedCompanyOptions())),
        QStringLiteral("ms"));
}
REPLIKAT_BENCHMARK(startupFirstProduct);

} // namespace
} // namespace replikat::bench
