#include "support/programsupport.h"
#include "support/updatecheck.h"

#include "core/session.h"
#include "settings/secretstore.h"
#include "settings/settingsstore.h"
#include "stockdata/companybuilder.h"
#include "stockdata/companystore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace replikat;

class TestProgramSupport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void companyName();
    void companyNameOfNoCompany_data();
    void companyNameOfNoCompany();
    void unreachableCompanyMessage();
    void optionsReady_data();
    void optionsReady();
    void alternateUser();
    void newerVersion_data();
    void newerVersion();
    void updateCheck_data();
    void updateCheck();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    MemorySecretStore secrets_;
    std::unique_ptr<SettingsStore> settings_;
};

void TestProgramSupport::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    settings_ = std::make_unique<SettingsStore>(dir_->filePath(QStringLiteral("s.ini")), secrets_);
}

void TestProgramSupport::cleanup() {
    settings_.reset();
    dir_.reset();
}

void TestProgramSupport::companyName() {
    const QString path = dir_->filePath(QStringLiteral("acme"));
    QString error;
    QVERIFY2(
        CreateCompany(path, QStringLiteral("Acme Tables Ltd"), 2, 2, QStringLiteral("12"), &error),
        qPrintable(error));
    QCOMPARE(CompanyNameForPath(path), QStringLiteral("Acme Tables Ltd"));
}

void TestProgramSupport::unreachableCompanyMessage() {
    const QString message = UnreachableCompanyMessage(
        QStringLiteral("postgresql://clerk:Hidden99@db.example.com:5433/acme"),
        QStringLiteral("Connection refused\n"));
    QVERIFY2(message.contains(QLatin1String("postgresql://clerk@db.example.com:5433/acme")),
             qPrintable(message));
    QVERIFY(message.contains(QLatin1String("the server at db.example.com")));
    QVERIFY(message.contains(QLatin1String("Connection refused")));
    QVERIFY(message.contains(QLatin1String("Choose the company again.")));
    QVERIFY(!message.contains(QLatin1String("Hidden99")));
    QVERIFY(UnreachableCompanyMessage(QStringLiteral("postgresql:///acme"), QString())
                .contains(QLatin1String("the local server")));
}

void TestProgramSupport::companyNameOfNoCompany_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("empty path") << "empty";
    QTest::newRow("missing folder") << "missing";
    QTest::newRow("empty folder") << "folder";
    QTest::newRow("not a database") << "garbage";
    QTest::newRow("malformed address") << "malformed";
    QTest::newRow("server not there") << "away";
}

