/*
 * Shared plumbing for the replikat-company commands: argument parsing, error messages, password
 * prompts, logging in and the final flush of standard output. A command calls parse and
 * expectPositional itself, or startCompanyCommand, which also checks its first positional argument
 * with companyProblem. It returns the kUsage or kFailed that usage and failed give. parse refuses
 * any argument that holds a password-bearing or malformed address before it interprets anything.
 * Passwords are read byte by byte, with echo off on a terminal, and every buffer holding one is
 * overwritten with NULs after use. Output goes through writeOut and ends with finishOutput, whose
 * late flush or close error can still change a kOk status.
 */
#include "commands.h"
#include "stockdata/companystore.h"
#include "stockdata/datapath.h"
#include "stockdata/fieldcatalogue.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace replikat::admin {

namespace {

// The whole message on one line: control characters from outside input (a NUL in a CSV
// cell) neither cut it short nor start a line of their own.
void printMessage(const QString& message, const char* after) {
    const QByteArray text =
        "replikat-company: " + VisibleControls(message).toLocal8Bit() + '\n' + after;
    // fwrite with an explicit length, not a %s format, so a NUL byte in the encoded text cannot
    // end the output early.
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
}

} // namespace

int usage(const QString& message) {
    // The second argument is printed after the message line; usage adds the hint towards --help.
    printMessage(message, "Try 'replikat-company --help'.\n");
    return kUsage;
}

int failed(const QString& message) {
    printMessage(message, "");
    return kFailed;
}

// Empty when the argument is no address or an acceptable one; otherwise the text that refuses it.
QString addressProblem(const QString& arg) {
    if (!replikat::LooksLikeAddress(arg))
        return QString();
    // The command line of a running program is readable by every user of the computer.
    if (replikat::CarriesPassword(arg))
        return QStringLiteral("Leave the password out of the address: other users of this "
                              "computer can read a program's command line. Put it in the file "
                              ".pgpass in your home folder, or in PGPASSWORD.");
    // Refused here, in the parser's words, so that no malformed address (which may hold a
    // password the parser could not find) reaches the client library or a message.
    return replikat::ParseDataPath(arg).error;
}

// kGoOn tells the caller to carry on; any other value is the exit status to return. No options are
// allowed, so any "--name" is refused as unknown. positional[0] is the company folder.
int startCompanyCommand(const QStringList& args, const QString& command, int min, int max,
                        Arguments* a) {
    QString error;
    if (!parse(args, {}, {}, a, &error))
        return usage(error);
    if (const QString e = expectPositional(command, *a, min, max); !e.isEmpty())
        return usage(e);
    if (const QString problem = companyProblem(a->positional[0]); !problem.isEmpty())
        return failed(problem);
    return kGoOn;
}

bool parse(const QStringList& args, const QStringList& valueOptions, const QStringList& flagOptions,
           Arguments* out, QString* error) {
    // This first pass checks every argument before any is interpreted. An address inside
    // "--data=..." is checked by the text after its first '=', and a refused address wins over any
    // other error the second pass would report.
    for (const QString& arg : args) {
        // "--option=VALUE" carries its value inside.
        const int eq = arg.startsWith(QLatin1String("--")) ? arg.indexOf(QLatin1Char('=')) : -1;
        const QString value = eq > 0 ? arg.mid(eq + 1) : arg;
        if (const QString problem = addressProblem(value); !problem.isEmpty()) {
            *error = problem;
            return false;
        }
    }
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
            // A flag written with "=" ("--force=1") is no flag. Unless its name is also a value
            // option, it ends as an unknown option.
            if (flagOptions.contains(name) && eq < 0) {
                out->flags << name;
            } else if (valueOptions.contains(name)) {
                // "--limit 5" takes the next argument as the value even when that one starts with
                // "--". A value option as the last argument has nothing to take and is refused.
                if (eq < 0) {
                    if (i + 1 >= args.size()) {
                        *error = QStringLiteral("%1 needs a value").arg(name);
                        return false;
                    }
                    value = args[++i];
                }
                out->options.insert(name, value);
                // repeated keeps every value in the order given, for options that may appear more
                // than once.
                out->repeated[name] << value;
            } else {
                *error = QStringLiteral("unknown option %1").arg(name);
                return false;
            }
        } else {
            // Anything not starting with "--" is positional, a single-dash "-x" included.
            out->positional << a;
        }
    }
    return true;
}

