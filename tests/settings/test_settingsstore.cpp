/*
 * Checks SettingsStore on a settings.ini in a temporary folder, with secrets going to a
 * MemorySecretStore or a NullSecretStore. Values written by one store are read back by a new one
 * on the same file, names that are empty or blank and values that are not strings give set
 * LastError messages, and a read-only folder or a damaged file fails without crashing. Passwords,
 * including per-server passwords, go only to the secret store: neither the value nor its key is
 * ever written to the file, and an old clear-text entry is dropped. init gives every test its own
 * folder.
 */
#include "settings/secretstore.h"
#include "settings/settingsstore.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace replikat;

class TestSettingsStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init before every test function and every data row; replacing dir_ deletes the
    // previous folder with its file.
    void init();
    void defaults();
    void roundTrip();
    void generalForm();
    void emptyNames_data();
    void emptyNames();
    void notAString();
    void unwritableFile();
    void corruptFileNeverCrashes();
    void passwordNeverInTheFile_data();
    void passwordNeverInTheFile();
    void passwordWithoutCredentialStore();
    void oldClearTextPasswordRemoved();
    void optionsRoundTrip();
    void optionsDefaults();

private:
    // Valid only after init has made dir_.
    QString fileName() const { return dir_->filePath("settings.ini"); }
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestSettingsStore::init() {
    dir_ = std::make_unique<QTemporaryDir>();
}

void TestSettingsStore::defaults() {
    MemorySecretStore secrets;
    // Nothing has been written yet, so each read returns its default and LastError stays empty.
    SettingsStore s(fileName(), secrets);
    QCOMPARE(s.Read("UserCode", "Manager"), QStringLiteral("Manager"));
    QCOMPARE(s.Read("Password", ""), QString());
    QCOMPARE(s.ReadGlobal("NoInternet", "0"), QStringLiteral("0"));
    QVERIFY(s.LastError().isEmpty());
}

void TestSettingsStore::roundTrip() {
    MemorySecretStore secrets;
    {
        SettingsStore s(fileName(), secrets);
        QVERIFY(s.Write("UserCode", "ALICE"));
        QVERIFY(s.Write("DataPath", "/srv/company one"));
        QVERIFY(s.WriteGlobal("NoInternet", "1"));
    }
    // A new store on the same file, after the first was destroyed at the end of its block, shows
    // the values reached the file.
    SettingsStore s(fileName(), secrets);
    QCOMPARE(s.Read("UserCode", "Manager"), QStringLiteral("ALICE"));
    QCOMPARE(s.Read("DataPath"), QStringLiteral("/srv/company one"));
    QCOMPARE(s.ReadGlobal("NoInternet"), QStringLiteral("1"));
    // Global options live apart from the program's own values.
    QCOMPARE(s.Read("NoInternet", "none"), QStringLiteral("none"));
}

void TestSettingsStore::generalForm() {
    MemorySecretStore secrets;
    SettingsStore s(fileName(), secrets);
    QVERIFY(s.WriteValue("OtherApp", "Sec", "K", "v"));
    QCOMPARE(s.ReadValue("OtherApp", "Sec", "K", "d").value, QStringLiteral("v"));
    // The missing section "Sec2" returns the default "d" rather than an error.
    QCOMPARE(s.ReadValue("OtherApp", "Sec2", "K", "d").value, QStringLiteral("d"));
}

void TestSettingsStore::emptyNames_data() {
    QTest::addColumn<QString>("app");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("message");
    QTest::newRow("app") << ""
                         << "S"
                         << "K"
                         << "AppName may not be empty";
    QTest::newRow("section") << "A"
                             << ""
                             << "K"
                             << "Section may not be empty";
    QTest::newRow("key") << "A"
                         << "S"
                         << ""
                         << "Key may not be empty";
    // Two spaces are refused like an empty key, so blank names count as empty.
    QTest::newRow("blank key") << "A"
                               << "S"
                               << "  "
                               << "Key may not be empty";
}

void TestSettingsStore::emptyNames() {
    QFETCH(QString, app);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, message);
    MemorySecretStore secrets;
    SettingsStore s(fileName(), secrets);
    // A refused name fails the write and sets LastError; the read returns the default with the
    // same message in its error field.
    QVERIFY(!s.WriteValue(app, section, key, "x"));
    QCOMPARE(s.LastError(), message);
    const auto r = s.ReadValue(app, section, key, "dflt");
    QCOMPARE(r.error, message);
    QCOMPARE(r.value, QStringLiteral("dflt"));
}

void TestSettingsStore::notAString() {
    {
        QFile f(fileName());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // QSettings reads an unquoted value with commas as a string list, which the store refuses
        // and answers with the default.
        f.write("[Replikat]\nSettings\\UserCode=a, b, c\n");
    }
    MemorySecretStore secrets;
    SettingsStore s(fileName(), secrets);
    QCOMPARE(s.Read("UserCode", "Manager"), QStringLiteral("Manager"));
    QCOMPARE(s.LastError(), QStringLiteral("Registry data not a string"));
}

