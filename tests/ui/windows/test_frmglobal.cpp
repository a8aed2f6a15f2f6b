/*
 * Drives the global options window through its public slots and simulated clicks, checking its
 * captions, tooltips and settings keys, and how ticks move between the boxes and the global
 * settings section. Each test builds a fresh WindowFixture and constructs the window on its
 * session and settings store; Reload is what pulls stored values into the boxes. OK writes through
 * the store and hides the window, and Cancel hides it without writing. A store whose writes fail
 * keeps the window open behind a critical message, which a MessageRecorder hook captures.
 */
#include "windowtestsupport.h"

#include "ui/seam/windowseam.h"
#include "ui/windows/frmglobal.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace replikat;
using namespace replikat::test;

class TestFrmGlobal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void controls_data();
    void controls();
    void showsStoredOptions();
    void okStoresEveryBox();
    void cancelStoresNothing();
    void clickingALabelTicksItsBox();
    void testReportsSession();
    void failedSaveKeepsWindowOpen();
};

// Each row pairs a box index with its label caption, its global settings key and its tooltip;
// index 4 has no row, matching the missing chkBox_4 checked in controls.
void TestFrmGlobal::controls_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("tip");
    QTest::newRow("1") << 1 << "Disable Internet RSS version checking"
                       << "NoInternet"
                       << "Tick this box to disable the mechanism which shows a yellow light bulb "
                          "icon when there is an update available for your software.";
    QTest::newRow("2") << 2 << "Disable Internet Check for Updates"
                       << "NoUpCheck"
                       << "Tick this box to disable the \"Check for Updates\" button or menu "
                          "option.";
    QTest::newRow("3") << 3 << "Enable Application Object Path Detection"
                       << "UseAppObj"
                       << "This option is normally used for Citrix or Terminal Server "
                          "installations.";
    QTest::newRow("5") << 5 << "Disable Multiple Sage Window Detection"
                       << "NoMultiWin"
                       << "Tick this box to disable the detection of multiple copies of Sage 50 "
                          "running.";
    QTest::newRow("6") << 6 << "Disable Quick Access Company Selection"
                       << "NoQuikList"
                       << "Tick this box to disable the Quick Access Sage Company Selection "
                          "feature";
}

