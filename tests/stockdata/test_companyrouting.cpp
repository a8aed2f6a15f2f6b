// The program's store picks its backend from the data path and never lets a server password
// into a message.
#include "fixturecompany.h"
#include "scratchdatabase.h"

#include "stockdata/companybuilder.h"
#include "stockdata/companystore.h"
#include "stockdata/datapath.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace replikat;

namespace {

// Port 1 on this machine refuses at once, so no test waits for a timeout.
const QString kAway = QStringLiteral("postgresql://clerk:Hidden99@127.0.0.1:1/acme");

} // namespace

class TestCompanyRouting : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void refusedAddressLeavesNoSession_data();
    void refusedAddressLeavesNoSession();
    void serverThatCannotBeReached();
    void companyInfoOfAddresses_data();
    void companyInfoOfAddresses();
    void serverPasswordKeptOutOfTheAddress();
};

void TestCompanyRouting::refusedAddressLeavesNoSession_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("message"); // a part of it
    QTest::newRow("malformed") << "postgresql://db:0/acme"
                               << "port \"0\"";
    QTest::newRow("other scheme") << "mysql://db/acme"
                                  << "scheme \"mysql\"";
    QTest::newRow("unreachable") << kAway << "127.0.0.1";
}

void TestCompanyRouting::refusedAddressLeavesNoSession() {
    QFETCH(QString, address);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString folder = test::CopyFixtureCompany(dir.filePath(QStringLiteral("co")));
    auto store = CreateCompanyStore();

    // A session on a folder, then an address that cannot be used: no session is left, and the
    // next folder works again.
    QVERIFY2(store->Connect(folder, QStringLiteral("MANAGER"), QStringLiteral("secret")),
             qPrintable(store->LastError()));
    QVERIFY(!store->Connect(address, QStringLiteral("MANAGER"), QStringLiteral("secret")));
    QVERIFY2(store->LastError().contains(message), qPrintable(store->LastError()));
    QVERIFY(!store->LastError().contains(QLatin1String("Hidden99")));
    QVERIFY(!store->FindStock(QStringLiteral("ABC")));
    QVERIFY(!store->LastError().isEmpty());

    QVERIFY2(store->Connect(folder, QStringLiteral("MANAGER"), QStringLiteral("secret")),
             qPrintable(store->LastError()));
    QVERIFY(store->FindStock(QStringLiteral("ABC")));
    QVERIFY(store->LastError().isEmpty());
}

void TestCompanyRouting::serverThatCannotBeReached() {
    auto store = CreateCompanyStore();
    QVERIFY(!store->Connect(kAway, QStringLiteral("MANAGER"), QStringLiteral("secret")));
    const QString error = store->LastError();
    QVERIFY2(error.contains(QLatin1String("127.0.0.1")), qPrintable(error));
    QVERIFY(!error.contains(QLatin1String("Hidden99")));
    QCOMPARE(store->StockCount(), QStringLiteral("0"));
    QVERIFY(!store->LastError().isEmpty());
}

void TestCompanyRouting::companyInfoOfAddresses_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("message");
    QTest::newRow("malformed") << "postgresql://clerk:Hidden99@db/"
                               << "names no database";
    QTest::newRow("unreachable") << kAway << "127.0.0.1";
}

void TestCompanyRouting::companyInfoOfAddresses() {
    QFETCH(QString, address);
    QFETCH(QString, message);
    const CompanyInfo info = ReadCompanyInfo(address);
    QVERIFY(!info.ok);
    QVERIFY2(info.error.contains(message), qPrintable(info.error));
    QVERIFY(!info.error.contains(QLatin1String("Hidden99")));
}

// On a real server that asks for a password: the password reaches it from the address as
// typed, from the run's memory or from the credential store, never from the stored address,
// and never comes back in a message.
void TestCompanyRouting::serverPasswordKeptOutOfTheAddress() {
    if (!test::ServerInEnvironment())
        QSKIP("No PostgreSQL server in the environment (PGHOST/PGPORT); ./test.sh runs the "
              "suite under pg_virtualenv");
    const QByteArray password = qgetenv("PGPASSWORD");
    const QString host = qEnvironmentVariable("PGHOST");
    if (password.isEmpty() || host.isEmpty() || host.startsWith(QLatin1Char('/')))
        QSKIP("The server in the environment takes no password over TCP");
    test::ScratchDatabase database(QStringLiteral("routing"));
    QVERIFY2(database.ok(), qPrintable(database.error()));
    QString error;
    QVERIFY2(CreateCompany(database.address(), "Routed Ltd", 2, 2, "12", &error),
             qPrintable(error));
    QVERIFY2(AddUser(database.address(), "MANAGER", "secret", &error), qPrintable(error));

    const QString user = qEnvironmentVariable("PGUSER", QStringLiteral("postgres"));
    const QString port = qEnvironmentVariable("PGPORT", QStringLiteral("5432"));
    const QString stored = QStringLiteral("postgresql://%1@%2:%3/%4")
                               .arg(user, host, port, database.address().mid(14));
    const QString typed =
        QStringLiteral("postgresql://%1:%2@%3:%4/%5")
            .arg(user, QString::fromUtf8(QUrl::toPercentEncoding(QString::fromUtf8(password))),
                 host, port, database.address().mid(14));
    QCOMPARE(ParseDataPath(typed).path, stored);

    // Without the environment's password the server refuses, and says so.
    qunsetenv("PGPASSWORD");
    const auto restore = qScopeGuard([&] { qputenv("PGPASSWORD", password); });
    const CompanyInfo refused = ReadCompanyInfo(stored);
    QVERIFY(!refused.ok);
    QVERIFY2(refused.error.contains(host), qPrintable(refused.error));

    // The password typed in the address gets in; the error of a wrong one never shows it.
    QCOMPARE(ReadCompanyInfo(typed).name, QStringLiteral("Routed Ltd"));
    const QString wrong = QStringLiteral("postgresql://%1:Wrong-Secret-42@%2:%3/%4")
                              .arg(user, host, port, database.address().mid(14));
    auto store = CreateCompanyStore();
    QVERIFY(!store->Connect(wrong, QStringLiteral("MANAGER"), QStringLiteral("secret")));
    QVERIFY(!store->LastError().contains(QLatin1String("Wrong-Secret-42")));
    QVERIFY(!ReadCompanyInfo(wrong).error.contains(QLatin1String("Wrong-Secret-42")));

    // Kept for the run, or given by the credential store, for the stored address.
    RememberServerPassword(stored, QString::fromUtf8(password));
    QVERIFY2(store->Connect(stored, QStringLiteral("MANAGER"), QStringLiteral("secret")),
             qPrintable(store->LastError()));
    QCOMPARE(store->StockCount(), QStringLiteral("0"));
    QVERIFY2(store->LastError().isEmpty(), qPrintable(store->LastError()));
    store->Disconnect();
    RememberServerPassword(stored, QString());
    SetServerPasswordSource([&](const QString& address) {
        return address == stored ? QString::fromUtf8(password) : QString();
    });
    QCOMPARE(ReadCompanyInfo(stored).name, QStringLiteral("Routed Ltd"));
    SetServerPasswordSource({});
}

QTEST_GUILESS_MAIN(TestCompanyRouting)
#include "test_companyrouting.moc"
