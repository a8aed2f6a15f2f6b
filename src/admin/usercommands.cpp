// Commands that look after the users of a company: a new password, removing one, listing them.
#include "commands.h"
#include "stockdata/companybuilder.h"
#include "stockdata/fieldcatalogue.h"

namespace replikat::admin {

// The user must be in the company's user list, with case ignored, before any password is read, so
// an unknown name fails without prompting.
int runPasswd(const QStringList& args) {
    Arguments a;
    if (const int status = startCompanyCommand(args, QStringLiteral("passwd"), 2, 2, &a);
        status != kGoOn)
        return status;
    QString error;
    const QString dir = a.positional[0];
    const QString user = a.positional[1];
    QStringList users;
    if (!ListUsers(dir, &users, &error))
        return failed(error);
    if (!users.contains(user, Qt::CaseInsensitive))
        return failed(QStringLiteral("The company has no user %1").arg(user));
    QString password;
    if (!readPassword(user, &password, &error))
        return failed(error);
    const bool changed = SetUserPassword(dir, user, password, &error);
    // Overwrites the password in memory as soon as it has been used, whether or not the change
    // succeeded.
    password.fill(QLatin1Char('\0'));
    if (!changed)
        return failed(error);
    // The message repeats the name as it was typed, not as it is stored.
    return done(QStringLiteral("Changed the password of user %1").arg(user));
}

// Unlike passwd, no user list is read first; the result rests on RemoveUser alone.
int runRemoveUser(const QStringList& args) {
    Arguments a;
    if (const int status = startCompanyCommand(args, QStringLiteral("remove-user"), 2, 2, &a);
        status != kGoOn)
        return status;
    QString error;
    if (!RemoveUser(a.positional[0], a.positional[1], &error))
        return failed(error);
    return done(QStringLiteral("Removed user %1").arg(a.positional[1]));
}

int runUsers(const QStringList& args) {
    Arguments a;
    if (const int status = startCompanyCommand(args, QStringLiteral("users"), 1, 1, &a);
        status != kGoOn)
        return status;
    QString error;
    QStringList users;
    if (!ListUsers(a.positional[0], &users, &error))
        return failed(error);
    QByteArray out;
    // Prints one name per line, each passed through VisibleControls.
    for (const QString& user : users)
        out += VisibleControls(user).toUtf8() + '\n';
    writeOut(out);
    return kOk;
}

} // namespace replikat::admin
