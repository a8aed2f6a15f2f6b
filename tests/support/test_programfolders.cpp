#include "support/programfolders.h"
#include "support/programsupport.h"

#include "stockdata/companybuilder.h"
#include "stockdata/companystore.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <thread>
#include <vector>

using namespace replikat;

namespace {

void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

} // namespace

class TestProgramFolders : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void dataFolder_data();
    void dataFolder();
    void firstUseCopies();
    void laterUseKeepsTheCopy();
    void staleHalfCopyIsReplaced();
    void failuresLeaveNoCompany_data();
    void failuresLeaveNoCompany();
    void userCompaniesInDataFolder();
    void brokenCopyIsRefusedWithAWayOut_data();
    void brokenCopyIsRefusedWithAWayOut();
    void startsAtOnceShareOneCopy();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString bundled_;
};

void TestProgramFolders::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    bundled_ = dir_->filePath(QStringLiteral("usr/share/replikat/companies/demo"));
    QString error;
    QVERIFY2(
        CreateCompany(bundled_, QStringLiteral("Demo Ltd"), 2, 2, QStringLiteral("12"), &error),
        qPrintable(error));
    QVERIFY2(AddUser(bundled_, QStringLiteral("MANAGER"), QString(), &error), qPrintable(error));
    // As installed: nobody but root may change it.
    QFile::setPermissions(QDir(bundled_).filePath(QLatin1String(kCompanyDatabaseFile)),
                          QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

void TestProgramFolders::dataFolder_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("installed");
    QTest::newRow("build tree") << QStringList{"build/bin/Help.rtf"} << "build/bin" << false;
    QTest::newRow("installed") << QStringList{"usr/share/replikat/Help.rtf"} << "usr/share/replikat"
                               << true;
    QTest::newRow("beside the program wins")
        << QStringList{"usr/bin/Help.rtf", "usr/share/replikat/Help.rtf"} << "usr/bin" << false;
    QTest::newRow("documents nowhere") << QStringList{} << "usr/bin" << false;
}

void TestProgramFolders::dataFolder() {
    QFETCH(QStringList, files);
    QFETCH(QString, expected);
    QFETCH(bool, installed);
    const QTemporaryDir root;
    for (const QString& file : files)
        touch(root.filePath(file));
    const QString program = files.value(0).startsWith(QLatin1String("build"))
                                ? root.filePath(QStringLiteral("build/bin"))
                                : root.filePath(QStringLiteral("usr/bin"));
    QDir().mkpath(program);
    const QString folder = ProgramDataFolder(program);
    QCOMPARE(folder, QDir::cleanPath(root.filePath(expected)));
    QCOMPARE(IsInstalledDataFolder(program, folder), installed);
}

void TestProgramFolders::firstUseCopies() {
    const QString user = dir_->filePath(QStringLiteral("home/.local/share/Replikat/companies"));
    const CompanyCopy copy = CopyBundledCompany(bundled_, user);
    QVERIFY2(copy.ok, qPrintable(copy.message));
    QVERIFY(copy.made);
    QCOMPARE(copy.folder, QDir::cleanPath(user + QStringLiteral("/demo")));
    QCOMPARE(CompanyNameForPath(copy.folder), QStringLiteral("Demo Ltd"));
    const QFileInfo database(QDir(copy.folder).filePath(QLatin1String(kCompanyDatabaseFile)));
    // Owner-only, as every company file holding password hashes.
    QVERIFY(database.permissions().testFlag(QFileDevice::WriteOwner));
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(database.permissions() & others, QFileDevice::Permissions());
    QVERIFY(!QFileInfo::exists(database.filePath() + QStringLiteral(".partial")));

    // The copy is a working company: a session opens and a new record is kept.
    auto store = CreateCompanyStore();
    QVERIFY2(store->Connect(copy.folder, QStringLiteral("MANAGER"), QString()),
             qPrintable(store->LastError()));
    QVERIFY2(store->AddStock(QStringLiteral("NEW-001"), QStringLiteral("Copy")),
             qPrintable(store->LastError()));
    QVERIFY(store->FindStock(QStringLiteral("NEW-001")));
    QVERIFY(store->Disconnect());
}

void TestProgramFolders::laterUseKeepsTheCopy() {
    const QString user = dir_->filePath(QStringLiteral("user"));
    QVERIFY(CopyBundledCompany(bundled_, user).ok);
    // The user's copy has changed since; taking the demo again must not undo that.
    const QString changed = dir_->filePath(QStringLiteral("changed"));
    QString error;
    QVERIFY(
        CreateCompany(changed, QStringLiteral("Changed Ltd"), 2, 2, QStringLiteral("12"), &error));
    const QString copied = user + QStringLiteral("/demo/") + QLatin1String(kCompanyDatabaseFile);
    QVERIFY(QFile::remove(copied));
    QVERIFY(QFile::copy(QDir(changed).filePath(QLatin1String(kCompanyDatabaseFile)), copied));

    const CompanyCopy again = CopyBundledCompany(bundled_, user);
    QVERIFY(again.ok);
    QVERIFY(!again.made);
    QCOMPARE(CompanyNameForPath(again.folder), QStringLiteral("Changed Ltd"));
}