void TestSettingsStore::unwritableFile() {
    // As root, file permissions do not stop writing, so the test is run again as another user and
    // passes only if that run passed.
    if (test::RunningAsRoot()) {
        const test::OtherUserRun run = test::RunTestAsOtherUser();
        QVERIFY2(run.passed, run.output.constData());
        return;
    }
    const QString sub = dir_->filePath("ro");
    QVERIFY(QDir().mkpath(sub));
    // Read and execute only: the settings file cannot be created in the folder.
    QFile::setPermissions(sub, QFile::ReadOwner | QFile::ExeOwner);
    QVERIFY2(!QFileInfo(sub).isWritable(), "this user's rights ignore file permissions");
    MemorySecretStore secrets;
    SettingsStore s(sub + "/settings.ini", secrets);
    QVERIFY(!s.Write("UserCode", "BOB"));
    QCOMPARE(s.LastError(), QStringLiteral("Could not set key value"));
    // Write permission is given back so QTemporaryDir can delete the folder.
    QFile::setPermissions(sub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestSettingsStore::corruptFileNeverCrashes() {
    {
        QFile f(fileName());
        QVERIFY(f.open(QIODevice::WriteOnly));
        static const char junk[] = "\x00\xff[[[=\n\x01garbage=\"unterminated\n";
        // sizeof junk - 1 writes every byte, null bytes included, but not the terminator; writing
        // a plain char pointer would stop at the first null byte.
        f.write(junk, sizeof junk - 1);
    }
    MemorySecretStore secrets;
    SettingsStore s(fileName(), secrets);
    const QString user = s.Read("UserCode", "Manager");
    // Even on a damaged file, Read returns a real string, never a null QString.
    QVERIFY(!user.isNull());
    s.Write("UserCode", "X"); // may fail with a message, never crash
}

void TestSettingsStore::passwordNeverInTheFile_data() {
    QTest::addColumn<QString>("key");
    QTest::newRow("user password") << "Password";
    // The server key is derived from a connection URI; the file must show neither the password nor
    // any part of that key.
    QTest::newRow("server password") << ServerPasswordKey("postgresql://clerk@db/acme");
}

void TestSettingsStore::passwordNeverInTheFile() {
    QFETCH(QString, key);
    MemorySecretStore secrets;
    const QString password = QStringLiteral("S3cr3t-Pa55word");
    {
        SettingsStore s(fileName(), secrets);
        QVERIFY(s.Write(key, password));
        QVERIFY(s.Write("UserCode", "ALICE"));
        QCOMPARE(s.Read(key, ""), password);
    }
    QFile f(fileName());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray content = f.readAll();
    QVERIFY(content.contains("ALICE"));
    QVERIFY(!content.contains(password.toUtf8()));
    QVERIFY(!content.contains("Password"));
    QVERIFY(!content.contains("postgresql"));
}

void TestSettingsStore::passwordWithoutCredentialStore() {
    NullSecretStore none;
    SettingsStore s(fileName(), none);
    // Without a credential store the password is refused outright rather than kept in the file.
    QVERIFY(!s.Write("Password", "pw"));
    QCOMPARE(s.Read("Password", ""), QString());
    QFile f(fileName());
    if (f.open(QIODevice::ReadOnly))
        QVERIFY(!f.readAll().contains("pw"));
}

void TestSettingsStore::oldClearTextPasswordRemoved() {
    {
        QFile f(fileName());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Replikat]\nSettings\\Password=oldclear\nSettings\\UserCode=ALICE\n");
    }
    MemorySecretStore secrets;
    SettingsStore s(fileName(), secrets);
    // A clear-text value is never read back as the password.
    QCOMPARE(s.Read("Password", ""), QString());
    // Writing a new password must remove the old clear-text line from the file.
    QVERIFY(s.Write("Password", "new"));
    QFile f(fileName());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(!f.readAll().contains("oldclear"));
}

void TestSettingsStore::optionsRoundTrip() {
    MemorySecretStore secrets;
    DuplicationOptions o;
    o.templatePrefix = "ABC, XYZ";
    o.componentPrefix = "C";
    o.suffixDelimiter = "/";
    o.suffixLength = "4";
    o.priceMultiplier = "1.5";
    {
        SettingsStore s(fileName(), secrets);
        QVERIFY(s.SaveOptions(o));
    }
    SettingsStore s(fileName(), secrets);
    // A new store reads every option back as it was saved; the comparison uses DuplicationOptions'
    // equality.
    QCOMPARE(s.LoadOptions(), o);
}

void TestSettingsStore::optionsDefaults() {
    MemorySecretStore secrets;
    SettingsStore s(fileName(), secrets);
    // With no file at all, LoadOptions gives exactly the defaults.
    QCOMPARE(s.LoadOptions(), DuplicationOptions::defaults());
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "test_settingsstore.moc"
