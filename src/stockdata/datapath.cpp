/*
 * Turns typed data paths into a DataPath. Text that matches the scheme pattern is parsed as a
 * PostgreSQL address, and anything else becomes an absolute, clean folder path. ParseAddress
 * splits off the scheme, user part, host list, database and options in that order, moves any
 * password into DataPath::password and rebuilds the address without it. The other functions build
 * on ParseDataPath to show, compare and strip addresses, and fall back on MayNamePassword or a cut
 * at the scheme when parsing fails. Three process-wide statics hold the run's remembered
 * passwords, the password source's answers and the source itself, which ConnectionAddress reads.
 */
#include "datapath.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <algorithm>

namespace replikat {
namespace {

// A function-local static, so the pattern is compiled once. It is anchored, so the scheme must
// begin the text.
const QRegularExpression& SchemePattern() {
    // Two letters at least, so a Windows drive letter is never taken for a scheme.
    static const QRegularExpression pattern(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]+)://"));
    return pattern;
}

bool IsServerScheme(const QString& scheme) {
    return scheme == QLatin1String("postgresql") || scheme == QLatin1String("postgres");
}

bool IsHexDigit(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Percent-decoding that refuses a '%' not followed by two hex digits instead of guessing.
bool Decode(const QString& text, QString* out) {
    // Every '%' is checked before any decoding: "a%2" and "%zz" fail, while "a%20b" gives "a b".
    // The decoded bytes are read as UTF-8.
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('%'))
            continue;
        if (i + 2 >= text.size() || !IsHexDigit(text[i + 1]) || !IsHexDigit(text[i + 2]))
            return false;
    }
    *out = QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
    return true;
}

QString Encode(const QString& text) {
    // Percent-encodes everything but unreserved characters, so an '@', ':' or '/' in a name cannot
    // be read as a separator.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// A refused path keeps its kind, so a bad server address can be told from an unknown scheme.
DataPath Refused(DataPathKind kind, const QString& message) {
    DataPath path;
    path.kind = kind;
    path.error = message;
    return path;
}

// One "host[:port]" of the host list; an IPv6 host is written in brackets.
bool ParseHost(const QString& spec, QString* host, QString* error) {
    QString name = spec;
    QString rest;
    // With brackets the host keeps them: "[::1]:5432" gives the name "[::1]" and the rest ":5432".
    // Anything after "]" that is not ":port" is refused below.
    if (spec.startsWith(QLatin1Char('['))) {
        const int close = spec.indexOf(QLatin1Char(']'));
        if (close < 0) {
            *error = QStringLiteral("The server address has a \"[\" without its \"]\".");
            return false;
        }
        name = spec.left(close + 1);
        rest = spec.mid(close + 1);
    } else {
        // Without brackets the first ':' starts the port, so an unbracketed IPv6 host is refused
        // for its port.
        const int colon = spec.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            name = spec.left(colon);
            rest = spec.mid(colon);
        }
    }
    // ":5432" leaves the name empty.
    if (name.isEmpty()) {
        *error = QStringLiteral("The server address has a port but no host.");
        return false;
    }
    if (!rest.isEmpty()) {
        const QString port = rest.mid(1);
        bool numeric = false;
        const int value = port.toInt(&numeric);
        // The port must be all digits and a number in range: "80" passes, while "0", "65536" and
        // an empty port do not.
        const bool digitsOnly =
            std::all_of(port.begin(), port.end(), [](QChar c) { return c.isDigit(); });
        if (!rest.startsWith(QLatin1Char(':')) || !numeric || !digitsOnly || value < 1 ||
            value > 65535) {
            *error = QStringLiteral("The port \"%1\" of the server address is not a number "
                                    "from 1 to 65535.")
                         .arg(port.left(16));
            return false;
        }
    }
    *host = name.toLower();
    return true;
}

