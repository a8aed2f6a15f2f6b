#include "windowtestsupport.h"

#include "stockdata/companybuilder.h"
#include "ui/windows/windowrules.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace replikat;
using namespace replikat::test;

class TestWindowRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void companyFolderFor_data();
    void companyFolderFor();
    void checkCompanyFolder();
    void checkServerAddress_data();
    void checkServerAddress();
    void sameCompanyPath_data();
    void sameCompanyPath();
    void storedCompanyList();
    void storedListWithBadCount_data();
    void storedListWithBadCount();
    void feedVersion_data();
    void feedVersion();
};

void TestWindowRules::companyFolderFor_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("folder");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blank") << "   "
                           << "";
    QTest::newRow("clean") << "/a/b"
                           << "/a/b";
    QTest::newRow("trailing slash and blanks") << "  /a/b/ "
                                               << "/a/b";
    QTest::newRow("dots") << "/a/./c/../b"
                          << "/a/b";
    QTest::newRow("address") << " postgresql://clerk:pw@DB:5432/acme "
                             << "postgresql://clerk@db:5432/acme";
    QTest::newRow("malformed address") << "postgresql://db"
                                       << "";
}

void TestWindowRules::companyFolderFor() {
    QFETCH(QString, typed);
    QFETCH(QString, folder);
    QCOMPARE(CompanyFolderFor(typed), folder);
}

void TestWindowRules::checkCompanyFolder() {
    WindowFixture f;
    const QString company = f.dir.filePath("co");
    QString error;
    QVERIFY2(CreateCompany(company, "Delta Ltd", 2, 2, "12", &error), qPrintable(error));
    const CompanyCheck ok = CheckCompanyFolder(company, &ReadCompanyInfo);
    QVERIFY(ok.ok);
    QCOMPARE(ok.name, QStringLiteral("Delta Ltd"));
    QCOMPARE(ok.version, QStringLiteral("12"));
    QCOMPARE(ok.path, company);
    QVERIFY(CheckCompanyFolder(company + "/company.sqlite", &ReadCompanyInfo).ok);

    // The store's own reason reaches the user.
    const CompanyCheck refused = CheckCompanyFolder(company, [](const QString&) {
        return CompanyInfo{false, {}, {}, "newer format (99)"};
    });
    QVERIFY(!refused.ok);
    QCOMPARE(refused.message, QStringLiteral("newer format (99)"));
    // A store that gives no reason still gives a message.
    const CompanyCheck silent =
        CheckCompanyFolder(company, [](const QString&) { return CompanyInfo(); });
    QVERIFY(silent.message.contains("is not a company folder"));
    // An empty folder is not a company.
    QVERIFY(QDir().mkpath(f.dir.filePath("empty")));
    const CompanyCheck empty = CheckCompanyFolder(f.dir.filePath("empty"), &ReadCompanyInfo);
    QVERIFY(!empty.ok);
    QVERIFY(!empty.message.isEmpty());
}

void TestWindowRules::checkServerAddress_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message"); // a part of it
    const QString acme = QStringLiteral("postgresql://clerk@db.example.com/acme");
    QTest::newRow("company") << "postgresql://clerk@db.example.com/acme" << true << true << acme
                             << "";
    QTest::newRow("password taken out")
        << "postgresql://clerk:Hidden99@db.example.com/acme" << true << true << acme << "";
    QTest::newRow("server away") << "postgresql://clerk:Hidden99@db.example.com/acme" << false
                                 << false << acme << "db.example.com";
    QTest::newRow("malformed") << "postgresql://clerk:Hidden99@db.example.com:0/acme" << true
                               << false << ""
                               << "port \"0\"";
    QTest::newRow("other scheme") << "mysql://db/acme" << true << false << ""
                                  << "scheme \"mysql\"";
}

void TestWindowRules::checkServerAddress() {
    QFETCH(QString, typed);
    QFETCH(bool, reachable);
    QFETCH(bool, ok);
    QFETCH(QString, path);
    QFETCH(QString, message);
    QString asked;
    const CompanyCheck check = CheckCompanyFolder(typed, [&](const QString& target) {
        asked = target;
        CompanyInfo info;
        info.ok = reachable;
        if (reachable) {
            info.name = QStringLiteral("Acme Ltd");
            info.dataVersion = QStringLiteral("12");
        } else {
            info.error = QStringLiteral("could not connect to server: Connection refused");
        }
        return info;
    });
    QCOMPARE(check.ok, ok);
    QCOMPARE(check.path, path);
    QVERIFY2(check.message.contains(message), qPrintable(check.message));
    QVERIFY(!check.message.contains(QLatin1String("Hidden99")));
    if (!path.isEmpty()) {
        // The reader gets the address as typed, so a typed password lets it in.
        QCOMPARE(asked, typed);
        QCOMPARE(check.password,
                 typed.contains("Hidden99") ? QStringLiteral("Hidden99") : QString());
    }
    if (ok) {
        QCOMPARE(check.name, QStringLiteral("Acme Ltd"));
        QCOMPARE(check.version, QStringLiteral("12"));
    } else if (!reachable) {
        QVERIFY(check.message.contains(QLatin1String("Connection refused")));
    }
}

