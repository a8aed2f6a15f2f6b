#include "windowtestsupport.h"

#include "stockdata/companybuilder.h"
#include "stockdata/companystore.h"
#include "ui/windows/frmabout.h"
#include "ui/windows/frmgetrss.h"
#include "ui/windows/frmglobal.h"
#include "ui/windows/frmhelp.h"
#include "ui/windows/frmlogin.h"
#include "ui/windows/frmoptions.h"
#include "ui/windows/frmpath.h"
#include "ui/windows/frmpleasewait.h"
#include "ui/windows/realwindows.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

using namespace replikat;
using namespace replikat::test;

class TestRealWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void folders();
    void installedBundledCompanyBecomesUsersCopy();
    void windowsAreCreatedOnceAndKept();
    void agreementAlreadyGiven();
    void newsCheckWithoutFeedEndsAtOnce();
};

void TestRealWindows::folders() {
    WindowFixture f;
    RealWindows here(f.session, *f.settings);
    QCOMPARE(here.ProgramFolder(), QCoreApplication::applicationDirPath());
    // A build tree: the bundled companies are used where they are.
    QCOMPARE(here.UserCompaniesFolder(), QString());
    RealWindows w(f.session, *f.settings, f.dir.path());
    QCOMPARE(w.ProgramFolder(), f.dir.path());
    QCOMPARE(w.CompaniesFolder(), f.dir.filePath("companies"));
    QCOMPARE(w.Path()->DemoFolder(), f.dir.filePath("companies/demo"));
    QCOMPARE(w.Path()->PracticeFolder(), f.dir.filePath("companies/practice"));
}

void TestRealWindows::installedBundledCompanyBecomesUsersCopy() {
    WindowFixture f;
    const QString bundled = f.dir.filePath("share/companies/demo");
    const QString other = f.dir.filePath("elsewhere/acme");
    QString error;
    QVERIFY2(CreateCompany(bundled, "Demo Ltd", 2, 2, "12", &error) &&
                 CreateCompany(other, "Acme Ltd", 2, 2, "12", &error),
             qPrintable(error));
    RealWindows w(f.session, *f.settings, f.dir.filePath("share"));
    const QString user = f.dir.filePath("home/companies");
    w.setUserCompaniesFolder(user);

    QString note;
    QCOMPARE(w.UsableCompanyFolder(bundled, &note), user + "/demo");
    QVERIFY(note.contains(QDir::toNativeSeparators(user + "/demo")));
    QVERIFY(IsCompanyFolder(user + "/demo"));
    note.clear();
    QCOMPARE(w.UsableCompanyFolder(bundled + "/", &note), user + "/demo");
    QCOMPARE(note, QString());

    QCOMPARE(w.UsableCompanyFolder(other, &note), other);
    const QString address = QStringLiteral("postgresql://db.example/acme");
    QCOMPARE(w.UsableCompanyFolder(address, &note), address);
    QCOMPARE(note, QString());
    QCOMPARE(w.Path()->DemoFolder(), user + "/demo");
}

void TestRealWindows::windowsAreCreatedOnceAndKept() {
    WindowFixture f;
    RealWindows w(f.session, *f.settings, f.dir.path());
    QVERIFY(w.Options() == w.Options());
    QVERIFY(w.Path() == w.Path());
    QVERIFY(w.Login() == w.Login());
    QVERIFY(w.Global() == w.Global());
    QVERIFY(w.Help() == w.Help());
    QVERIFY(w.About() == w.About());
    QVERIFY(w.PleaseWait() == w.PleaseWait());
    QVERIFY(w.GetRss() == w.GetRss());
    // Without an owner the windows are top-level windows of their own.
    QVERIFY(w.Options()->parentWidget() == nullptr);
    QVERIFY(w.Options()->isWindow());
}

void TestRealWindows::agreementAlreadyGiven() {
    WindowFixture f;
    QVERIFY(f.settings->Write("EulaAgree", "1"));
    QVERIFY(f.settings->Write("FirstRun", "0"));
    RealWindows w(f.session, *f.settings, f.dir.path());
    // Answers at once, without showing anything.
    QVERIFY(w.ShowFirstRunAgreement(nullptr));
    QVERIFY(!w.Help()->isVisible());
}

void TestRealWindows::newsCheckWithoutFeedEndsAtOnce() {
    WindowFixture f;
    RealWindows w(f.session, *f.settings, f.dir.path());
    QList<bool> calls;
    w.RunNewsCheck(nullptr, false, [&](bool available) { calls.append(available); });
    QCOMPARE(calls, QList<bool>{false});
    QVERIFY(!w.GetRss()->isVisible());
}

QTEST_MAIN(TestRealWindows)
#include "test_realwindows.moc"