DataPath ParseAddress(const QString& text, const QString& scheme) {
    const QString unsupported =
        QStringLiteral("The data path names the scheme \"%1\", which this program cannot open. "
                       "Enter a company folder or a postgresql:// address.");
    // Any other scheme is refused with kind None, and only the first 32 characters of the scheme
    // are repeated.
    if (!IsServerScheme(scheme.toLower()))
        return Refused(DataPathKind::None, unsupported.arg(scheme.left(32)));
    // Checked on the whole address before it is split.
    for (const QChar c : text) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return Refused(DataPathKind::Server,
                           QStringLiteral("The server address must not contain spaces or "
                                          "control characters."));
    }

    DataPath path;
    path.kind = DataPathKind::Server;
    // Skips the scheme and "://"; the scheme may be in any case.
    QString rest = text.mid(scheme.size() + 3);
    QString query;
    // The query is split off first, so a '/' or '@' in an option cannot move the database or user
    // boundaries.
    const int question = rest.indexOf(QLatin1Char('?'));
    if (question >= 0) {
        query = rest.mid(question + 1);
        rest = rest.left(question);
    }
    const int slash = rest.indexOf(QLatin1Char('/'));
    QString authority = slash >= 0 ? rest.left(slash) : rest;
    const QString dbPart = slash >= 0 ? rest.mid(slash + 1) : QString();

    QString userPart;
    // The last '@' ends the user part, so an unencoded '@' in a password stays in the user part.
    const int at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        userPart = authority.left(at);
        authority = authority.mid(at + 1);
    }
    QString user;
    if (!userPart.isEmpty()) {
        // The first ':' separates user and password; "user:@host" gives an empty password that
        // still counts as given.
        const int colon = userPart.indexOf(QLatin1Char(':'));
        const QString userText = colon >= 0 ? userPart.left(colon) : userPart;
        if (!Decode(userText, &user))
            return Refused(DataPathKind::Server,
                           QStringLiteral("The user name in the server address is malformed."));
        if (colon >= 0 && !Decode(userPart.mid(colon + 1), &path.password))
            return Refused(DataPathKind::Server,
                           QStringLiteral("The password in the server address is malformed."));
        path.passwordGiven = colon >= 0;
    }

    QStringList hosts;
    if (!authority.isEmpty()) {
        // The list is kept lowered with its ports for the canonical address, while path.host takes
        // the first host without its port: "DB1:5432,db2" keeps "db1:5432,db2" and the host "db1".
        for (const QString& spec : authority.split(QLatin1Char(','))) {
            QString host;
            QString error;
            if (spec.isEmpty()) {
                return Refused(DataPathKind::Server,
                               QStringLiteral("The server address has an empty host in its "
                                              "list."));
            }
            if (!ParseHost(spec, &host, &error))
                return Refused(DataPathKind::Server, error);
            hosts.append(spec.toLower());
            if (path.host.isEmpty())
                path.host = host;
        }
    }

    if (dbPart.isEmpty())
        return Refused(DataPathKind::Server,
                       QStringLiteral("The server address names no database: add \"/\" and the "
                                      "database name after the server."));
    // The database must be one segment that decodes to a non-empty name: "a/b" and "%4" are
    // refused, and "%61" gives "a".
    if (dbPart.contains(QLatin1Char('/')) || !Decode(dbPart, &path.database) ||
        path.database.isEmpty())
        return Refused(DataPathKind::Server,
                       QStringLiteral("The database name in the server address is malformed."));

    QStringList options;
    if (!query.isEmpty()) {
        for (const QString& option : query.split(QLatin1Char('&'))) {
            // equals <= 0 refuses an option without '=' as well as one with an empty name, such as
            // "=x".
            const int equals = option.indexOf(QLatin1Char('='));
            QString key;
            if (equals <= 0 || !Decode(option.left(equals), &key))
                return Refused(DataPathKind::Server,
                               QStringLiteral("An option of the server address is not written "
                                              "as name=value."));
            QString value;
            if (!Decode(option.mid(equals + 1), &value))
                return Refused(DataPathKind::Server,
                               QStringLiteral("The option \"%1\" of the server address is "
                                              "malformed.")
                                   .arg(key.left(32)));
            // A password option, whatever the case of its name, is taken out of the options, so it
            // never reaches the canonical path.
            if (key.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0) {
                // A second one would silently replace the first (an empty one hiding it).
                if (path.passwordGiven)
                    return Refused(DataPathKind::Server,
                                   QStringLiteral("The server address names a password more "
                                                  "than once."));
                path.password = value;
                path.passwordGiven = true;
                continue;
            }
            // A host option stands in for the host only when the authority named none; the option
            // itself stays in the address.
            if (key == QLatin1String("host") && path.host.isEmpty())
                path.host = value;
            // The remaining options are kept as typed, still encoded, and in their order.
            options.append(option);
        }
    }

    QString canonical = QStringLiteral("postgresql://");
    if (!user.isEmpty())
        canonical += Encode(user) + QLatin1Char('@');
    canonical += hosts.join(QLatin1Char(',')) + QLatin1Char('/') + Encode(path.database);
    if (!options.isEmpty())
        canonical += QLatin1Char('?') + options.join(QLatin1Char('&'));
    path.path = canonical;
    return path;
}

