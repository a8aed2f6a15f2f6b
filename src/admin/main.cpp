// replikat-company: makes and fills company folders from the command line.
#include "stockdata/companybuilder.h"
#include "stockdata/companystore.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

using namespace replikat;

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

const char* const kHelp =
    "Usage: replikat-company COMMAND ...\n"
    "\n"
    "Makes and fills Replikat company folders.\n"
    "\n"
    "Commands:\n"
    "  create DIR --name NAME [--qty-dp N] [--unit-dp N] [--data-version V]\n"
    "      Make a new, empty company in DIR (defaults: 2, 2, 12).\n"
    "  add-user DIR USER\n"
    "      Add a user. The password is read from the terminal without echo (asked twice),\n"
    "      or as the first line of standard input when that is not a terminal.\n"
    "  import DIR FILE.csv\n"
    "      Add the stock records of a CSV file (header row of field names, UTF-8).\n"
    "      All or nothing: a bad row stops the import and names its line.\n"
    "  export DIR [FILE.csv]\n"
    "      Write every stock record as CSV to FILE.csv or to standard output.\n"
    "  show DIR CODE\n"
    "      Print every field of one record as NAME=VALUE lines (line breaks as \\n,\n"
    "      backslashes as \\\\).\n"
    "  demo DIR [--practice]\n"
    "      Make the demo company (data version 12), or with --practice the practice\n"
    "      company (data version 11). User MANAGER, empty password.\n"
    "  generate DIR --records N [--seed S]\n"
    "      Make a large synthetic company for benchmarks (the same S gives the same data).\n"
    "      User MANAGER, empty password.\n"
    "\n"
    "Exit status: 0 done, 1 failed, 2 wrong usage.\n";

int usage(const QString& message) {
    std::fprintf(stderr, "replikat-company: %s\nTry 'replikat-company --help'.\n",
                 qPrintable(message));
    return kUsage;
}

int failed(const QString& message) {
    std::fprintf(stderr, "replikat-company: %s\n", qPrintable(message));
    return kFailed;
}

// Positional arguments and --options with one value each.
struct Arguments {
    QStringList positional;
    QHash<QString, QString> options;
    QStringList flags;
};

bool parse(const QStringList& args, const QStringList& valueOptions, const QStringList& flagOptions,
           Arguments* out, QString* error) {
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a.startsWith(QLatin1String("--"))) {
            QString name = a;
            QString value;
            const int eq = a.indexOf(QLatin1Char('='));
            if (eq > 0) {
                name = a.left(eq);
                value = a.mid(eq + 1);
            }
            if (flagOptions.contains(name) && eq < 0) {
                out->flags << name;
            } else if (valueOptions.contains(name)) {
                if (eq < 0) {
                    if (i + 1 >= args.size()) {
                        *error = QStringLiteral("%1 needs a value").arg(name);
                        return false;
                    }
                    value = args[++i];
                }
                out->options.insert(name, value);
            } else {
                *error = QStringLiteral("unknown option %1").arg(name);
                return false;
            }
        } else {
            out->positional << a;
        }
    }
    return true;
}

bool intOption(const Arguments& a, const QString& name, int fallback, int* value, QString* error) {
    if (!a.options.contains(name)) {
        *value = fallback;
        return true;
    }
    bool ok = false;
    *value = a.options.value(name).toInt(&ok);
    if (!ok) {
        *error = QStringLiteral("%1 needs a whole number").arg(name);
        return false;
    }
    return true;
}

// One line from standard input; without echo when it is a terminal.
bool readSecretLine(const char* prompt, bool terminal, std::string* line) {
    termios saved{};
    if (terminal) {
        std::fprintf(stderr, "%s", prompt);
        std::fflush(stderr);
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const bool ok = static_cast<bool>(std::getline(std::cin, *line));
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fprintf(stderr, "\n");
    }
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    return ok || !line->empty();
}

bool readPassword(const QString& user, QString* password, QString* error) {
    const bool terminal = isatty(STDIN_FILENO) != 0;
    const QByteArray prompt = QStringLiteral("Password for %1: ").arg(user).toLocal8Bit();
    std::string first;
    if (!readSecretLine(prompt.constData(), terminal, &first)) {
        if (!terminal) {
            // Standard input was empty: an empty password.
            *password = QString();
            return true;
        }
        *error = QStringLiteral("no password was entered");
        return false;
    }
    if (terminal) {
        std::string second;
        readSecretLine("Repeat the password: ", terminal, &second);
        if (first != second) {
            *error = QStringLiteral("the passwords do not match");
            return false;
        }
    }
    *password = QString::fromLocal8Bit(first.c_str());
    return true;
}

QString escapeValue(QString value) {
    value.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    value.replace(QLatin1String("\r"), QLatin1String("\\r"));
    value.replace(QLatin1String("\n"), QLatin1String("\\n"));
    return value;
}

