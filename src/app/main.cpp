#include "core/session.h"
#include "settings/keychainsecretstore.h"
#include "settings/settingsstore.h"
#include "stockdata/companystore.h"
#include "support/updatecheck.h"
#include "ui/main/frmmain.h"
#include "ui/main/shellwindows.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

using namespace replikat;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Replikat"));
    QApplication::setApplicationDisplayName(QStringLiteral("Replikat"));
    QApplication::setApplicationVersion(QStringLiteral(REPLIKAT_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Makes numbered copies of template stock products."));
    const QCommandLineOption companyOption(QStringLiteral("company"),
                                           QStringLiteral("Open the company in folder DIR."),
                                           QStringLiteral("DIR"));
    const QCommandLineOption screenshotOption(
        QStringLiteral("screenshot"),
        QStringLiteral("Save a picture of the main window to FILE (PNG) once the first "
                       "product is shown, then exit."),
        QStringLiteral("FILE"));
    parser.addOption(companyOption);
    parser.addOption(screenshotOption);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(app);

    KeychainSecretStore secrets(QStringLiteral("Replikat"));
    SettingsStore settings(QString(), secrets);
    Session session;
    PrepareUpdateCheck(session, settings, QApplication::applicationVersion());

    ShellWindows windows(session, settings);

    if (parser.isSet(companyOption)) {
        session.SageDataPath =
            QDir::cleanPath(QFileInfo(parser.value(companyOption)).absoluteFilePath());
        if (!IsCompanyFolder(session.SageDataPath)) {
            std::fprintf(stderr, "%s\n",
                         qPrintable(QStringLiteral("There is no company in ") +
                                    QDir::toNativeSeparators(session.SageDataPath)));
            return 2;
        }
    } else {
        session.SageDataPath = settings.Read(QStringLiteral("DataPath")).trimmed();
    }
    if (session.SageDataPath.isEmpty()) {
        windows.ShowPath(nullptr);
        if (session.SageDataPath.isEmpty())
            return 0; // Cancel in the data path window ends the program
    }
    const CompanyInfo info = ReadCompanyInfo(session.SageDataPath);
    session.SageDataVersion = info.ok ? info.dataVersion : QString();

    frmMain window(session, settings, windows, [] { return CreateCompanyStore(); });

    const QString screenshot = parser.value(screenshotOption);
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
