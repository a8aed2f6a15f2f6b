#include "core/session.h"
#include "settings/keychainsecretstore.h"
#include "settings/settingsstore.h"
#include "stockdata/companystore.h"
#include "stockdata/datapath.h"
#include "support/programsupport.h"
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

// Why a --company address cannot be used; "" when it can. A password there is refused: the
// command line of a running program is readable by every user of the computer.
QString CompanyAddressProblem(const QString& typed) {
    const DataPath address = ParseDataPath(typed);
    if (!address.ok())
        return address.error;
    if (!address.password.isEmpty())
        return QStringLiteral("Leave the password out of --company: other users of this computer "
                              "can read a program's command line. Put it in the file .pgpass in "
                              "your home folder, or in PGPASSWORD.");
    return QString();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("Replikat"));
    QCoreApplication::setApplicationVersion(QStringLiteral(REPLIKAT_VERSION));
    const QCommandLineOption companyOption(QStringLiteral("company"),
                                           QStringLiteral("Open the company in folder DIR, or "
                                                          "at a postgresql:// address."),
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
    if (parser.isSet(companyOption) && LooksLikeAddress(parser.value(companyOption))) {
        const QString problem = CompanyAddressProblem(parser.value(companyOption));
        if (!problem.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(problem));
            return 2;
        }
        session.SageDataPath = ParseDataPath(parser.value(companyOption)).path;
    } else if (parser.isSet(companyOption)) {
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
    SetServerPasswordSource(
        [&settings](const QString& address) { return settings.Read(ServerPasswordKey(address)); });
    PrepareUpdateCheck(session, settings, QApplication::applicationVersion());

    RealWindows windows(session, settings);
    // The agreement is asked for at the first interactive start; a picture needs no person.
    if (screenshot.isEmpty() && !windows.ShowFirstRunAgreement())
        return 0;

    if (session.SageDataPath.isEmpty()) {
        // A stored path whose company has gone is asked for again.
        const QString stored = settings.Read(QStringLiteral("DataPath")).trimmed();
        if (IsCompanyFolder(stored) || (LooksLikeAddress(stored) && ParseDataPath(stored).ok()))
            session.SageDataPath = stored;
    }
    CompanyInfo info;
    for (;;) {
        if (session.SageDataPath.isEmpty()) {
            windows.ShowPath(nullptr);
            if (session.SageDataPath.isEmpty())
                return 0; // Cancel in the data path window ends the program
        }
        info = ReadCompanyInfo(session.SageDataPath);
        if (info.ok || !LooksLikeAddress(session.SageDataPath))
            break;
        // A server that cannot be reached is said so, and the company can be chosen again.
        windows.Message(nullptr, UnreachableCompanyMessage(session.SageDataPath, info.error),
                        QStringLiteral("Replikat"), StyleCritical);
        session.SageDataPath.clear();
    }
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
