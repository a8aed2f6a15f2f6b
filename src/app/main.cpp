/*
 * Starts the desktop program. --help and --version are answered without a display. Otherwise the
 * command line is checked before any window opens. A company is then picked from the command line,
 * from the stored settings, or from the data path window, and the main window opens on it. One
 * WindowSeam reference decides whether windows are real or, in the unattended --screenshot and
 * report runs, end the run with status 2. Timers then save a picture or print a line, and quit.
 */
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
#include "ui/windows/unattendedwindows.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace replikat;

namespace {

// --help and --version answer without a display.
bool wantsTextOnly(int argc, char** argv) {
    // Any argument equal to a help or version option chooses the text-only path, wherever it
    // stands, even when it is the value of another option, as in `--company -v`.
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
    "Without --company (or a COMPANY argument, which means the same) Replikat opens the\n"
    "company it used last, and when there is none it asks for one in the data path window\n"
    "(Cancel ends the program). At the first start it shows its licence agreement; tick the\n"
    "box to go on.\n"
    "\n"
    "Pick a template in the product list, click New, change the description, sales price,\n"
    "notes and bill of materials, and click Save: the copy gets the template's code and the\n"
    "next sequence number (ABC-008 after ABC-007). Menu offers Refresh, Options, Sage Path\n"
    "(choose the company), User Name, About and Help.\n"
    "\n"
    "Keys: Ctrl+N New, Ctrl+S Save, Esc Cancel, F5 Refresh, F1 Help, Ctrl+Q Exit.\n"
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
    "  replikat postgresql://db.example/acme\n"
    "      Open a company shared on a PostgreSQL server.\n"
    "  QT_QPA_PLATFORM=offscreen replikat --company DIR --screenshot main.png\n"
    "      Save a picture of the main window on DIR's first product. A window that would\n"
    "      need a person (no company, a failed log-in, a message) ends the run instead,\n"
    "      with the reason.\n"
    "\n"
    "Exit status:\n"
    "  0 done; 1 the picture could not be saved; 2 a wrong option, no usable company, or\n"
    "  a window needing a person under --screenshot.\n"
    "\n"
    "See also:\n"
    "  replikat-company(1), which makes and fills companies.\n";

// Declares the same options for both parsers, the text-only one and the full one, so both agree on
// what is valid.
void describe(QCommandLineParser& parser, const QCommandLineOption& company,
              const QCommandLineOption& screenshot) {
    parser.setApplicationDescription(
        QStringLiteral("Makes numbered copies of template stock products."));
    parser.addOption(company);
    parser.addOption(screenshot);
    parser.addPositionalArgument(QStringLiteral("COMPANY"),
                                 QStringLiteral("The company to open, as with --company."),
                                 QStringLiteral("[COMPANY]"));
    // For the start-up benchmark; not for people, so not in --help.
    QCommandLineOption report(QStringLiteral("report-first-product"),
                              QStringLiteral("Print a line once the first product is shown, then "
                                             "exit."));
    // The option is hidden from --help but still parsed.
    report.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(report);
    parser.addHelpOption();
    parser.addVersionOption();
}

// Why a --company address cannot be used; "" when it can. A password there is refused: the
// command line of a running program is readable by every user of the computer.
QString CompanyAddressProblem(const QString& typed) {
    // The address is parsed first, so a malformed address reports its own error before the
    // password check.
    const DataPath address = ParseDataPath(typed);
    if (!address.ok())
        return address.error;
    if (CarriesPassword(typed))
        return QStringLiteral("Leave the password out of --company: other users of this computer "
                              "can read a program's command line. Put it in the file .pgpass in "
                              "your home folder, or in PGPASSWORD.");
    return QString();
}

// The command line without the options QApplication takes for itself (-platform offscreen,
// -style fusion, ...), which are not this program's to refuse.
QStringList WithoutQtOptions(const QStringList& arguments) {
    // A Qt option that takes a value also drops the next argument: `-platform offscreen` removes
    // both words. A flag drops only itself.
    static const QStringList withValue{"platform",
                                       "platformpluginpath",
                                       "platformtheme",
                                       "plugin",
                                       "qwindowgeometry",
                                       "qwindowtitle",
                                       "qwindowicon",
                                       "session",
                                       "style",
                                       "stylesheet",
                                       "display",
                                       "geometry",
                                       "title",
                                       "name",
                                       "visual",
                                       "ncols",
                                       "cmap",
                                       "qmljsdebugger"};
    static const QStringList flags{"reverse", "widgetcount", "nograb", "dograb", "sync"};
    QStringList kept;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // Only single-dash arguments after the program name are examined. Double-dash arguments
        // and unknown single-dash ones are kept, for the parser to judge.
        if (i > 0 && a.startsWith(QLatin1Char('-')) && !a.startsWith(QLatin1String("--"))) {
            const QString name = a.mid(1);
            if (withValue.contains(name)) {
                // At the end of the list the skip simply ends the loop.
                ++i; // its value
                continue;
            }
            if (flags.contains(name))
                continue;
        }
        kept << a;
    }
    return kept;
}

// A start-up failure: on standard error always, and in a message box when someone may be
// looking (not under --screenshot) and a display could be opened.
void sayStartFailure(WindowSeam* windows, const QString& text) {
    std::fprintf(stderr, "replikat: %s\n", qPrintable(text));
    // A null `windows` shows no box; main passes null for unattended runs.
    if (windows)
        windows->Message(nullptr, text, QStringLiteral("Replikat"), StyleCritical);
}

// A usage error, said without a display.
int usageError(const QString& text) {
    std::fprintf(stderr, "replikat: %s\nTry 'replikat --help'.\n", qPrintable(text));
    return 2;
}

// Narrower than wantsTextOnly: only --help and -h. --help-all and the version options go to
// parser.process instead.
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
    // A QCoreApplication is enough here, so help and version need no display.
    if (wantsTextOnly(argc, argv)) {
        QCoreApplication app(argc, argv);
        QCommandLineParser parser;
        describe(parser, companyOption, screenshotOption);
        if (wantsHelp(argc, argv)) {
            // The program's name rather than the path it was started by.
            const QString usage = QStringLiteral("Usage: ");
            // Replaces the path the program was started by with its name: "Usage:
            // ./build/replikat" becomes "Usage: replikat".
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

    // The command line is read before any display is opened: a wrong option is a usage
    // error, said on standard error, also where no display can be had.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Qt's own options are removed only from this copy, so the parser does not reject them;
    // QApplication below still receives the untouched argv.
    arguments = WithoutQtOptions(arguments);
    QCommandLineParser parser;
    describe(parser, companyOption, screenshotOption);
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    const QStringList positional = parser.positionalArguments();
    // Two companies are refused: `replikat A B` prints "one company at a time: A and B".
    if (positional.size() > 1)
        return usageError(QStringLiteral("one company at a time: %1 and %2")
                              .arg(positional.at(0), positional.at(1)));
    if (!positional.isEmpty() && parser.isSet(companyOption))
        return usageError(QStringLiteral("give the company once, with --company or without"));
    // companyText holds the option's value or the one positional, and is empty when neither is
    // given.
    const bool companyGiven = parser.isSet(companyOption) || !positional.isEmpty();
    const QString companyText =
        parser.isSet(companyOption) ? parser.value(companyOption) : positional.value(0);
    const QString screenshot = parser.value(screenshotOption);
    const bool reportFirstProduct = parser.isSet(QStringLiteral("report-first-product"));
    // Nobody is there to answer a window in these runs.
    const bool unattended = !screenshot.isEmpty() || reportFirstProduct;

    // The display is opened only now, after every usage error has already returned.
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Replikat"));
    QGuiApplication::setDesktopFileName(QLatin1String(kDesktopFileName));
    QApplication::setWindowIcon(ProgramIcon());

    Session session;
    KeychainSecretStore secrets(QStringLiteral("Replikat"));
    SettingsStore settings(QString(), secrets);
    // Server passwords are looked up in the settings by address. The lambda captures settings by
    // reference, and settings lives until main returns.
    SetServerPasswordSource(
        [&settings](const QString& address) { return settings.Read(ServerPasswordKey(address)); });
    PrepareUpdateCheck(session, settings, QApplication::applicationVersion());

    RealWindows realWindows(session, settings);
    // In unattended runs, a window that would need a person prints its reason and ends the process
    // at once with status 2, without running destructors.
    UnattendedWindows unattendedWindows(realWindows, [](const QString& reason) {
        std::fprintf(stderr, "replikat: %s\n", qPrintable(reason));
        // Under --screenshot nothing is being written; the kernel drops the session's locks.
        std::fflush(nullptr);
        std::_Exit(2);
    });
    // All later windows go through this one reference, so the same code serves interactive and
    // unattended runs.
    WindowSeam& windows = unattended ? static_cast<WindowSeam&>(unattendedWindows)
                                     : static_cast<WindowSeam&>(realWindows);
    WindowSeam* failureBox = unattended ? nullptr : &realWindows;

    // An address is checked and reduced to its path, while a folder is made absolute and must hold
    // a company. Either failure exits with status 2.
    if (companyGiven && LooksLikeAddress(companyText)) {
        const QString problem = CompanyAddressProblem(companyText);
        if (!problem.isEmpty()) {
            sayStartFailure(failureBox, problem);
            return 2;
        }
        session.SageDataPath = ParseDataPath(companyText).path;
    } else if (companyGiven) {
        session.SageDataPath = QDir::cleanPath(QFileInfo(companyText).absoluteFilePath());
        if (!IsCompanyFolder(session.SageDataPath)) {
            sayStartFailure(failureBox, QStringLiteral("There is no company in ") +
                                            QDir::toNativeSeparators(session.SageDataPath));
            return 2;
        }
    }

    if (!session.SageDataPath.isEmpty()) {
        QString note;
        // The result may differ from the path given. An empty result stops the start, and a note
        // that comes with a usable path goes to standard error.
        session.SageDataPath = realWindows.UsableCompanyFolder(session.SageDataPath, &note);
        if (session.SageDataPath.isEmpty()) {
            sayStartFailure(failureBox, note);
            return 2;
        }
        if (!note.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(note));
    }
    // The agreement is asked for at the first interactive start; a picture needs no person.
    if (!unattended && !realWindows.ShowFirstRunAgreement())
        return 0;

    // The stored DataPath is used only when no company was given, and only if it is still a
    // company folder or a well-formed address.
    if (session.SageDataPath.isEmpty()) {
        // A stored path whose company has gone is asked for again.
        const QString stored = settings.Read(QStringLiteral("DataPath")).trimmed();
        if (IsCompanyFolder(stored) || (LooksLikeAddress(stored) && ParseDataPath(stored).ok()))
            session.SageDataPath = stored;
    }
    CompanyInfo info;
    QString refusedAddress; // a server that refused its user name or password
    // Repeats until a company's info reads, or until the path is not an address. A folder that
    // fails to read still leaves the loop, with info.ok false.
    for (;;) {
        if (session.SageDataPath.isEmpty()) {
            // After a refused password in an interactive run, only the password is asked for
            // again, with the server's error. Otherwise the data path window opens; in unattended
            // runs it ends the run.
            if (refusedAddress.isEmpty() || unattended)
                windows.ShowPath(nullptr);
            else
                realWindows.ShowPathForPassword(nullptr, refusedAddress, info.error);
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
            // The refused address is kept for the next pass, so only its password is asked for.
            windows.Message(nullptr, info.error, QStringLiteral("Replikat"), StyleCritical);
            refusedAddress = session.SageDataPath;
        } else {
            windows.Message(nullptr, UnreachableCompanyMessage(session.SageDataPath, info.error),
                            QStringLiteral("Replikat"), StyleCritical);
        }
        session.SageDataPath.clear();
    }
    // The data version stays blank when the company's info could not be read.
    session.SageDataVersion = info.ok ? info.dataVersion : QString();

    // The window receives a factory, so it makes its own company stores.
    frmMain window(session, settings, windows, [] { return CreateCompanyStore(); });

    int screenshotResult = 0;
    window.Form_Load(); // ends with the first product shown
    if (!screenshot.isEmpty()) {
        // The 200 ms delay and processEvents let the window paint before grab(). The exit status
        // is 1 when the PNG cannot be written.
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
        // A zero delay fires once the event loop starts, right after Form_Load.
        QTimer::singleShot(0, &window, [&] {
            QCoreApplication::processEvents(); // painted, not only filled
            std::printf("first product shown\n");
            std::fflush(stdout);
            window.close();
            QCoreApplication::exit(0);
        });
    }
    // In unattended runs this returns the status the timers passed to exit().
    return app.exec();
}
