/*
 * Keeps the program's settings as strings in an INI file under App/Section groups, and sends
 * password keys to a SecretStore instead. Read/Write and ReadGlobal/WriteGlobal differ only in
 * section and all go through ReadValue/WriteValue. Those check the names, route secret keys to the
 * secret store, and otherwise use the QSettings object, leaving the outcome in lastError_. The
 * five duplication options are stored as strings under the keys from DuplicationOptionKey.
 */
#include "settingsstore.h"

#include "secretstore.h"

#include <QSettings>

namespace replikat {
namespace {

// Messages returned in ReadResult::error and kept in lastError_.
const QString kNoApp = QStringLiteral("AppName may not be empty");
const QString kNoSection = QStringLiteral("Section may not be empty");
const QString kNoKey = QStringLiteral("Key may not be empty");
const QString kCannotCreate = QStringLiteral("Could not open/create registry section");
const QString kCannotSet = QStringLiteral("Could not set key value");
const QString kCannotOpen = QStringLiteral("Could not open registry section");
const QString kNotString = QStringLiteral("Registry data not a string");

// Checked in the order app, section, key, and the first failure wins; whitespace-only names count
// as empty, and "" means all names are valid.
QString namesError(const QString& app, const QString& section, const QString& key) {
    if (app.trimmed().isEmpty())
        return kNoApp;
    if (section.trimmed().isEmpty())
        return kNoSection;
    if (key.trimmed().isEmpty())
        return kNoKey;
    return QString();
}

// For app "A" and section "S" the group is "A/S"; a secret key "K" there is stored under "A/S/K"
// in the secret store.
QString groupFor(const QString& app, const QString& section) {
    return app + QLatin1Char('/') + section;
}

// Matches the password key exactly, or any key starting with the server password prefix, both
// ignoring case.
bool isSecretKey(const QString& key) {
    return key.compare(QLatin1String(SettingsStore::kPasswordKey), Qt::CaseInsensitive) == 0 ||
           key.startsWith(QLatin1String(SettingsStore::kServerPasswordPrefix), Qt::CaseInsensitive);
}

} // namespace

// Building the key from the prefix makes isSecretKey route it to the credential store.
QString ServerPasswordKey(const QString& address) {
    return QLatin1String(SettingsStore::kServerPasswordPrefix) + address;
}

// Indices 1 to 5 only; any other index gives "", which namesError rejects as an empty key.
QString DuplicationOptionKey(int index) {
    switch (index) {
    case 1:
        return QStringLiteral("TemplatePrefix");
    case 2:
        return QStringLiteral("ComponentPrefix");
    case 3:
        return QStringLiteral("SuffixDelimiter");
    case 4:
        return QStringLiteral("SuffixLength");
    case 5:
        return QStringLiteral("SalesPriceMultiplier");
    default:
        return QString();
    }
}

// An empty file name means the per-user INI location derived from kAppName; otherwise the given
// path is used.
SettingsStore::SettingsStore(const QString& settingsFile, SecretStore& secrets)
    : settings_(settingsFile.isEmpty()
                    ? std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                  QLatin1String(kAppName), QLatin1String(kAppName))
                    : std::make_unique<QSettings>(settingsFile, QSettings::IniFormat)),
      secrets_(secrets) {}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::FileName() const {
    return settings_->fileName();
}

QString SettingsStore::Read(const QString& key, const QString& defaultValue) {
    return ReadValue(QLatin1String(kAppName), QLatin1String(kSection), key, defaultValue).value;
}

bool SettingsStore::Write(const QString& key, const QString& value) {
    return WriteValue(QLatin1String(kAppName), QLatin1String(kSection), key, value);
}

QString SettingsStore::ReadGlobal(const QString& key, const QString& defaultValue) {
    return ReadValue(QLatin1String(kAppName), QLatin1String(kGlobalSection), key, defaultValue)
        .value;
}

bool SettingsStore::WriteGlobal(const QString& key, const QString& value) {
    return WriteValue(QLatin1String(kAppName), QLatin1String(kGlobalSection), key, value);
}

