// The real credential store: either it keeps the secret and gives it back, or (a machine
// without one, as in CI) it keeps nothing and answers "" — it never falls back to a file.
#include "settings/keychainsecretstore.h"

#include <QTest>

using namespace replikat;

class TestKeychainSecretStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keepsTheSecretOrNothing();
};

void TestKeychainSecretStore::keepsTheSecretOrNothing() {
    KeychainSecretStore store(QStringLiteral("ReplikatTest"), 400);
    const QString key = QStringLiteral("Replikat/Test/Password");
    const QString secret = QStringLiteral("not-kept-anywhere-else");
    if (store.writeSecret(key, secret)) {
        QCOMPARE(store.readSecret(key), secret);
        QVERIFY(store.writeSecret(key, QString()));
        QCOMPARE(store.readSecret(key), QString());
    } else {
        QCOMPARE(store.readSecret(key), QString());
    }
}

QTEST_GUILESS_MAIN(TestKeychainSecretStore)
#include "test_keychainsecretstore.moc"
