// Start-up of the real program: from starting the process to the first product shown, on the
// demo company and on the 100,000-record company, each in a settings folder of its own.
#include "bench.h"

#include "settings/secretstore.h"
#include "settings/settingsstore.h"
#include "samplecompanies/samplecompanies.h"
#include "stockdata/companybuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <cstdio>
#include <vector>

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

// Milliseconds from starting the program to its report of the first product shown; -1 on
// failure.
double startOnce(const QString& company, const QString& config) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    program.start(programPath(),
                  {QStringLiteral("--company"), company, QStringLiteral("--report-first-product")});
    double ms = -1;
    while (program.waitForReadyRead(60000)) {
        if (program.readAllStandardOutput().contains("first product shown")) {
            ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            break;
        }
    }
    if (!program.waitForFinished(60000))
        program.kill();
    return ms;
}

double startupMs(const QString& company, const QString& config) {
    if (startOnce(company, config) < 0) // warm, and checks that it works at all
        return -1;
    std::vector<double> times;
    for (int i = 0; i < 5; ++i)
        times.push_back(startOnce(company, config));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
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
    Report(QStringLiteral("startup_first_product_demo"),
           startupMs(demo, settingsFolder(QStringLiteral("demo"), DuplicationOptions::defaults())),
           QStringLiteral("ms"));

    const QString large = GeneratedCompany(100000);
    if (large.isEmpty())
        return;
    Report(QStringLiteral("startup_first_product_100k"),
           startupMs(large, settingsFolder(QStringLiteral("100k"), GeneratedCompanyOptions())),
           QStringLiteral("ms"));
}
REPLIKAT_BENCHMARK(startupFirstProduct);

} // namespace
} // namespace replikat::bench
