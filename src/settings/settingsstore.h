#pragma once

#include "core/duplicationoptions.h"

#include <QString>

#include <memory>

class QSettings;

namespace replikat {

class SecretStore;

// Named string values kept in the platform's settings (the native settings file on Linux).
// Every call answers through a result; failures carry one of the fixed messages.
class SettingsStore {
public:
    static constexpr const char* kAppName = "Replikat";
    static constexpr const char* kSection = "Settings";
    static constexpr const char* kGlobalSection = "GlobalSettings";
    static constexpr const char* kPasswordKey = "Password";
    // Keys that begin so hold a database server's password: credential store only, as above.
    static constexpr const char* kServerPasswordPrefix = "ServerPassword/";

    // `settingsFile` empty means the user's own settings; tests pass a file in a temporary
    // folder. `secrets` keeps the password; it must outlive the store.
    SettingsStore(const QString& settingsFile, SecretStore& secrets);
    ~SettingsStore();

    struct ReadResult {
        QString value;
        QString error; // empty on success
        bool ok() const { return error.isEmpty(); }
    };

    // The program's own section.
    QString Read(const QString& key, const QString& defaultValue = QString());
    bool Write(const QString& key, const QString& value);

    // The general forms. The "Password" key never reaches the settings file.
    ReadResult ReadValue(const QString& appName, const QString& section, const QString& key,
                         const QString& defaultValue = QString());
    bool WriteValue(const QString& appName, const QString& section, const QString& key,
                    const QString& value);

    // Machine-wide options ("GlobalSettings").
    QString ReadGlobal(const QString& key, const QString& defaultValue = QString());
    bool WriteGlobal(const QString& key, const QString& value);

    // The message of the last failed call, "" after a success.
    QString LastError() const { return lastError_; }

    DuplicationOptions LoadOptions();
    bool SaveOptions(const DuplicationOptions& options);

    // Where the settings live, for the README and the about window.
    QString FileName() const;

private:
    std::unique_ptr<QSettings> settings_;
    SecretStore& secrets_;
    QString lastError_;
};

// The key of the password for a server address (stored without its password).
QString ServerPasswordKey(const QString& address);

// The keys under which the five duplication options are stored (index 1..5).
QString DuplicationOptionKey(int index);

} // namespace replikat