// For an address the parser refused: a look at its parts that assumes nothing of their form,
// so that no malformation hides a password.
bool MayNamePassword(const QString& text) {
    // capturedLength is 0 when nothing matches, so then the whole text is searched.
    QString rest = text.mid(SchemePattern().match(text).capturedLength());
    const int question = rest.indexOf(QLatin1Char('?'));
    const QString query = question >= 0 ? rest.mid(question + 1) : QString();
    if (question >= 0)
        rest.truncate(question);
    const int at = rest.lastIndexOf(QLatin1Char('@'));
    // A ':' anywhere before the last '@' counts, whether or not it separates a password.
    if (at >= 0 && rest.left(at).contains(QLatin1Char(':')))
        return true;
    // The query is decoded before the search, so an encoded option name is found too; any mention
    // of "password" in the options is enough.
    const QString options = QString::fromUtf8(QByteArray::fromPercentEncoding(query.toUtf8()));
    return options.contains(QLatin1String("password"), Qt::CaseInsensitive);
}

// Passwords kept for this run by RememberServerPassword, keyed by canonical address.
QHash<QString, QString>& RememberedPasswords() {
    static QHash<QString, QString> passwords;
    return passwords;
}

// The password source's answers, empty ones included, so that each address is asked at most once
// until the source is replaced.
QHash<QString, QString>& AskedPasswords() {
    static QHash<QString, QString> passwords;
    return passwords;
}

ServerPasswordSource& PasswordSource() {
    static ServerPasswordSource source;
    return source;
}

} // namespace

bool LooksLikeAddress(const QString& text) {
    return SchemePattern().match(text.trimmed()).hasMatch();
}

// A parsable address is answered by the parser; only a refused one falls back on the looser
// MayNamePassword scan.
bool CarriesPassword(const QString& typed) {
    if (!LooksLikeAddress(typed))
        return false;
    const DataPath parsed = ParseDataPath(typed);
    if (parsed.ok())
        return parsed.passwordGiven;
    return MayNamePassword(typed.trimmed());
}

DataPath ParseDataPath(const QString& typed) {
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return Refused(DataPathKind::None,
                       QStringLiteral("Please enter the data path of a company."));
    const QRegularExpressionMatch scheme = SchemePattern().match(text);
    if (scheme.hasMatch())
        return ParseAddress(text, scheme.captured(1));
    DataPath path;
    path.kind = DataPathKind::Folder;
    // Native separators are turned into '/' first, and a relative folder is made absolute against
    // the current directory.
    path.path = QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(text)).absoluteFilePath());
    return path;
}

// The text is not trimmed, so the result differs from typed only by the password taken out.
QString TakePasswordOut(const QString& typed, QString* password) {
    password->clear();
    const QRegularExpressionMatch scheme = SchemePattern().match(typed);
    if (!scheme.hasMatch())
        return typed;
    QString text = typed;
    const int start = scheme.capturedEnd(0);
    // The user part ends at the first '/', '?' or '#' after the scheme, or at the end of the text
    // while it is still being typed.
    int end = text.indexOf(QRegularExpression(QStringLiteral("[/?#]")), start);
    if (end < 0)
        end = text.size();
    const int at = text.lastIndexOf(QLatin1Char('@'), end - 1);
    if (at >= start) {
        const int colon = text.indexOf(QLatin1Char(':'), start);
        if (colon >= 0 && colon < at) {
            const QString raw = text.mid(colon + 1, at - colon - 1);
            // A password that cannot be decoded is taken as typed rather than left in the text.
            if (!Decode(raw, password))
                *password = raw;
            text.remove(colon, at - colon);
        }
    }
    // A "password=" option, once its value is ended by "&" or the end of the text.
    static const QRegularExpression option(QStringLiteral("([?&])password=([^&#]*)(&|$)"));
    const int query = text.indexOf(QLatin1Char('?'), start);
    if (query >= 0) {
        const QRegularExpressionMatch m = option.match(text, query);
        // An empty value is left in place, since it holds nothing to take out.
        if (m.hasMatch() && !m.captured(2).isEmpty()) {
            QString value;
            if (!Decode(m.captured(2), &value))
                value = m.captured(2);
            // A password from the user part wins over one in the options, but both are removed
            // from the text.
            if (password->isEmpty())
                *password = value;
            // "?password=x&y" keeps "?y"; "&password=x" at the end goes with its "&".
            const QString keep = m.captured(3).isEmpty() ? QString() : m.captured(1);
            text.replace(m.capturedStart(0), m.capturedLength(0), keep);
            // Example: "db?password=x&" first becomes "db?" and then "db".
            if (text.endsWith(QLatin1Char('?')))
                text.chop(1);
        }
    }
    return text;
}

