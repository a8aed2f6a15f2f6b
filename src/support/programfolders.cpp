#include "programfolders.h"

#include "stockdata/companystore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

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

CompanyCopy CopyBundledCompany(const QString& bundledFolder, const QString& userCompanies) {
    CompanyCopy result;
    const QString name = QFileInfo(QDir::cleanPath(bundledFolder)).fileName();
    result.folder = QDir::cleanPath(QDir(userCompanies).absoluteFilePath(name));
    const QString database = QLatin1String(kCompanyDatabaseFile);
    if (QFileInfo::exists(QDir(result.folder).filePath(database))) {
        result.ok = true;
        return result;
    }

    const QString source = QDir(bundledFolder).filePath(database);
    if (!QFileInfo(source).isFile()) {
        result.message = QStringLiteral("There is no company in ") +
                         QDir::toNativeSeparators(QDir::cleanPath(bundledFolder));
        return result;
    }
    const QString cannotCopy = QStringLiteral("Could not copy the company to ") +
                               QDir::toNativeSeparators(result.folder) + QStringLiteral(": ");
    if (!QDir().mkpath(result.folder)) {
        result.message = cannotCopy + QStringLiteral("the folder cannot be made.");
        return result;
    }
    // Copied under a temporary name and renamed, so an interrupted copy never looks like a
    // company.
    const QString target = QDir(result.folder).filePath(database);
    const QString partial = target + QStringLiteral(".partial");
    QFile::remove(partial);
    QFile in(source);
    if (!in.copy(partial)) {
        QFile::remove(partial);
        result.message = cannotCopy + in.errorString();
        return result;
    }
    // The installed file is read-only; the copy is the user's to change.
    QFile::setPermissions(partial, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                       QFileDevice::ReadGroup | QFileDevice::ReadOther);
    QFile out(partial);
    if (!out.rename(target)) {
        result.message = cannotCopy + out.errorString();
        QFile::remove(partial);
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
