// A password typed at login appears nowhere it could leak from: not in the settings file,
// not in the company database (hashes only), not in any log line or output, not in the
// command line of a process started with it.
#include "kitcompany.h"
#include "workerprocess.h"

#include "core/session.h"
#include "settings/secretstore.h"
#include "settings/settingsstore.h"
#include "stockdata/companybuilder.h"
#include "stockdata/companystore.h"
#include "ui/windows/frmlogin.h"
#include "ui/windows/realwindows.h"

#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace replikat;
using namespace replikat::test;

namespace {

// Collects every message, one per line, while captureLog is the installed handler; it is searched
// for the password at the end.
QByteArray g_log;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& text) {
    g_log += text.toUtf8() + '\n';
}

// Every file under `dir`, database, journal and lock files alike.
QString fileHolding(const QString& dir, const QByteArray& secret) {
    // The Hidden and System flags take in every file, dot files included; the first file holding
    // the secret is returned, files that cannot be opened are passed over, and an empty string
    // means none holds it.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(secret))
            return f.fileName();
    }
    return QString();
}

} // namespace

class TestSecrets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void passwordLeaksNowhere();
};

void TestSecrets::passwordLeaksNowhere() {
    // A distinctive password, so any match in a file, log or output can only come from this test.
    const QString password = QStringLiteral("Zq7-unique-Secret-4711");
    const QByteArray secret = password.toUtf8();
    QTemporaryDir dir;
    const QString company = dir.filePath("company");
    QString error;
    QVERIFY2(MakeKitCompany(company, &error), qPrintable(error));
    QVERIFY(AddUser(company, "AUDIT", password, &error));

    // Installed before the login, so everything logged from the login through the worker's end is
    // captured; the previous handler is kept to restore.
    QtMessageHandler previous = qInstallMessageHandler(captureLog);

    // Log in through the login window, as a user does.
    MemorySecretStore credentials;
    const QString settingsFile = dir.filePath("settings.ini");
    {
        SettingsStore settings(settingsFile, credentials);
        Session session;
        session.SageDataPath = company;
        RealWindows windows(session, settings, dir.path());
        FrmLogin* login = windows.Login();
        auto* user = login->findChild<QLineEdit*>("txtUsercode");
        auto* pass = login->findChild<QLineEdit*>("txtPassword");
        QVERIFY(user && pass);
        QCOMPARE(pass->echoMode(), QLineEdit::Password);
        user->setText("AUDIT");
        pass->setText(password);
        // Calls the OK handler directly, as a click on the button would.
        login->cmdOK_Click();
        QCOMPARE(session.SagePassword, password);
        QVERIFY(!session.LoginCancelled);

        auto store = CreateCompanyStore();
        // A wrong password must be refused, and its error must not echo the typed text.
        QVERIFY(!store->Connect(company, session.SageUserCode, password + "x"));
        QVERIFY(!store->LastError().toUtf8().contains(secret));
        QVERIFY2(store->Connect(company, session.SageUserCode, session.SagePassword),
                 qPrintable(store->LastError()));
        QVERIFY(store->Disconnect());
    }

    // A process that works with the password gets it on standard input only.
    QProcess worker;
    // Merged channels put standard error into the output that is searched for the password.
    worker.setProcessChannelMode(QProcess::MergedChannels);
    StartWorker(worker, company, "AUDIT", password, "KIT", "KIT-900", "Audit copy");
    QVERIFY(WaitReady(worker));
    // On Linux /proc shows the arguments the worker was started with; where the file cannot be
    // opened the check is skipped.
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(worker.processId()));
    if (cmdline.open(QIODevice::ReadOnly))
        QVERIFY(!cmdline.readAll().contains(secret));
    QVERIFY(worker.waitForFinished(60000));
    const QByteArray output = worker.readAll();
    QVERIFY2(output.contains("SAVED"), output.constData());
    QVERIFY(!output.contains(secret));

    qInstallMessageHandler(previous);
    QVERIFY2(!g_log.contains(secret), "the password reached the log");

    QFile settingsText(settingsFile);
    QVERIFY(settingsText.open(QIODevice::ReadOnly));
    QVERIFY2(!settingsText.readAll().contains(secret), "the password is in the settings file");
    const QString leaked = fileHolding(company, secret);
    QVERIFY2(leaked.isEmpty(), qPrintable("the password is in " + leaked));
    // The secret store may hold nothing or exactly the typed password under that key, nothing
    // else.
    QCOMPARE(credentials.readSecret("Replikat/Settings/Password").isEmpty() ||
                 credentials.readSecret("Replikat/Settings/Password") == password,
             true);
}

QTEST_MAIN(TestSecrets)
#include "test_secrets.moc"