SettingsStore::ReadResult SettingsStore::ReadValue(const QString& appName, const QString& section,
                                                   const QString& key,
                                                   const QString& defaultValue) {
    ReadResult result;
    result.value = defaultValue;
    result.error = namesError(appName, section, key);
    // Invalid names return the default value together with the error.
    if (!result.ok()) {
        lastError_ = result.error;
        return result;
    }
    // A secret that is missing or not answered in time leaves the default and is not treated as an
    // error, so lastError_ is cleared.
    if (isSecretKey(key)) {
        const QString secret = secrets_.readSecret(groupFor(appName, section) + '/' + key);
        if (!secret.isEmpty())
            result.value = secret;
        lastError_.clear();
        return result;
    }
    // A file that could not be read gives the default and kCannotOpen.
    if (settings_->status() != QSettings::NoError) {
        result.error = kCannotOpen;
        lastError_ = result.error;
        return result;
    }
    settings_->beginGroup(groupFor(appName, section));
    const QVariant stored = settings_->value(key);
    settings_->endGroup();
    // A missing key keeps the default with no error; a stored value of another type also keeps the
    // default but reports kNotString.
    if (stored.isValid()) {
        if (stored.typeId() == QMetaType::QString || stored.typeId() == QMetaType::QByteArray)
            result.value = stored.toString();
        else
            result.error = kNotString;
    }
    lastError_ = result.error;
    return result;
}

bool SettingsStore::WriteValue(const QString& appName, const QString& section, const QString& key,
                               const QString& value) {
    lastError_ = namesError(appName, section, key);
    if (!lastError_.isEmpty())
        return false;
    if (isSecretKey(key)) {
        // The password goes to the credential store or nowhere; a leftover clear-text copy
        // from an older settings file is removed.
        settings_->beginGroup(groupFor(appName, section));
        settings_->remove(key);
        settings_->endGroup();
        // The removal is flushed to disk before the secret store is called, so the clear-text copy
        // is gone even when the secret write fails.
        settings_->sync();
        if (!secrets_.writeSecret(groupFor(appName, section) + '/' + key, value)) {
            lastError_ = kCannotSet;
            return false;
        }
        return true;
    }
    // A file that could not be parsed is not written to; the call fails with kCannotCreate.
    if (settings_->status() == QSettings::FormatError) {
        lastError_ = kCannotCreate;
        return false;
    }
    settings_->beginGroup(groupFor(appName, section));
    settings_->setValue(key, value);
    settings_->endGroup();
    // sync() writes to disk and updates status(), which decides the result below.
    settings_->sync();
    switch (settings_->status()) {
    case QSettings::NoError:
        return true;
    case QSettings::AccessError:
        lastError_ = kCannotSet;
        return false;
    case QSettings::FormatError:
        lastError_ = kCannotCreate;
        return false;
    }
    return true;
}

DuplicationOptions SettingsStore::LoadOptions() {
    const DuplicationOptions defaults = DuplicationOptions::defaults();
    DuplicationOptions options;
    // Read falls back to the default item for each key that is absent or unreadable, so a fresh
    // settings file yields DuplicationOptions::defaults().
    for (int i = 1; i <= 5; ++i)
        options.setItem(i, Read(DuplicationOptionKey(i), defaults.item(i)));
    return options;
}

bool SettingsStore::SaveOptions(const DuplicationOptions& options) {
    // Stops at the first failed write; items already written stay written.
    for (int i = 1; i <= 5; ++i) {
        if (!Write(DuplicationOptionKey(i), options.item(i)))
            return false;
    }
    return true;
}

QString MemorySecretStore::readSecret(const QString& key) {
    return values_.value(key);
}

bool MemorySecretStore::writeSecret(const QString& key, const QString& value) {
    // An empty value is stored as an entry, and reading it gives "" just like an absent key.
    values_.insert(key, value);
    return true;
}

} // namespace replikat
