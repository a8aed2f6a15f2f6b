#pragma once

#include "secretstore.h"

namespace replikat {

// The system credential store through QtKeychain. Each call waits at most `timeoutMs` for an
// answer so that a store that never answers cannot hold up start-up.
class KeychainSecretStore : public SecretStore {
public:
    explicit KeychainSecretStore(QString service, int timeoutMs = 400);
    QString readSecret(const QString& key) override;
    bool writeSecret(const QString& key, const QString& value) override;

private:
    QString service_;
    int timeoutMs_;
};

} // namespace replikat