void TestWindowRules::sameCompanyPath_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("folders") << "/a/b/"
                             << "/a/./b" << true;
    QTest::newRow("addresses") << "postgresql://u:pw@DB/acme"
                               << "postgresql://u@db/acme" << true;
    QTest::newRow("other database") << "postgresql://db/acme"
                                    << "postgresql://db/beta" << false;
    QTest::newRow("folder and address") << "/acme"
                                        << "postgresql://db/acme" << false;
}

void TestWindowRules::sameCompanyPath() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(SameCompanyPath(a, b), same);
}

void TestWindowRules::storedCompanyList() {
    WindowFixture f;
    const CompanyListKeys keys = QuickAccessKeys();
    QCOMPARE(keys.pathKey, QStringLiteral("SageCoyPth"));
    QCOMPARE(keys.nameKey, QStringLiteral("SageCoyNam"));
    QCOMPARE(keys.countKey, QStringLiteral("SageCoyMax"));
    QVERIFY(LoadCompanyList(*f.settings, keys).isEmpty());
    QVERIFY(SaveCompanyList(*f.settings, keys, {{"/p/1", "One"}, {"/p/2", "Two"}, {"/p/3", ""}}));
    const QList<CompanyListEntry> back = LoadCompanyList(*f.settings, keys);
    QCOMPARE(back.size(), 3);
    QCOMPARE(back[1].path, QStringLiteral("/p/2"));
    QCOMPARE(back[1].name, QStringLiteral("Two"));
    QVERIFY(SaveCompanyList(*f.settings, keys, {{"/p/9", "Nine"}}));
    QCOMPARE(LoadCompanyList(*f.settings, keys).size(), 1);
    QCOMPARE(f.settings->Read("SageCoyPth3"), QString());
    // Never more entries than the list holds.
    QList<CompanyListEntry> many;
    for (int i = 0; i < 80; ++i)
        many.append({QStringLiteral("/p/%1").arg(i), QString()});
    QVERIFY(SaveCompanyList(*f.settings, keys, many));
    QCOMPARE(LoadCompanyList(*f.settings, keys).size(), keys.maxEntries);
}

void TestWindowRules::storedListWithBadCount_data() {
    QTest::addColumn<QString>("count");
    QTest::addColumn<int>("entries");
    QTest::newRow("not a number") << "lots" << 0;
    QTest::newRow("negative") << "-4" << 0;
    QTest::newRow("huge") << "2147483647" << 2;
    QTest::newRow("more than stored") << "5" << 2;
    QTest::newRow("fewer than stored") << "1" << 1;
}

void TestWindowRules::storedListWithBadCount() {
    QFETCH(QString, count);
    QFETCH(int, entries);
    WindowFixture f;
    QVERIFY(f.settings->Write("SageCoyPth1", "/a"));
    QVERIFY(f.settings->Write("SageCoyPth2", "/b"));
    QVERIFY(f.settings->Write("SageCoyMax", count));
    QCOMPARE(LoadCompanyList(*f.settings, QuickAccessKeys()).size(), entries);
}

void TestWindowRules::feedVersion_data() {
    QTest::addColumn<QByteArray>("feed");
    QTest::addColumn<QString>("version");
    QTest::newRow("rss") << QByteArray("<rss><channel><title>Site 2.0</title><item><title>"
                                       "Replikat 1.4.2 is out</title></item></channel></rss>")
                         << "1.4.2";
    QTest::newRow("atom") << QByteArray("<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>x"
                                        "</title><entry><title>v2.0</title></entry></feed>")
                          << "2.0";
    QTest::newRow("first item only") << QByteArray("<rss><item><title>News</title></item>"
                                                   "<item><title>3.0</title></item></rss>")
                                     << "";
    QTest::newRow("no items") << QByteArray("<rss><channel/></rss>") << "";
    QTest::newRow("not xml") << QByteArray("\x01\x02 binary") << "";
    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("broken title") << QByteArray("<rss><item><title>1.2<b></title>") << "";
    QTest::newRow("entity bomb")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">"
                      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                      "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
                      "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
                      "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]>"
                      "<rss><item><title>&f; 9.9</title></item></rss>")
        << "";
}

void TestWindowRules::feedVersion() {
    QFETCH(QByteArray, feed);
    QFETCH(QString, version);
    QCOMPARE(FeedVersion(feed), version);
}

QTEST_MAIN(TestWindowRules)
#include "test_windowrules.moc"
