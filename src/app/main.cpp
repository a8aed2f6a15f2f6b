#include "core/session.h"
#include "settings/keychainsecretstore.h"
#include "settings/settingsstore.h"
#include "stockdata/companystore.h"
#include "support/updatecheck.h"
#include "ui/main/frmmain.h"
#include "ui/windows/realwindows.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

using namespace replikat;

namespace {

// --help and --version answer without a display.
bool wantsTextOnly(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--help" || a == "-h" || a == "--help-all" || a == "--version" || a == "-v")
            return true;
    }
    return false;
}

void describe(QCommandLineParser& parser, const QCommandLineOption& company,
              const QCommandLineOption& screenshot) {
    parser.setApplicationDescription(
        QStringLiteral("Makes numbered copies of template stock products."));
    parser.addOption(company);
    parser.addOption(screenshot);
    parser.addHelpOption();
    parser.addVersionOption();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("Replikat"));
    QCoreApplication::setApplicationVersion(QStringLiteral(REPLIKAT_VERSION));
    const QCommandLineOption companyOption(QStringLiteral("company"),
                                           QStringLiteral("Open the company in folder DIR."),
                                           QStringLiteral("DIR"));
    const QCommandLineOption screenshotOption(
        QStringLiteral("screenshot"),
        QStringLiteral("Save a picture of the main window to FILE (PNG) once the first "
                       "product is shown, then exit."),
        QStringLiteral("FILE"));
    if (wantsTextOnly(argc, argv)) {
        QCoreApplication app(argc, argv);
        QCommandLineParser parser;
        describe(parser, companyOption, screenshotOption);
        parser.process(app); // prints and ends
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Replikat"));
    QCommandLineParser parser;
    describe(parser, companyOption, screenshotOption);
    parser.process(app);
    const QString screenshot = parser.value(screenshotOption);

    Session session;
    if (parser.isSet(companyOption)) {
        session.SageDataPath =
            QDir::cleanPath(QFileInfo(parser.value(companyOption)).absoluteFilePath());
        if (!IsCompanyFolder(session.SageDataPath)) {
            std::fprintf(stderr, "%s\n",
                         qPrintable(QStringLiteral("There is no company in ") +
                                    QDir::toNativeSeparators(session.SageDataPath)));
            return 2;
        }
    }

    KeychainSecretStore secrets(QStringLiteral("Replikat"));
    SettingsStore settings(QString(), secrets);
    PrepareUpdateCheck(session, settings, QApplication::applicationVersion());

    RealWindows windows(session, settings);
    // The agreement is asked for at the first interactive start; a picture needs no person.
    if (screenshot.isEmpty() && !windows.ShowFirstRunAgreement())
        return 0;

    if (session.SageDataPath.isEmpty()) {
        // A stored path whose company has gone is asked for again.
        const QString stored = settings.Read(QStringLiteral("DataPath")).trimmed();
        if (IsCompanyFolder(stored))
            session.SageDataPath = stored;
    }
    if (session.SageDataPath.isEmpty()) {
        windows.ShowPath(nullptr);
        if (session.SageDataPath.isEmpty())
            return 0; // Cancel in the data path window ends the program
    }
    const CompanyInfo info = ReadCompanyInfo(session.SageDataPath);
    session.SageDataVersion = info.ok ? info.dataVersion : QString();

    frmMain window(session, settings, windows, [] { return CreateCompanyStore(); });

    int screenshotResult = 0;
    window.Form_Load(); // ends with the first product shown
    if (!screenshot.isEmpty()) {
        QTimer::singleShot(200, &window, [&] {
            QCoreApplication::processEvents();
            const bool saved = window.grab().save(screenshot, "PNG");
            if (!saved)
                std::fprintf(stderr, "Could not write %s\n", qPrintable(screenshot));
            screenshotResult = saved ? 0 : 1;
            window.close();
            QCoreApplication::exit(screenshotResult);
        });
    }
    return app.exec();
}
