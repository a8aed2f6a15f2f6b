#include "windowtestsupport.h"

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
    void windowsAreCreatedOnceAndKept();
    void agreementAlreadyGiven();
    void newsCheckWithoutFeedEndsAtOnce();
};

void TestRealWindows::folders() {
    WindowFixture f;
    RealWindows here(f.session, *f.settings);
    QCOMPARE(here.ProgramFolder(), QCoreApplication::applicationDirPath());
    RealWindows w(f.session, *f.settings, f.dir.path());
    QCOMPARE(w.ProgramFolder(), f.dir.path());
    QCOMPARE(w.CompaniesFolder(), f.dir.filePath("companies"));
    QCOMPARE(w.Path()->DemoFolder(), f.dir.filePath("companies/demo"));
    QCOMPARE(w.Path()->PracticeFolder(), f.dir.filePath("companies/practice"));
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
