#pragma once

// What every replikat-company command shares: exit statuses, messages, argument parsing and
// reading a password. Each command is one function taking the arguments after its name;
// main.cpp lists them with their help text.
#include "stockdata/stockdatacomponent.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

namespace replikat::admin {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Print "replikat-company: MESSAGE" (and the --help hint for usage) on standard error and
// return the matching exit status.
int usage(const QString& message);
int failed(const QString& message);

// Why `dir` (a folder or an address) holds no company that can be opened; "" when it does.
// Commands check this before they read files or ask for a password.
QString companyProblem(const QString& dir);

// A command that changed something says what it did in one line on standard output.
int done(const QString& message);

// Why an argument written as an address ("scheme://...") cannot be used: it names a password,
// or it is malformed; "" for a usable address and for anything that is not an address. The
// message never repeats the argument.
QString addressProblem(const QString& arg);

// Positional arguments and --options with one value each. Every argument is checked with
// addressProblem first, so no command gets an address it must refuse.
struct Arguments {
    QStringList positional;
    QHash<QString, QString> options;
    QStringList flags;
    QHash<QString, QStringList> repeated; // every value of each option, in order
};

// The start every command on one company without options makes: its arguments parsed, their
// count checked (`min` to `max`, the company first), then the company. kGoOn when all is well,
// else the exit status to return.
inline constexpr int kGoOn = -1;
int startCompanyCommand(const QStringList& args, const QString& command, int min, int max,
                        Arguments* a);

bool parse(const QStringList& args, const QStringList& valueOptions, const QStringList& flagOptions,
           Arguments* out, QString* error);

// Empty when `a` has from min to max positional arguments, else the usage message.
QString expectPositional(const QString& command, const Arguments& a, int min, int max);

bool intOption(const Arguments& a, const QString& name, int fallback, int* value, QString* error);

// Longest password line taken, in bytes of UTF-8.
constexpr int kPasswordLimit = 1024;

// The password for `user`: asked twice without echo on a terminal, otherwise the first line of
// standard input. End of input without a line, a line longer than kPasswordLimit bytes, a NUL
// byte and text that is not UTF-8 are refused; an empty line gives an empty password with a
// warning.
bool readPassword(const QString& user, QString* password, QString* error);

// The password `user` logs in with: asked once without echo on a terminal, otherwise the first
// line of standard input (refused as readPassword refuses it).
bool readLoginPassword(const QString& user, QString* password, QString* error);

// A session on the company `dir` as `user`, the password read as readLoginPassword reads it
// and wiped once used. Null with *error (the store's, "(23)" for a user in use elsewhere).
std::unique_ptr<replikat::StockDataComponent> LogIn(const QString& dir, const QString& user,
                                                    QString* error);

// Codes and names shown on a terminal: control characters become "?".
QString PlainText(QString text);

// The log of recosts as `log` prints it: one line a row and a count, or CSV.
QByteArray RecostLogText(const QVector<replikat::RecostLogEntry>& rows, bool csv);

// Everything a command prints goes to standard output through these: writeOut buffers,
// finishOutput flushes and closes it and turns a lost write into a failure of `status`.
bool writeOut(const QByteArray& bytes);
int finishOutput(int status);

// The commands, each given the arguments after its name.
int runCreate(const QStringList& args);
int runAddUser(const QStringList& args);
int runDemo(const QStringList& args);
int runGenerate(const QStringList& args);
int runImport(const QStringList& args);
int runExport(const QStringList& args);
int runShow(const QStringList& args);
int runCheck(const QStringList& args);
int runDuplicate(const QStringList& args);
int runLog(const QStringList& args);
int runPasswd(const QStringList& args);
int runRemoveUser(const QStringList& args);
int runUsers(const QStringList& args);
int runRecost(const QStringList& args);

} // namespace replikat::admin
