/*
 * Holds the widget-free rules behind the secondary windows: checking a typed company path,
 * normalising it to a folder or server form, comparing two paths, storing company lists in
 * settings, and reading a version from a news feed. CheckCompanyFolder splits on LooksLikeAddress:
 * addresses go to CheckServerCompany, while everything else is resolved with CompanyFolderFor and
 * checked on disk before the CompanyInfoReader is asked. SameCompanyPath reuses the same
 * resolution, so the database file and its folder compare equal. The list functions share
 * CompanyListKeys, writing 1-based numbered keys plus a count key.
 */
#include "windowrules.h"

#include "core/duplicationoptions.h"
#include "settings/settingsstore.h"
#include "stockdata/datapath.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>

namespace replikat {
namespace {

QString Quoted(const QString& path) {
    // Native separators make paths in messages show backslashes on Windows.
    return QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"');
}

// Sage 50 writes the file as "SETUP.DTA" or "Setup.dta"; name filters ignore case here.
bool HasSageDataFile(const QString& folder) {
    return !QDir(folder).entryList(QStringList{QStringLiteral("setup.dta")}, QDir::Files).isEmpty();
}

CompanyCheck CheckServerCompany(const QString& typedPath, const CompanyInfoReader& reader) {
    CompanyCheck check;
    // A malformed address is refused before the reader runs, with ParseDataPath's own error as the
    // message.
    const DataPath address = ParseDataPath(typedPath);
    if (!address.ok()) {
        check.message = address.error;
        return check;
    }
    check.path = address.path;
    // The password is kept apart from path, so the path can be shown and stored without it.
    check.password = address.password;
    // The typed text goes to the reader: a password in it is needed to get in.
    const CompanyInfo company = reader ? reader(typedPath.trimmed()) : CompanyInfo();
    if (!company.ok) {
        // passwordRefused is set only for the WrongCredentials kind; an unreachable server leaves
        // it false, so the two failures stay distinct.
        check.passwordRefused = company.kind == StoreErrorKind::WrongCredentials;
        check.message =
            QStringLiteral("The company at ") + address.path + QStringLiteral(" cannot be opened.");
        if (!company.error.isEmpty())
            check.message += QStringLiteral("\n\n") + company.error;
        return check;
    }
    check.ok = true;
    check.name = company.name;
    check.version = company.dataVersion;
    return check;
}

} // namespace

QString SuffixSample(const QString& delimiter, const QString& suffixLength) {
    DuplicationOptions options;
    options.suffixDelimiter = delimiter;
    options.suffixLength = suffixLength;
    // The delimiter is prefixed untouched; only the digit count goes through DuplicationOptions,
    // so its rule for a blank or unusual length applies here too.
    return delimiter + QString(options.suffixDigits(), QLatin1Char('0'));
}

QString CompanyFolderFor(const QString& typedPath) {
    const QString trimmed = typedPath.trimmed();
    if (trimmed.isEmpty())
        return QString();
    if (LooksLikeAddress(trimmed)) {
        const DataPath address = ParseDataPath(trimmed);
        // A malformed address yields an empty string rather than the raw text.
        return address.ok() ? address.path : QString();
    }
    const QFileInfo info(QDir::fromNativeSeparators(trimmed));
    // Only an existing file named exactly kCompanyDatabaseFile (a case-sensitive comparison) is
    // replaced by its folder. Any other path, existing or not, is made absolute against the
    // current directory and cleaned.
    if (info.isFile() && info.fileName() == QLatin1String(kCompanyDatabaseFile))
        return QDir::cleanPath(info.absolutePath());
    return QDir::cleanPath(info.absoluteFilePath());
}

CompanyCheck CheckCompanyFolder(const QString& typedPath, const CompanyInfoReader& reader) {
    CompanyCheck check;
    if (typedPath.trimmed().isEmpty()) {
        check.message = QStringLiteral("Please enter the data path of a company.");
        return check;
    }
    // The address test runs on the untrimmed text here, while CompanyFolderFor trims first.
    if (LooksLikeAddress(typedPath))
        return CheckServerCompany(typedPath, reader);
    check.path = CompanyFolderFor(typedPath);
    const QFileInfo info(check.path);
    if (!info.exists()) {
        check.message =
            QStringLiteral("The folder ") + Quoted(check.path) + QStringLiteral(" does not exist.");
        return check;
    }
    if (!info.isDir()) {
        check.message = Quoted(check.path) + QStringLiteral(" is a file, not a company folder.");
        return check;
    }
    // The setup.dta test runs only when the folder lacks this program's own database file, so a
    // folder holding both goes on to the reader.
    if (!QFileInfo::exists(QDir(check.path).filePath(QLatin1String(kCompanyDatabaseFile))) &&
        HasSageDataFile(check.path)) {
        check.message = Quoted(check.path) +
                        QStringLiteral(" holds Sage 50 data (setup.dta). This program opens its "
                                       "own company folders, recognised by the file ") +
                        QLatin1String(kCompanyDatabaseFile) + QLatin1Char('.');
        return check;
    }
    // The reader gets the cleaned absolute folder, not the typed text as in the server case.
    const CompanyInfo company = reader ? reader(check.path) : CompanyInfo();
    if (!company.ok) {
        // The reader's own error is preferred; the generic "not a company folder" appears only
        // when the reader gave none.
        check.message = company.error.isEmpty()
                            ? Quoted(check.path) + QStringLiteral(" is not a company folder.")
                            : company.error;
        return check;
    }
    check.ok = true;
    check.name = company.name;
    check.version = company.dataVersion;
    return check;
}

CompanyListKeys QuickAccessKeys() {
    // The quick-access list keeps at most 50 entries; the recent list keeps at most 10.
    return CompanyListKeys{QStringLiteral("SageCoyPth"), QStringLiteral("SageCoyNam"),
                           QStringLiteral("SageCoyMax"), 50};
}

CompanyListKeys RecentCompanyKeys() {
    return CompanyListKeys{QStringLiteral("RecentCoyPth"), QStringLiteral("RecentCoyNam"),
                           QStringLiteral("RecentCoyMax"), 10};
}

QList<CompanyListEntry> LoadCompanyList(SettingsStore& settings, const CompanyListKeys& keys) {
    bool numeric = false;
    const int stored = settings.Read(keys.countKey, QStringLiteral("0")).trimmed().toInt(&numeric);
    // A count that does not parse as an integer gives an empty list. One that parses is clamped
    // into 0..maxEntries, so "-3" reads as 0 and "99" reads as 50 for the quick-access list.
    const int count = numeric ? std::clamp(stored, 0, keys.maxEntries) : 0;
    QList<CompanyListEntry> entries;
    // Keys run from 1: with count 3 and path key "SageCoyPth", the loop reads SageCoyPth1 to
    // SageCoyPth3. Blank paths are skipped, so fewer entries than the count may come back.
    for (int i = 1; i <= count; ++i) {
        const QString n = QString::number(i);
        CompanyListEntry entry{settings.Read(keys.pathKey + n).trimmed(),
                               settings.Read(keys.nameKey + n)};
        if (!entry.path.isEmpty())
            entries.append(entry);
    }
    return entries;
}

bool SaveCompanyList(SettingsStore& settings, const CompanyListKeys& keys,
                     const QList<CompanyListEntry>& entries) {
    // Entries beyond maxEntries are dropped; the stored count is the number actually written.
    const int count = std::min<int>(static_cast<int>(entries.size()), keys.maxEntries);
    bool numeric = false;
    // The old count is read as in LoadCompanyList, only to know how far the blanking loop must
    // reach; an unparsable old count blanks nothing.
    const int before =
        std::clamp(settings.Read(keys.countKey, QStringLiteral("0")).trimmed().toInt(&numeric), 0,
                   keys.maxEntries);
    // Saving 2 entries over a stored count of 5 writes keys 1 and 2, blanks keys 3 to 5, then
    // stores the count 2.
    for (int i = 0; i < count; ++i) {
        const QString n = QString::number(i + 1);
        if (!settings.Write(keys.pathKey + n, entries[i].path) ||
            !settings.Write(keys.nameKey + n, entries[i].name))
            return false;
    }
    // Entries past the new end are blanked, so a shorter list leaves nothing behind.
    for (int i = count + 1; numeric && i <= before; ++i) {
        const QString n = QString::number(i);
        if (!settings.Write(keys.pathKey + n, QString()) ||
            !settings.Write(keys.nameKey + n, QString()))
            return false;
    }
    // The count is written last, after every entry write succeeded; a failed write returns early
    // and leaves the old count in place.
    return settings.Write(keys.countKey, QString::number(count));
}

bool SameCompanyPath(const QString& a, const QString& b) {
    // If either side is a server address, both go to SameDataPath, which then decides how a folder
    // compares with an address.
    if (LooksLikeAddress(a) || LooksLikeAddress(b))
        return SameDataPath(a, b);
    const QString x = CompanyFolderFor(a);
    const QString y = CompanyFolderFor(b);
    // Empty results, from blank input or a malformed address, never match, not even each other.
    if (x.isEmpty() || y.isEmpty())
        return false;
#ifdef Q_OS_WIN
    // Windows file names ignore case, so folders are compared without case there and exactly
    // elsewhere.
    return x.compare(y, Qt::CaseInsensitive) == 0;
#else
    return x == y;
#endif
}

QString MissingDocumentMessage(const QString& folder, const QString& fileName) {
    // QDir::separator is '\\' on Windows and '/' elsewhere, matching the native form of the folder
    // before it.
    return QStringLiteral("Sorry - The help file ") + QDir::toNativeSeparators(folder) +
           QDir::separator() + fileName + QStringLiteral(" is missing.");
}

QString FeedVersion(const QByteArray& feed) {
    // Group 1 is a dotted number of two to six parts, each of 1 to 9 digits. The lookbehind and
    // lookahead stop a match from starting or ending inside a longer run of digits or dots, so
    // "v1.2.3" gives "1.2.3" and a plain "42" is not taken.
    static const QRegularExpression version(
        QStringLiteral("(?<![\\d.])(\\d{1,9}(?:\\.\\d{1,9}){1,5})(?!\\d)"));
    QXmlStreamReader xml(feed);
    bool inItem = false;
    // The function returns at the first title inside an item or entry; a channel or feed title
    // before any item is passed over because inItem is still false.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("item") || name == QLatin1String("entry")) {
                inItem = true;
            } else if (inItem && name == QLatin1String("title")) {
                const QString title = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                // A malformed title element gives an empty result rather than a partial title.
                if (xml.hasError())
                    return QString();
                const QRegularExpressionMatch match = version.match(title);
                return match.hasMatch() ? match.captured(1) : QString();
            }
        }
    }
    // Also reached on a read error, since atEnd turns true once the reader fails, and on a feed
    // with no item title.
    return QString();
}

} // namespace replikat
