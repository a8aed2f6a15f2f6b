#include "programfolders.h"

#include "stockdata/companystore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace replikat {

namespace {

const char* const kDocumentFile = "Help.rtf";

} // namespace

QString ProgramDataFolder(const QString& programFolder) {
    const QDir beside(programFolder);
    if (beside.exists(QLatin1String(kDocumentFile)))
        return QDir::cleanPath(beside.absolutePath());
    const QString installed =
        QDir::cleanPath(beside.absoluteFilePath(QStringLiteral("../share/replikat")));
    if (QDir(installed).exists(QLatin1String(kDocumentFile)))
        return installed;
    return QDir::cleanPath(beside.absolutePath());
}

bool IsInstalledDataFolder(const QString& programFolder, const QString& dataFolder) {
    return QDir::cleanPath(QDir(programFolder).absolutePath()) !=
           QDir::cleanPath(QDir(dataFolder).absolutePath());
}

QString UserCompaniesFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("companies"));
}

namespace {

// Why the user's copy cannot be a whole company file, "" when it can: empty, not an SQLite
// file, or shorter than its own header says (cut off by a full disk or a crash).
QString copyProblem(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return f.errorString();
    const QByteArray header = f.read(100);
    if (header.size() < 100 || !header.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return QStringLiteral("it is empty or not a company file");
    const auto byte = [&header](int i) {
        return static_cast<quint32>(static_cast<uchar>(header[i]));
    };
    const quint32 pageSize = (byte(16) << 8 | byte(17)) == 1 ? 65536 : (byte(16) << 8 | byte(17));
    const quint32 pages = byte(28) << 24 | byte(29) << 16 | byte(30) << 8 | byte(31);
    if (static_cast<qint64>(pageSize) * pages > f.size())
        return QStringLiteral("it is cut short");
    const CompanyInfo info = ReadCompanyInfo(QFileInfo(file).absolutePath());
    return info.ok ? QString() : info.error;
}

} // namespace

CompanyCopy CopyBundledCompany(const QString& bundledFolder, const QString& userCompanies) {
    CompanyCopy result;
    const QString name = QFileInfo(QDir::cleanPath(bundledFolder)).fileName();
    result.folder = QDir::cleanPath(QDir(userCompanies).absoluteFilePath(name));
    const QString database = QLatin1String(kCompanyDatabaseFile);
    const QString target = QDir(result.folder).filePath(database);
    const QString shownFolder = QDir::toNativeSeparators(result.folder);
    const QString freshCopy = QStringLiteral(" To get a fresh copy of the bundled company, move or "
                                             "delete the folder %1 and start Replikat again.")
                                  .arg(shownFolder);
    const QFileInfo existing(target);
    if (existing.isSymLink() && !existing.exists()) {
        // Nothing is written through a link: where it points is not ours to create.
        result.message = QStringLiteral("Your copy of the company, %1, is a link to a file that "
                                        "does not exist.")
                             .arg(QDir::toNativeSeparators(target)) +
                         freshCopy;
        return result;
    }
    if (existing.exists()) {
        const QString problem = copyProblem(target);
        if (!problem.isEmpty()) {
            result.message = QStringLiteral("Your copy of the company in %1 cannot be used: %2.")
                                 .arg(shownFolder, problem) +
                             freshCopy;
            return result;
        }
        result.ok = true;
        return result;
    }

    const QString source = QDir(bundledFolder).filePath(database);
    if (!QFileInfo(source).isFile()) {
        result.message = QStringLiteral("There is no company in ") +
                         QDir::toNativeSeparators(QDir::cleanPath(bundledFolder));
        return result;
    }
    const QString cannotCopy =
        QStringLiteral("Could not copy the company to ") + shownFolder + QStringLiteral(": ");
    if (!QDir().mkpath(result.folder)) {
        result.message = cannotCopy + QStringLiteral("the folder cannot be made.");
        return result;
    }
    // A half copy an older version left under its one fixed name.
    QFile::remove(target + QStringLiteral(".partial"));
    // Copied under a name of this process's own (made new, owner-only, never through a link)
    // and linked in under the company's name only if none is there yet, so two programs
    // starting at once neither trip over one name nor replace a copy the other has opened.
    QTemporaryFile partial(target + QStringLiteral(".XXXXXX.partial"));
    QFile in(source);
    if (!partial.open()) {
        result.message = cannotCopy + partial.errorString();
        return result;
    }
    if (!in.open(QIODevice::ReadOnly)) {
        result.message = cannotCopy + in.errorString();
        return result;
    }
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() || partial.write(chunk) != chunk.size()) {
            result.message =
                cannotCopy + (chunk.isEmpty() ? in.errorString() : partial.errorString());
            return result;
        }
    }
    if (!partial.flush() || ::fsync(partial.handle()) != 0) {
        result.message = cannotCopy + partial.errorString();
        return result;
    }
    // Company files hold password hashes: the copy is the user's alone.
    partial.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (::link(QFile::encodeName(partial.fileName()).constData(),
               QFile::encodeName(target).constData()) != 0) {
        const int err = errno;
        if (err == EEXIST && QFileInfo::exists(target)) {
            // Another Replikat starting at the same moment made it first.
            result.ok = true;
            return result;
        }
        result.message = cannotCopy + QString::fromLocal8Bit(std::strerror(err));
        return result;
    }
    result.ok = true;
    result.made = true;
    return result;
}

QString BundledCopyNote(const QString& copyFolder) {
    return QStringLiteral("The bundled companies are installed read-only, so Replikat has made "
                          "you a copy of this one in ") +
           QDir::toNativeSeparators(copyFolder) +
           QStringLiteral(". Your changes are saved in that copy.");
}

} // namespace replikat