QString WithPassword(const QString& address, const QString& password) {
    // The address is trimmed and the password added as an encoded option, which ParseAddress takes
    // out again.
    if (password.isEmpty() || !LooksLikeAddress(address))
        return address;
    const QString text = address.trimmed();
    return text + (text.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) +
           QStringLiteral("password=") + Encode(password);
}

QString DisplayDataPath(const QString& path) {
    // Folder text is shown with native separators but is not made absolute.
    if (!LooksLikeAddress(path))
        return QDir::toNativeSeparators(path.trimmed());
    const DataPath parsed = ParseDataPath(path);
    if (parsed.ok())
        return parsed.path;
    // Nothing after the scheme is shown: it may hold a password the parser could not find.
    return SchemePattern().match(path.trimmed()).captured(0) + QStringLiteral("...");
}

bool SameDataPath(const QString& a, const QString& b) {
    const DataPath x = ParseDataPath(a);
    const DataPath y = ParseDataPath(b);
    // Unparsable text never matches, not even itself.
    if (!x.ok() || !y.ok() || x.kind != y.kind)
        return false;
#ifdef Q_OS_WIN
    // Only folders on Windows compare without case; server paths are already canonical, so plain
    // equality is enough.
    if (x.kind == DataPathKind::Folder)
        return x.path.compare(y.path, Qt::CaseInsensitive) == 0;
#endif
    return x.path == y.path;
}

QString ServerDescription(const DataPath& path) {
    if (path.host.isEmpty())
        return QStringLiteral("the local server");
    return QStringLiteral("the server at ") + path.host;
}

void SetServerPasswordSource(ServerPasswordSource source) {
    // Clearing the cached answers makes the new source be asked afresh for every address.
    AskedPasswords().clear();
    PasswordSource() = std::move(source);
}

void RememberServerPassword(const QString& address, const QString& password) {
    // An empty password forgets the address instead of storing an empty entry.
    if (password.isEmpty())
        RememberedPasswords().remove(address);
    else
        RememberedPasswords().insert(address, password);
}

QString ConnectionAddress(const DataPath& path) {
    // Folders and refused paths go back as their path, with nothing added.
    if (!path.isServer() || !path.ok())
        return path.path;
    QStringList extra;
    // The client library waits for ever by default; a server that has gone must not hang the
    // window that asked.
    if (!path.path.contains(QLatin1String("connect_timeout=")))
        extra.append(QStringLiteral("connect_timeout=%1").arg(kConnectTimeoutSeconds));
    // Order of preference: the address's own password, then one remembered for the run, then the
    // password source.
    QString password = path.password;
    if (password.isEmpty())
        password = RememberedPasswords().value(path.path);
    if (password.isEmpty() && PasswordSource()) {
        // The credential store answers slowly when it is absent: ask once per address and run.
        auto& asked = AskedPasswords();
        const auto found = asked.constFind(path.path);
        // The source is called only when the address has no cached answer, and its answer is
        // cached even when empty.
        password = found != asked.constEnd() ? *found : PasswordSource()(path.path);
        asked.insert(path.path, password);
    }
    if (!password.isEmpty())
        extra.append(QStringLiteral("password=") + Encode(password));
    if (extra.isEmpty())
        return path.path;
    const QChar joiner = path.path.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    return path.path + joiner + extra.join(QLatin1Char('&'));
}

} // namespace replikat
