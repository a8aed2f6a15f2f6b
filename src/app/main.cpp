#include "core/session.h"
#include "settings/keychainsecretstore.h"
#include "settings/settingsstore.h"
#include "stockdata/companystore.h"
#include "stockdata/datapath.h"
#include "support/programsupport.h"
#include "support/updatecheck.h"
#include "ui/main/frmmain.h"
#include "ui/main/mainicons.h"
#include "ui/windows/realwindows.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <cstring>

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

// The desktop entry and the icon are installed under this name.
const char* const kDesktopFileName = "org.replikat.Replikat";

// After the options in --help; the manual page is made from --help.
const char* const kHelpDetails =
    "\n"
    "Without --company Replikat opens the company it used last, and when there is none it\n"
    "asks for one in the data path window (Cancel ends the program). At the first start it\n"
    "shows its licence agreement; tick the box to go on.\n"
    "\n"
    "Pick a template in the product list, click New, change the description, sales price,\n"
    "notes and bill of materials, and click Save: the copy gets the template's code and the\n"
    "next sequence number (ABC-008 after ABC-007). Menu offers Refresh, Options, Sage Path\n"
    "(choose the company), User Name, About and Help.\n"
    "\n"
    "The bundled demo and practice companies log in as MANAGER with an empty password. An\n"
    "installed Replikat keeps them read-only and opens your own copy of them, made on first\n"
    "use.\n"
    "\n"
    "Files:\n"
    "  ~/.config/Replikat/Replikat.ini\n"
    "      Settings: the company opened last, the user name, the duplication options and the\n"
    "      quick access list. The password is kept in the desktop's credential store, never\n"
    "      here.\n"
    "  ~/.local/share/Replikat/companies\n"
    "      Your copies of the bundled demo and practice companies.\n"
    "  share/replikat beside the program's folder (/usr/share/replikat when installed)\n"
    "      Help.rtf, Eula.rtf and the bundled companies.\n"
    "\n"
    "Environment:\n"
    "  QT_QPA_PLATFORM=offscreen\n"
    "      Run without a display, e.g. with --screenshot.\n"
    "\n"
    "Examples:\n"
    "  replikat\n"
    "      Open the company used last.\n"
    "  replikat --company ~/.local/share/Replikat/companies/demo\n"
    "      Open your copy of the demo company.\n"
    "  QT_QPA_PLATFORM=offscreen replikat --company DIR --screenshot main.png\n"
    "      Save a picture of the main window on DIR's first product.\n"
    "\n"
    "Exit status:\n"
    "  0 done; 1 a wrong option, or the picture could not be saved; 2 no usable company\n"
    "  in DIR.\n"
    "\n"
    "See also:\n"
    "  replikat-company(1), which makes and fills companies.\n";

void describe(QCommandLineParser& parser, const QCommandLineOption& company,
              const QCommandLineOption& screenshot) {
    parser.setApplicationDescription(
        QStringLiteral("Makes numbered copies of template stock products."));
    parser.addOption(company);
    parser.addOption(screenshot);
    // For the start-up benchmark; not for people, so not in --help.
    QCommandLineOption report(QStringLiteral("report-first-product"),
                              QStringLiteral("Print a line once the first product is shown, then "
                                             "exit."));
    report.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(report);
    parser.addHelpOption();
    parser.addVersionOption();
}

// Why a --company address cannot be used; "" when it can. A password there is refused: the
// command line of a running program is readable by every user of the computer.
QString CompanyAddressProblem(const QString& typed) {
    const DataPath address = ParseDataPath(typed);
    if (!address.ok())
        return address.error;
    if (CarriesPassword(typed))
        return QStringLiteral("Leave the password out of --company: other users of this computer "
                              "can read a program's command line. Put it in the file .pgpass in "
                              "your home folder, or in PGPASSWORD.");
    return QString();
}

bool wantsHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    }
    return false;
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
        if (wantsHelp(argc, argv)) {
            // The program's name rather than the path it was started by.
            const QString usage = QStringLiteral("Usage: ");
            std::fputs(qPrintable(parser.helpText().replace(
                           usage + QCoreApplication::arguments().constFirst(),
                           usage + QStringLiteral("replikat"))),
                       stdout);
            std::fputs(kHelpDetails, stdout);
            return 0;
        }
        parser.process(app); // prints and ends
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Replikat"));
    QGuiApplication::setDesktopFileName(QLatin1String(kDesktopFileName));
    QApplication::setWindowIcon(ProgramIcon());
    QCommandLineParser parser;
    describe(parser, companyOption, screenshotOption);
    parser.process(app);
    const QString screenshot = parser.value(screenshotOption);
    const bool reportFirstProduct = parser.isSet(QStringLiteral("report-first-product"));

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
    if (!session.SageDataPath.isEmpty()) {
        QString note;
        session.SageDataPath = windows.UsableCompanyFolder(session.SageDataPath, &note);
        if (!note.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(note));
        if (session.SageDataPath.isEmpty())
            return 2;
    }
    // The agreement is asked for at the first interactive start; a picture needs no person.
    if (screenshot.isEmpty() && !reportFirstProduct && !windows.ShowFirstRunAgreement())
        return 0;

    if (session.SageDataPath.isEmpty()) {
        // A stored path whose company has gone is asked for again.
        const QString stored = settings.Read(QStringLiteral("DataPath")).trimmed();
        if (IsCompanyFolder(stored) || (LooksLikeAddress(stored) && ParseDataPath(stored).ok()))
            session.SageDataPath = stored;
    }
    CompanyInfo info;
    QString refusedAddress; // a server that refused its user name or password
    for (;;) {
        if (session.SageDataPath.isEmpty()) {
            if (refusedAddress.isEmpty())
                windows.ShowPath(nullptr);
            else
                windows.ShowPathForPassword(nullptr, refusedAddress, info.error);
            refusedAddress.clear();
            if (session.SageDataPath.isEmpty())
                return 0; // Cancel in the data path window ends the program
        }
        info = ReadCompanyInfo(session.SageDataPath);
        if (info.ok || !LooksLikeAddress(session.SageDataPath))
            break;
        // A server that cannot be reached is said so, and the company can be chosen again.
        // After a refused password the address stays and only the password is asked for.
        if (info.kind == StoreErrorKind::WrongCredentials) {
            windows.Message(nullptr, info.error, QStringLiteral("Replikat"), StyleCritical);
            refusedAddress = session.SageDataPath;
        } else {
            windows.Message(nullptr, UnreachableCompanyMessage(session.SageDataPath, info.error),
                            QStringLiteral("Replikat"), StyleCritical);
        }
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
    if (reportFirstProduct) {
        QTimer::singleShot(0, &window, [&] {
            QCoreApplication::processEvents(); // painted, not only filled
            std::printf("first product shown\n");
            std::fflush(stdout);
            window.close();
            QCoreApplication::exit(0);
        });
    }
    return app.exec();
}
