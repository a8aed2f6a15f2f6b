#pragma once

#include <QHash>
#include <QString>

namespace replikat {

// Where the password lives: never the settings file. The real one is the system credential
// store; tests use an in-memory one.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // "" when nothing is stored or the store does not answer in time.
    virtual QString readSecret(const QString& key) = 0;
    // False when the store refused or is not there; nothing is written elsewhere instead.
    virtual bool writeSecret(const QString& key, const QString& value) = 0;
};

// Stores nothing and answers "". For machines without a credential store.
class NullSecretStore : public SecretStore {
public:
    QString readSecret(const QString&) override { return QString(); }
    bool writeSecret(const QString&, const QString&) override { return false; }
};

// In memory, for tests and for one run of the program.
class MemorySecretStore : public SecretStore {
public:
    QString readSecret(const QString& key) override;
    bool writeSecret(const QString& key, const QString& value) override;

private:
    QHash<QString, QString> values_;
};

} // namespace replikat