void TestProgramSupport::companyNameOfNoCompany() {
    QFETCH(QString, kind);
    QString path;
    if (kind == QLatin1String("missing")) {
        path = dir_->filePath(QStringLiteral("nowhere"));
    } else if (kind == QLatin1String("folder")) {
        path = dir_->path();
    } else if (kind == QLatin1String("garbage")) {
        path = dir_->filePath(QStringLiteral("bad"));
        QDir().mkpath(path);
        QFile file(QDir(path).filePath(QLatin1String(kCompanyDatabaseFile)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("this is not a company");
    } else if (kind == QLatin1String("malformed")) {
        path = QStringLiteral("postgresql://db.example.com:99999/acme");
    } else if (kind == QLatin1String("away")) {
        // Port 1 on this machine: refused at once.
        path = QStringLiteral("postgresql://127.0.0.1:1/acme?connect_timeout=2");
    }
    QCOMPARE(CompanyNameForPath(path), QString());
}

void TestProgramSupport::optionsReady_data() {
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QString>("length");
    QTest::addColumn<QString>("passedDelimiter");
    QTest::addColumn<bool>("ready");
    QTest::newRow("both set") << "-"
                              << "3"
                              << "" << true;
    QTest::newRow("no delimiter") << ""
                                  << "3"
                                  << "" << false;
    QTest::newRow("no length") << "-"
                               << ""
                               << "" << false;
    QTest::newRow("blank length") << "-"
                                  << " "
                                  << "" << false;
    QTest::newRow("neither") << ""
                             << ""
                             << "" << false;
    QTest::newRow("passed delimiter") << ""
                                      << "3"
                                      << "/" << true;
}

void TestProgramSupport::optionsReady() {
    QFETCH(QString, delimiter);
    QFETCH(QString, length);
    QFETCH(QString, passedDelimiter);
    QFETCH(bool, ready);
    DuplicationOptions options = DuplicationOptions::defaults();
    options.suffixDelimiter = delimiter;
    options.suffixLength = length;
    QVERIFY(settings_->SaveOptions(options));
    QCOMPARE(OptionsReady(*settings_, passedDelimiter, QString()), ready);
}

void TestProgramSupport::alternateUser() {
    Session session;
    QVERIFY(!AlternateUserCheck(false, session, *settings_));
    QCOMPARE(session.AlternateUserName, QString());

    QVERIFY(settings_->Write(QLatin1String(kAlternateUserKey), QStringLiteral(" Shop2 ")));
    QVERIFY(AlternateUserCheck(false, session, *settings_));
    QCOMPARE(session.AlternateUserName, QStringLiteral("Shop2"));
    AlternateUserCheck(true, session, *settings_);
    QCOMPARE(session.AlternateUserName, QStringLiteral("Shop2"));
}

void TestProgramSupport::newerVersion_data() {
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("newer");
    QTest::newRow("minor") << "1.1"
                           << "1.0.0" << true;
    QTest::newRow("same") << "1.0"
                          << "1.0.0" << false;
    QTest::newRow("older") << "0.9.9"
                           << "1.0.0" << false;
    QTest::newRow("numeric not text order") << "1.10"
                                            << "1.9" << true;
    QTest::newRow("empty") << ""
                           << "1.0.0" << false;
    QTest::newRow("not a version") << "latest"
                                   << "1.0.0" << false;
    QTest::newRow("negative") << "-2"
                              << "1.0.0" << false;
}

void TestProgramSupport::newerVersion() {
    QFETCH(QString, candidate);
    QFETCH(QString, current);
    QFETCH(bool, newer);
    QCOMPARE(IsNewerVersion(candidate, current), newer);
}

void TestProgramSupport::updateCheck_data() {
    QTest::addColumn<QString>("feed");
    QTest::addColumn<QString>("noInternet");
    QTest::addColumn<QString>("known");
    QTest::addColumn<bool>("run");
    QTest::addColumn<QString>("newVersion");
    QTest::newRow("nothing set") << ""
                                 << ""
                                 << "" << false << "";
    QTest::newRow("feed set") << "https://example.invalid/news.xml"
                              << ""
                              << "" << true << "";
    QTest::newRow("feed but no internet") << "https://example.invalid/news.xml"
                                          << "1"
                                          << "" << false << "";
    QTest::newRow("known newer version") << ""
                                         << ""
                                         << "1.2.0" << false << "1.2.0";
    QTest::newRow("known version not newer") << ""
                                             << ""
                                             << "1.0.0" << false << "";
}

void TestProgramSupport::updateCheck() {
    QFETCH(QString, feed);
    QFETCH(QString, noInternet);
    QFETCH(QString, known);
    QFETCH(bool, run);
    QFETCH(QString, newVersion);
    if (!feed.isEmpty())
        QVERIFY(settings_->Write(QLatin1String(kNewsFeedKey), feed));
    if (!noInternet.isEmpty())
        QVERIFY(settings_->WriteGlobal(QLatin1String(kNoInternetKey), noInternet));
    if (!known.isEmpty())
        QVERIFY(settings_->Write(QLatin1String(kNewVersionKey), known));
    Session session;
    session.RunUpdateCheck = !run; // overwritten either way
    PrepareUpdateCheck(session, *settings_, QStringLiteral("1.0.0"));
    QCOMPARE(session.RunUpdateCheck, run);
    QCOMPARE(session.NewVersionText, newVersion);
}

QTEST_GUILESS_MAIN(TestProgramSupport)
#include "test_programsupport.moc"