QString expectPositional(const QString& command, const Arguments& a, int min, int max) {
    if (a.positional.size() < min)
        return QStringLiteral("%1: missing arguments").arg(command);
    if (a.positional.size() > max)
        return QStringLiteral("%1: too many arguments").arg(command);
    return QString();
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

namespace {

// One line from standard input, without echo when it is a terminal. Read as bytes, at most
// kPasswordLimit of them before the line break, so endless input (/dev/zero) costs nothing and
// a NUL cannot cut the password short unseen. The text is never repeated in a message.
bool readSecretLine(const char* prompt, bool terminal, QString* line, QString* error) {
    termios saved{};
    if (terminal) {
        std::fprintf(stderr, "%s", prompt);
        std::fflush(stderr);
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH also throws away input typed before the prompt appeared. The saved settings
        // are restored below, whatever the read gave.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    QByteArray bytes;
    bool ended = false; // a line break or the end of input was read
    bool gotAny = false;
    int readErrno = 0;
    // Up to kPasswordLimit + 1 bytes are kept. With a limit of N, N bytes and then '\n' end
    // normally. N + 1 bytes without a break leave the loop with ended false, which is refused as
    // too long.
    while (bytes.size() <= kPasswordLimit) {
        char c = 0;
        // One byte per read, so nothing past the line break is taken from standard input, and the
        // repeat prompt gets the next line.
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            readErrno = errno;
        if (n <= 0) {
            ended = true;
            break;
        }
        gotAny = true;
        if (c == '\n') {
            ended = true;
            break;
        }
        bytes.append(c);
    }
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fprintf(stderr, "\n");
    }
    // A CRLF line from a file or a Windows pipe loses its '\r' here.
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    const auto refuse = [&](const QString& why) {
        // Every refusal overwrites the bytes read before returning.
        bytes.fill('\0');
        *error = why;
        return false;
    };
    if (readErrno != 0)
        return refuse(QStringLiteral("reading the password failed (%1)")
                          .arg(QString::fromLocal8Bit(std::strerror(readErrno))));
    // End of input before any line: a forgotten redirection, not a chosen password.
    if (!gotAny)
        return refuse(QStringLiteral("no password given"));
    if (!ended)
        return refuse(QStringLiteral("the password is longer than %1 bytes").arg(kPasswordLimit));
    if (bytes.contains('\0'))
        return refuse(QStringLiteral("the password contains a NUL byte; give it as UTF-8 text "
                                     "(UTF-16 text has one in every other byte)"));
    if (!QByteArrayView(bytes).isValidUtf8())
        return refuse(QStringLiteral("the password is not valid UTF-8 text"));
    *line = QString::fromUtf8(bytes);
    bytes.fill('\0');
    return true;
}

} // namespace

bool readPassword(const QString& user, QString* password, QString* error) {
    const bool terminal = isatty(STDIN_FILENO) != 0;
    const QByteArray prompt = QStringLiteral("Password for %1: ").arg(user).toLocal8Bit();
    QString first;
    if (!readSecretLine(prompt.constData(), terminal, &first, error))
        return false;
    // Only a terminal is asked twice; piped input gives the password once.
    if (terminal) {
        QString second;
        if (!readSecretLine("Repeat the password: ", terminal, &second, error))
            return false;
        const bool same = first == second;
        // The second copy is overwritten before the comparison's result is used, on both outcomes.
        second.fill(QLatin1Char('\0'));
        if (!same) {
            *error = QStringLiteral("the passwords do not match");
            return false;
        }
    }
    // An empty password draws a warning, but is accepted.
    if (first.isEmpty())
        std::fprintf(stderr, "replikat-company: warning: user %s gets an empty password\n",
                     qPrintable(user));
    *password = first;
    first.fill(QLatin1Char('\0'));
    return true;
}

bool readLoginPassword(const QString& user, QString* password, QString* error) {
    const QByteArray prompt = QStringLiteral("Password for %1: ").arg(user).toLocal8Bit();
    // A single read, without the repeat and without the empty-password warning that readPassword
    // has.
    return readSecretLine(prompt.constData(), isatty(STDIN_FILENO) != 0, password, error);
}

std::unique_ptr<StockDataComponent> LogIn(const QString& dir, const QString& user, QString* error) {
    QString password;
    if (!readLoginPassword(user, &password, error))
        return nullptr;
    auto store = CreateCompanyStore();
    const bool connected = store->Connect(dir, user, password);
    // The password is overwritten right after Connect, whether or not it succeeded.
    password.fill(QLatin1Char('\0'));
    if (!connected) {
        *error = store->LastError();
        return nullptr;
    }
    return store;
}

QString PlainText(QString text) {
    for (QChar& ch : text) {
        // Only C0 controls and DEL become '?', so "a\tb" gives "a?b"; the 0x80..0x9F range is left
        // as it is.
        if (ch.unicode() < 32 || ch.unicode() == 127)
            ch = QLatin1Char('?');
    }
    return text;
}

bool writeOut(const QByteArray& bytes) {
    // True when stdio took every byte into its buffer. A failure while writing that buffer out
    // shows only in finishOutput.
    return std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout) ==
           static_cast<size_t>(bytes.size());
}

int finishOutput(int status) {
    // Buffered output meets a full disk or a closed descriptor only here, so the status waits
    // for it.
    errno = 0;
    // errno is taken separately for the flush and the close, so the reason reported belongs to the
    // step that failed first.
    const bool lost = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
    const int flushErrno = errno;
    errno = 0;
    const bool closeFailed = std::fclose(stdout) != 0;
    const int err = lost ? flushErrno : errno;
    // Only a kOk status is turned into a failure. A status that already reports an error is
    // returned as it is.
    if ((lost || closeFailed) && status == kOk)
        return failed(QStringLiteral("writing to standard output failed (%1)")
                          .arg(err != 0 ? QString::fromLocal8Bit(std::strerror(err))
                                        : QStringLiteral("output error")));
    return status;
}

} // namespace replikat::admin