void TestFrmGlobal::controls() {
    QFETCH(int, index);
    QFETCH(QString, caption);
    QFETCH(QString, key);
    QFETCH(QString, tip);
    WindowFixture f;
    FrmGlobal w(f.session, *f.settings);
    QCOMPARE(w.objectName(), QStringLiteral("frmGlobal"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Global Options"));
    QCOMPARE(w.findChild<QGroupBox*>("fraMain")->title(), QStringLiteral("Global Options"));
    QCOMPARE(w.findChild<QLabel*>("lblLabel_0")->text(),
             QStringLiteral("These option will affect all the Velor software on this computer"));
    // Boxes and labels share the index suffix, so row 3 looks up chkBox_3 and lblLabel_3.
    auto* box = w.findChild<QCheckBox*>(QStringLiteral("chkBox_%1").arg(index));
    QVERIFY(box);
    QCOMPARE(box->toolTip(), tip);
    QCOMPARE(w.findChild<QLabel*>(QStringLiteral("lblLabel_%1").arg(index))->text(), caption);
    // SettingKey is static, so the index-to-key mapping is checked without going through the
    // window; row 5 must give NoMultiWin.
    QCOMPARE(FrmGlobal::SettingKey(index), key);
    // The numbering has a gap, so every row also proves that no box 4 exists.
    QVERIFY(w.findChild<QCheckBox*>("chkBox_4") == nullptr);
    QCOMPARE(w.findChild<QPushButton*>("cmdTest")->text(), QStringLiteral("Test"));
    QCOMPARE(w.findChild<QPushButton*>("cmdTest")->toolTip(),
             QStringLiteral("Click this button to test that the Sage Application Object returns "
                            "the Data Path and User Name of the instance of Sage 50 running in "
                            "your current session."));
    QCOMPARE(w.findChild<QPushButton*>("cmdOk")->toolTip(),
             QStringLiteral("Press this button to save any changes and close this window."));
    QCOMPARE(w.findChild<QPushButton*>("cmdCancel")->toolTip(),
             QStringLiteral("Press this button to close this window without saving any changes."));
}

void TestFrmGlobal::showsStoredOptions() {
    WindowFixture f;
    // Stored values are strings: 1 and True both read as ticked and 0 reads as unticked, and keys
    // never written (UseAppObj, NoQuikList) leave their boxes unticked.
    QVERIFY(f.settings->WriteGlobal("NoInternet", "1"));
    QVERIFY(f.settings->WriteGlobal("NoMultiWin", "True"));
    QVERIFY(f.settings->WriteGlobal("NoUpCheck", "0"));
    FrmGlobal w(f.session, *f.settings);
    // Reload runs after the writes, so the boxes reflect them.
    w.Reload();
    QVERIFY(w.chkBox(1)->isChecked());
    QVERIFY(!w.chkBox(2)->isChecked());
    QVERIFY(!w.chkBox(3)->isChecked());
    QVERIFY(w.chkBox(5)->isChecked());
    QVERIFY(!w.chkBox(6)->isChecked());
}

void TestFrmGlobal::okStoresEveryBox() {
    WindowFixture f;
    FrmGlobal w(f.session, *f.settings);
    w.Reload();
    w.show();
    w.chkBox(2)->setChecked(true);
    w.chkBox(6)->setChecked(true);
    // OK writes every box, not only the two that changed, so unticked boxes come back as 0 rather
    // than missing.
    QTest::mouseClick(w.findChild<QPushButton*>("cmdOk"), Qt::LeftButton);
    QVERIFY(!w.isVisible());
    QCOMPARE(f.settings->ReadGlobal("NoInternet"), QStringLiteral("0"));
    QCOMPARE(f.settings->ReadGlobal("NoUpCheck"), QStringLiteral("1"));
    QCOMPARE(f.settings->ReadGlobal("UseAppObj"), QStringLiteral("0"));
    QCOMPARE(f.settings->ReadGlobal("NoMultiWin"), QStringLiteral("0"));
    QCOMPARE(f.settings->ReadGlobal("NoQuikList"), QStringLiteral("1"));
    // The program's own section is not touched.
    QCOMPARE(f.settings->Read("NoQuikList", "none"), QStringLiteral("none"));
}

void TestFrmGlobal::cancelStoresNothing() {
    WindowFixture f;
    FrmGlobal w(f.session, *f.settings);
    w.Reload();
    w.show();
    w.chkBox(1)->setChecked(true);
    QTest::mouseClick(w.findChild<QPushButton*>("cmdCancel"), Qt::LeftButton);
    QVERIFY(!w.isVisible());
    // ReadGlobal returns the supplied default when the key is absent, so none shows the key was
    // never written, not even as 0.
    QCOMPARE(f.settings->ReadGlobal("NoInternet", "none"), QStringLiteral("none"));
    // Reloading after Cancel drops the tick made before it, since nothing was stored.
    w.Reload();
    QVERIFY(!w.chkBox(1)->isChecked());
}

void TestFrmGlobal::clickingALabelTicksItsBox() {
    WindowFixture f;
    FrmGlobal w(f.session, *f.settings);
    w.show();
    // The label toggles its box: the first click ticks box 3 and the second unticks it.
    QTest::mouseClick(w.lblLabel(3), Qt::LeftButton);
    QVERIFY(w.chkBox(3)->isChecked());
    QTest::mouseClick(w.lblLabel(3), Qt::LeftButton);
    QVERIFY(!w.chkBox(3)->isChecked());
}

void TestFrmGlobal::testReportsSession() {
    WindowFixture f;
    f.session.SageDataPath = "/srv/companies/alpha";
    f.session.SageUserCode = "MANAGER";
    // The password is set only so the test can prove it never reaches the message.
    f.session.SagePassword = "never-shown";
    FrmGlobal w(f.session, *f.settings);
    MessageRecorder messages;
    w.setMessageHook(messages.hook());
    // Called directly rather than clicked; the window is never shown, yet the message hook still
    // receives the report.
    w.cmdTest_Click();
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].prompt,
             QStringLiteral("Data Path = /srv/companies/alpha\r\nUser Name = MANAGER"));
    QVERIFY(!messages.shown[0].prompt.contains("never-shown"));
}

void TestFrmGlobal::failedSaveKeepsWindowOpen() {
    WindowFixture f;
    // BrokenSettings gives a store whose writes fail, so OK cannot save.
    auto broken = f.BrokenSettings();
    FrmGlobal w(f.session, *broken);
    MessageRecorder messages;
    w.setMessageHook(messages.hook());
    w.show();
    w.chkBox(1)->setChecked(true);
    // The failed save reports exactly once in the critical style, and the window stays visible
    // instead of hiding.
    w.cmdOk_Click();
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].prompt, QStringLiteral("Could not set key value"));
    QCOMPARE(messages.shown[0].style, int(StyleCritical));
    QVERIFY(w.isVisible());
}

QTEST_MAIN(TestFrmGlobal)
#include "test_frmglobal.moc"