void TestProgramFolders::staleHalfCopyIsReplaced() {
    const QString user = dir_->filePath(QStringLiteral("user"));
    const QString partial = user + QStringLiteral("/demo/") + QLatin1String(kCompanyDatabaseFile) +
                            QStringLiteral(".partial");
    touch(partial);
    const CompanyCopy copy = CopyBundledCompany(bundled_, user);
    QVERIFY2(copy.ok, qPrintable(copy.message));
    QVERIFY(!QFileInfo::exists(partial));
    QCOMPARE(CompanyNameForPath(copy.folder), QStringLiteral("Demo Ltd"));
}

void TestProgramFolders::failuresLeaveNoCompany_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("no bundled company") << "missing";
    QTest::newRow("user folder cannot be made") << "blocked";
}

void TestProgramFolders::failuresLeaveNoCompany() {
    QFETCH(QString, kind);
    QString source = bundled_;
    QString user = dir_->filePath(QStringLiteral("user"));
    if (kind == QLatin1String("missing"))
        source = dir_->filePath(QStringLiteral("nothing/demo"));
    else
        touch(user); // a file where the folder should be

    const CompanyCopy copy = CopyBundledCompany(source, user);
    QVERIFY(!copy.ok);
    QVERIFY(!copy.made);
    QVERIFY(!copy.message.isEmpty());
    QVERIFY(!IsCompanyFolder(QDir(user).filePath(QStringLiteral("demo"))));
}

void TestProgramFolders::userCompaniesInDataFolder() {
    QStandardPaths::setTestModeEnabled(true);
    const QString folder = UserCompaniesFolder();
    QVERIFY(folder.endsWith(QLatin1String("/companies")));
    QVERIFY(folder.startsWith(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
}

// A user copy that cannot be a company is never taken, never written over, and the message
// says what to do.
void TestProgramFolders::brokenCopyIsRefusedWithAWayOut_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("empty copy") << "empty"
                                << "empty or not a company file";
    QTest::newRow("copy cut short") << "truncated"
                                    << "cut short";
    QTest::newRow("some other file") << "text"
                                     << "empty or not a company file";
    QTest::newRow("link to nothing") << "dangling"
                                     << "link to a file that does not exist";
}

void TestProgramFolders::brokenCopyIsRefusedWithAWayOut() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString user = dir_->filePath(QStringLiteral("user"));
    QVERIFY(CopyBundledCompany(bundled_, user).ok);
    const QString copied = user + QStringLiteral("/demo/") + QLatin1String(kCompanyDatabaseFile);
    const QString elsewhere = dir_->filePath(QStringLiteral("elsewhere.sqlite"));
    QByteArray bytes;
    {
        QFile f(copied);
        QVERIFY(f.open(QIODevice::ReadOnly));
        bytes = f.readAll();
    }
    QVERIFY(QFile::remove(copied));
    if (kind == QLatin1String("dangling")) {
        QVERIFY(QFile::link(elsewhere, copied));
    } else {
        QFile f(copied);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (kind == QLatin1String("truncated"))
            f.write(bytes.left(bytes.size() / 2));
        else if (kind == QLatin1String("text"))
            f.write(QByteArray(4096, 'x'));
    }
    const CompanyCopy copy = CopyBundledCompany(bundled_, user);
    QVERIFY(!copy.ok);
    QVERIFY(!copy.made);
    QVERIFY2(copy.message.contains(reason), qPrintable(copy.message));
    QVERIFY2(copy.message.contains(QStringLiteral("move or delete the folder")),
             qPrintable(copy.message));
    // Nothing was written, through the link or over the broken file.
    QVERIFY(!QFileInfo::exists(elsewhere));
    QCOMPARE(QFileInfo(copied).size(), kind == QLatin1String("truncated")
                                           ? bytes.size() / 2
                                           : (kind == QLatin1String("text") ? 4096 : 0));
    // Doing what the message says gives a working copy again.
    QVERIFY(QDir(user + QStringLiteral("/demo")).removeRecursively());
    const CompanyCopy fresh = CopyBundledCompany(bundled_, user);
    QVERIFY2(fresh.ok && fresh.made, qPrintable(fresh.message));
    QCOMPARE(CompanyNameForPath(fresh.folder), QStringLiteral("Demo Ltd"));
}

// Two programs started together with the same data folder: both get the one copy, made once,
// and no temporary file is left.
void TestProgramFolders::startsAtOnceShareOneCopy() {
    const QString user = dir_->filePath(QStringLiteral("user"));
    std::vector<CompanyCopy> copies(8);
    std::vector<std::thread> starts;
    for (CompanyCopy& copy : copies)
        starts.emplace_back([&copy, this, user] { copy = CopyBundledCompany(bundled_, user); });
    for (std::thread& t : starts)
        t.join();
    int made = 0;
    for (const CompanyCopy& copy : copies) {
        QVERIFY2(copy.ok, qPrintable(copy.message));
        made += copy.made ? 1 : 0;
    }
    QCOMPARE(made, 1);
    // No temporary file is left (SQLite's own -wal and -shm may be there once it was opened).
    QCOMPARE(QDir(user + QStringLiteral("/demo"))
                 .entryList({QStringLiteral("*.partial")}, QDir::Files | QDir::Hidden),
             QStringList());
    QCOMPARE(CompanyNameForPath(copies.front().folder), QStringLiteral("Demo Ltd"));
}

QTEST_GUILESS_MAIN(TestProgramFolders)
#include "test_programfolders.moc"