int run(const QStringList& args) {
    if (args.isEmpty())
        return usage(QStringLiteral("no command given"));
    const QString command = args.first();
    const QStringList rest = args.mid(1);
    if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help")) {
        std::fputs(kHelp, stdout);
        return kOk;
    }
    Arguments a;
    QString error;
    const auto expect = [&](int min, int max) {
        if (a.positional.size() < min)
            return QStringLiteral("%1: missing arguments").arg(command);
        if (a.positional.size() > max)
            return QStringLiteral("%1: too many arguments").arg(command);
        return QString();
    };

    if (command == QLatin1String("create")) {
        if (!parse(rest,
                   {QStringLiteral("--name"), QStringLiteral("--qty-dp"),
                    QStringLiteral("--unit-dp"), QStringLiteral("--data-version")},
                   {}, &a, &error))
            return usage(error);
        if (const QString e = expect(1, 1); !e.isEmpty())
            return usage(e);
        if (!a.options.contains(QStringLiteral("--name")))
            return usage(QStringLiteral("create: --name is required"));
        int qtyDp = 2;
        int unitDp = 2;
        if (!intOption(a, QStringLiteral("--qty-dp"), 2, &qtyDp, &error) ||
            !intOption(a, QStringLiteral("--unit-dp"), 2, &unitDp, &error))
            return usage(error);
        const QString version =
            a.options.value(QStringLiteral("--data-version"), QStringLiteral("12"));
        if (!CreateCompany(a.positional[0], a.options.value(QStringLiteral("--name")), qtyDp,
                           unitDp, version, &error))
            return failed(error);
        return kOk;
    }
    if (command == QLatin1String("add-user")) {
        if (!parse(rest, {}, {}, &a, &error))
            return usage(error);
        if (const QString e = expect(2, 2); !e.isEmpty())
            return usage(e);
        if (!IsCompanyFolder(a.positional[0]))
            return failed(QStringLiteral("%1 is not a company folder").arg(a.positional[0]));
        QString password;
        if (!readPassword(a.positional[1], &password, &error))
            return failed(error);
        if (!AddUser(a.positional[0], a.positional[1], password, &error))
            return failed(error);
        return kOk;
    }
    if (command == QLatin1String("import")) {
        if (!parse(rest, {}, {}, &a, &error))
            return usage(error);
        if (const QString e = expect(2, 2); !e.isEmpty())
            return usage(e);
        int imported = 0;
        if (!ImportCsv(a.positional[0], a.positional[1], &error, &imported))
            return failed(error);
        std::fprintf(stderr, "Imported %d stock records\n", imported);
        return kOk;
    }
    if (command == QLatin1String("export")) {
        if (!parse(rest, {}, {}, &a, &error))
            return usage(error);
        if (const QString e = expect(1, 2); !e.isEmpty())
            return usage(e);
        if (a.positional.size() == 2) {
            if (!ExportCsv(a.positional[0], a.positional[1], &error))
                return failed(error);
            return kOk;
        }
        QFile out;
        if (!out.open(stdout, QIODevice::WriteOnly) || !ExportCsv(a.positional[0], out, &error))
            return failed(error);
        return kOk;
    }
    if (command == QLatin1String("show")) {
        if (!parse(rest, {}, {}, &a, &error))
            return usage(error);
        if (const QString e = expect(2, 2); !e.isEmpty())
            return usage(e);
        QVector<QPair<QString, QString>> fields;
        if (!ReadStockRecord(a.positional[0], a.positional[1], &fields, &error))
            return failed(error);
        QTextStream out(stdout);
        for (const auto& [name, value] : fields)
            out << name << '=' << escapeValue(value) << '\n';
        return kOk;
    }
    if (command == QLatin1String("demo")) {
        if (!parse(rest, {}, {QStringLiteral("--practice")}, &a, &error))
            return usage(error);
        if (const QString e = expect(1, 1); !e.isEmpty())
            return usage(e);
        if (!CreateDemoCompany(a.positional[0], a.flags.contains(QStringLiteral("--practice")),
                               &error))
            return failed(error);
        return kOk;
    }
    if (command == QLatin1String("generate")) {
        if (!parse(rest, {QStringLiteral("--records"), QStringLiteral("--seed")}, {}, &a, &error))
            return usage(error);
        if (const QString e = expect(1, 1); !e.isEmpty())
            return usage(e);
        if (!a.options.contains(QStringLiteral("--records")))
            return usage(QStringLiteral("generate: --records is required"));
        int records = 0;
        if (!intOption(a, QStringLiteral("--records"), 0, &records, &error))
            return usage(error);
        bool ok = true;
        const quint32 seed = a.options.contains(QStringLiteral("--seed"))
                                 ? a.options.value(QStringLiteral("--seed")).toUInt(&ok)
                                 : 1u;
        if (!ok)
            return usage(QStringLiteral("--seed needs a whole number from 0 to 4294967295"));
        if (!GenerateCompany(a.positional[0], records, seed, &error))
            return failed(error);
        return kOk;
    }
    return usage(QStringLiteral("unknown command %1").arg(command));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return run(args);
}
