/*
 * Tests the login window, which shows the company name and user code from the session and, on OK,
 * copies the typed user and password back into the session and the settings store. The password
 * goes through the store's secret store rather than the settings file, so tests read the raw file
 * bytes and reopen a store on the same file to tell the two apart. Cancel, Escape and closing the
 * window all set the session's LoginCancelled flag, and Cancel leaves the session values alone.
 * Reload refills the fields before each use.
 */
#include "windowtestsupport.h"

#include "stockdata/companybuilder.h"
#include "ui/windows/frmlogin.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace replikat;
using namespace replikat::test;

class TestFrmLogin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void controls();
    void showsCompanyAndUser();
    void okSetsSession();
    void okKeepsPasswordOutOfTheSettingsFile();
    void cancelSetsLoginCancelled();
    void closingIsCancel();
    void passwordWithoutCredentialStore();
    void passwordNotLeftInTheWindow();
};

void TestFrmLogin::controls() {
    WindowFixture f;
    FrmLogin w(f.session, *f.settings);
    QCOMPARE(w.objectName(), QStringLiteral("frmLogin"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Login"));
    QCOMPARE(w.findChild<QLabel*>("lblCompany")->text(), QStringLiteral("Company Name"));
    QCOMPARE(w.findChild<QLabel*>("lblLabels_0")->text(), QStringLiteral("User Name"));
    QCOMPARE(w.findChild<QLabel*>("lblLabels_1")->text(), QStringLiteral("Password"));
    auto* user = w.findChild<QLineEdit*>("txtUsercode");
    auto* password = w.findChild<QLineEdit*>("txtPassword");
    QCOMPARE(user->toolTip(), QStringLiteral("Enter a Sage Line 50 User Name in this box. "));
    QCOMPARE(password->toolTip(), QStringLiteral("Enter the Sage Line 50 password in this box."));
    // Password echo mode hides typed characters; passwordNotLeftInTheWindow checks this again
    // through displayText.
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    auto* ok = w.findChild<QPushButton*>("cmdOK");
    auto* cancel = w.findChild<QPushButton*>("cmdCancel");
    QCOMPARE(ok->toolTip(), QStringLiteral("Press this button to Log On to the program."));
    QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
    QCOMPARE(cancel->toolTip(), QStringLiteral("Press this button to exit without logging on."));
}

void TestFrmLogin::showsCompanyAndUser() {
    WindowFixture f;
    const QString company = f.dir.filePath("co");
    QString error;
    // CreateCompany builds a company folder named Gamma Ltd for the label to read, and error
    // carries the reason if it fails.
    QVERIFY2(CreateCompany(company, "Gamma Ltd", 2, 2, "12", &error), qPrintable(error));
    f.session.SageDataPath = company;
    f.session.SageUserCode = "MANAGER";
    FrmLogin w(f.session, *f.settings);
    w.Reload();
    QCOMPARE(w.findChild<QLabel*>("lblCompany")->text(), QStringLiteral("Gamma Ltd"));
    QCOMPARE(w.findChild<QLineEdit*>("txtUsercode")->text(), QStringLiteral("MANAGER"));

    // When the data path holds no company, Reload falls back to the static caption Company Name.
    f.session.SageDataPath = f.dir.filePath("missing");
    w.Reload();
    QCOMPARE(w.findChild<QLabel*>("lblCompany")->text(), QStringLiteral("Company Name"));
}

void TestFrmLogin::okSetsSession() {
    WindowFixture f;
    f.session.SageUserCode = "MANAGER";
    // Starting with LoginCancelled true proves that OK clears it.
    f.session.LoginCancelled = true;
    FrmLogin w(f.session, *f.settings);
    w.Reload();
    w.show();
    // OK trims the user code, so ' alice ' is stored as alice, while the password keeps its inner
    // space.
    w.findChild<QLineEdit*>("txtUsercode")->setText(" alice ");
    QTest::keyClicks(w.findChild<QLineEdit*>("txtPassword"), "s3cret pass");
    QTest::mouseClick(w.findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
    QVERIFY(!w.isVisible());
    QCOMPARE(f.session.SageUserCode, QStringLiteral("alice"));
    QCOMPARE(f.session.SagePassword, QStringLiteral("s3cret pass"));
    QVERIFY(!f.session.LoginCancelled);
    QCOMPARE(f.settings->Read("UserCode", "Manager"), QStringLiteral("alice"));
    // This Read of Password goes through the secret store, not the settings file.
    QCOMPARE(f.settings->Read("Password", ""), QStringLiteral("s3cret pass"));
}

void TestFrmLogin::okKeepsPasswordOutOfTheSettingsFile() {
    WindowFixture f;
    FrmLogin w(f.session, *f.settings);
    w.Reload();
    w.findChild<QLineEdit*>("txtUsercode")->setText("BOB");
    w.findChild<QLineEdit*>("txtPassword")->setText("Very-Secret-42");
    w.cmdOK_Click();
    // Neither the password nor a Password key appears in the raw file bytes.
    const QByteArray file = f.SettingsFileBytes();
    QVERIFY(file.contains("BOB"));
    QVERIFY(!file.contains("Very-Secret-42"));
    QVERIFY(!file.contains("Password"));
    // The credential store holds it, and a new store on the same file reads it back.
    SettingsStore again(f.SettingsFile(), f.secrets);
    QCOMPARE(again.Read("Password"), QStringLiteral("Very-Secret-42"));
}

void TestFrmLogin::cancelSetsLoginCancelled() {
    WindowFixture f;
    f.session.SageUserCode = "MANAGER";
    f.session.SagePassword = "old";
    FrmLogin w(f.session, *f.settings);
    w.Reload();
    w.show();
    w.findChild<QLineEdit*>("txtUsercode")->setText("EVE");
    w.findChild<QLineEdit*>("txtPassword")->setText("new");
    QTest::mouseClick(w.findChild<QPushButton*>("cmdCancel"), Qt::LeftButton);
    QVERIFY(!w.isVisible());
    // Cancel leaves the old user and password in the session and writes no settings.
    QVERIFY(f.session.LoginCancelled);
    QCOMPARE(f.session.SageUserCode, QStringLiteral("MANAGER"));
    QCOMPARE(f.session.SagePassword, QStringLiteral("old"));
    QCOMPARE(f.settings->Read("UserCode", "none"), QStringLiteral("none"));
    QCOMPARE(f.settings->Read("Password"), QString());

    // OK after a cancel clears the flag again.
    w.Reload();
    w.cmdOK_Click();
    QVERIFY(!f.session.LoginCancelled);
}

void TestFrmLogin::closingIsCancel() {
    WindowFixture f;
    FrmLogin w(f.session, *f.settings);
    w.Reload();
    w.show();
    // Escape and close() both count as a cancel.
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(!w.isVisible());
    QVERIFY(f.session.LoginCancelled);
    // The flag is reset so that the close() path is checked on its own.
    f.session.LoginCancelled = false;
    w.show();
    w.close();
    QVERIFY(f.session.LoginCancelled);
}

void TestFrmLogin::passwordWithoutCredentialStore() {
    WindowFixture f;
    // With NullSecretStore the password can be kept only in the session; OK must not report this
    // as an error, and the user code still reaches the file.
    NullSecretStore none;
    SettingsStore settings(f.SettingsFile(), none);
    FrmLogin w(f.session, settings);
    MessageRecorder messages;
    w.setMessageHook(messages.hook());
    w.Reload();
    w.findChild<QLineEdit*>("txtUsercode")->setText("CAROL");
    w.findChild<QLineEdit*>("txtPassword")->setText("pw-for-now");
    w.cmdOK_Click();
    // The session has it; nothing else does, and that is not an error to report.
    QCOMPARE(f.session.SagePassword, QStringLiteral("pw-for-now"));
    QVERIFY(messages.shown.isEmpty());
    QVERIFY(!f.SettingsFileBytes().contains("pw-for-now"));
    QCOMPARE(settings.Read("UserCode"), QStringLiteral("CAROL"));
}

void TestFrmLogin::passwordNotLeftInTheWindow() {
    WindowFixture f;
    f.session.SagePassword = "held";
    FrmLogin w(f.session, *f.settings);
    w.Reload();
    auto* password = w.findChild<QLineEdit*>("txtPassword");
    QCOMPARE(password->text(), QStringLiteral("held"));
    // The field holds the session password, but echo mode masks it on screen.
    QVERIFY(password->displayText() != QStringLiteral("held"));
    w.cmdOK_Click();
    // OK clears the password field; Reload then refills it, and Cancel clears it as well.
    QVERIFY(password->text().isEmpty());
    w.Reload();
    w.cmdCancel_Click();
    QVERIFY(password->text().isEmpty());
}

QTEST_MAIN(TestFrmLogin)
#include "test_frmlogin.moc"
