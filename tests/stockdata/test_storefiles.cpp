// Attacks on the company's files: logs left beside it, damage deep in the file, other users'
// eyes, a company that cannot be written. Each row is one attack and the sound result.
#include "fixturecompany.h"

#include "core/templatecodes.h"
#include "samplecompanies/samplecompanies.h"
#include "stockdata/companybuilder.h"
#include "stockdata/companystore.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace replikat;
using namespace replikat::test;

namespace {

// Password of MANAGER in the fixture copies that fresh() makes; the piped "secret\n" inputs below
// answer with the same value, while generated companies log on with an empty password.
const QString kPassword = QStringLiteral("secret");

// Path of the company's database inside a company folder; the refusal messages checked in strayLog
// call this file company.sqlite.
QString dbFile(const QString& dir) {
    return QDir(dir).filePath(QString::fromLatin1(kCompanyDatabaseFile));
}

// SQLite keeps its write-ahead log beside the database under the same name with "-wal" appended,
// and its shared-memory index with "-shm".
QString walFile(const QString& dir) {
    return dbFile(dir) + QStringLiteral("-wal");
}

// SHA-256 of the whole file, used to prove a file was not written; an unreadable file gives an
// empty array, so two unreadable files would compare equal.
QByteArray digest(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Truncates first, so the replaced file holds exactly `bytes`; fails on an open error or a short
// write.
bool writeFile(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Gives an empty array when the file cannot be opened, so a missing -wal file reads the same as an
// empty one.
QByteArray readFile(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs `sql` on the company through a plain connection that never checkpoints, and gives the
// company file and its log as they are while that connection is still open: what a crash or
// a copy of a company in use leaves behind.
bool snapshotWithLog(const QString& dir, const char* sql, QByteArray* file, QByteArray* log) {
    sqlite3* db = nullptr;
    const QByteArray path = QFile::encodeName(dbFile(dir));
    // With automatic checkpoints off, the statement's pages stay in the -wal file and are not
    // copied back into the database; the && chain stops at the first step that fails.
    bool ok =
        sqlite3_open(path.constData(), &db) == SQLITE_OK &&
        sqlite3_exec(db, "PRAGMA wal_autocheckpoint=0", nullptr, nullptr, nullptr) == SQLITE_OK &&
        sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    *file = readFile(dbFile(dir));
    *log = readFile(walFile(dir));
    // Closed only after both copies are taken: as the last connection, closing folds the log into
    // the file and removes it.
    sqlite3_close(db);
    // An empty log would leave nothing to replay and make the attack pointless, so it counts as a
    // failure.
    return ok && !log->isEmpty();
}

// Permission bits plus setuid, setgid and sticky (07777), or -1 when stat fails; -1 has every
// group and other bit set, so a vanished file fails the privacy checks below.
int modeOf(const QString& file) {
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return -1;
    return static_cast<int>(st.st_mode & 07777);
}

// Helper programs are looked for in the folder that holds this test executable.
QString program(const char* name) {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(name));
}

} // namespace

// Tests of the store against damaged, stray, shared and read-only company files; each case builds
// its own company under dir_ so that a damaged or read-only copy never reaches another case.
class TestStoreFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // attacks_data names each row after its attack and the result it expects; attacks dispatches
    // on the tag to one private method.
    void attacks_data();
    void attacks();
    void readOnlyCompany_data();
    void readOnlyCompany();
    void readOnlyOlderCompanyRecosts();

private:
    // Each call copies the fixture into a new numbered subfolder; the foreign log case also
    // increments made_, so every folder name stays unique.
    QString fresh() { return CopyFixtureCompany(dir_.filePath(QString::number(++made_))); }
    void strayLog(const QString& kind);
    void deepDamage();
    void damagedLookup();
    void privateFiles();
    void narrowerModeKept();

    QTemporaryDir dir_;
    int made_ = 0;
};

void TestStoreFiles::attacks_data() {
    QTest::addColumn<QString>("attack");
    QTest::newRow("log left by a crash: applied after the check") << "crash log";
    QTest::newRow("log of another company laid beside it: refused, file untouched")
        << "foreign log";
    QTest::newRow("backup restored over a crashed company's log: refused, file untouched")
        << "restored backup";
    QTest::newRow("log of a session still open: no check, both sessions work") << "live log";
    QTest::newRow("pages damaged deep in the file: error at the read, check names it")
        << "deep damage";
    QTest::newRow("a damaged page under a look-up: damaged, not \"not found\"")
        << "damaged look-up";
    QTest::newRow("another local user reads the hashes: files owner-only") << "private files";
    QTest::newRow("opening a company shared with a group does not widen it") << "narrower mode";
}

void TestStoreFiles::attacks() {
    QFETCH(QString, attack);
    // "crash log", "foreign log" and "live log" all end in "log"; "restored backup" needs its own
    // test. An unknown tag runs nothing.
    if (attack.endsWith(QLatin1String("log")) || attack == QLatin1String("restored backup"))
        strayLog(attack);
    else if (attack == QLatin1String("deep damage"))
        deepDamage();
    else if (attack == QLatin1String("damaged look-up"))
        damagedLookup();
    else if (attack == QLatin1String("private files"))
        privateFiles();
    else if (attack == QLatin1String("narrower mode"))
        narrowerModeKept();
}

void TestStoreFiles::strayLog(const QString& kind) {
    const QString path = fresh();
    QByteArray file;
    QByteArray log;
    // The inserted record exists only in the log; the file copy predates it.
    if (kind == QLatin1String("crash log")) {
        QVERIFY(
            snapshotWithLog(path, "INSERT INTO stock(stock_code) VALUES ('CRASH-1')", &file, &log));
    } else if (kind == QLatin1String("foreign log")) {
        // Another company made the same way, in use: its log fits the page size.
        QString error;
        // The other company is built with CreateCompany rather than copied, and made_ keeps its
        // folder name apart from the fresh() folders.
        const QString other = dir_.filePath(QStringLiteral("other%1").arg(++made_));
        QVERIFY2(
            CreateCompany(other, QStringLiteral("Other Ltd"), 2, 2, QStringLiteral("12"), &error),
            qPrintable(error));
        QByteArray otherFile;
        // Only the other company's log is kept; this company's own file is read untouched, so the
        // pair must be recognised as not belonging together.
        QVERIFY(snapshotWithLog(other, "INSERT INTO meta VALUES ('note', 'x')", &otherFile, &log));
        file = readFile(dbFile(path));
    } else if (kind == QLatin1String("restored backup")) {
        // The backup is taken before the import, so it lacks every page the import adds.
        const QByteArray backup = readFile(dbFile(path));
        QString error;
        // 400 rows, each with a 300-byte memo, add about 120 KB of stock, so the file gains many
        // pages before the log is written.
        QByteArray csv = "STOCK_CODE,DESCRIPTION,MEMO\r\n";
        for (int i = 0; i < 400; ++i)
            csv +=
                "FIRST" + QByteArray::number(i) + ",First batch," + QByteArray(300, 'm') + "\r\n";
        QVERIFY2(ImportCsvData(path, csv, &error), qPrintable(error)); // folded into the file
        QByteArray later;
        // Doubling every stock row puts writes into the log that refer to the grown file, not to
        // the backup.
        QVERIFY(snapshotWithLog(path,
                                "INSERT INTO stock(stock_code, memo) SELECT 'SECOND' || "
                                "stock_code, memo FROM stock",
                                &later, &log));
        // The older file is laid under a log written for the newer one; connecting must report it
        // as damaged.
        file = backup;
    } else if (kind == QLatin1String("live log")) {
        // The first session stays open, so its log is live rather than stray; the second session
        // must connect without treating it as one, and each must see the other's record.
        auto first = CreateCompanyStore();
        QVERIFY(first->Connect(path, QStringLiteral("CLERK"), QStringLiteral("other")));
        QVERIFY(first->AddStock(QStringLiteral("LIVE-1"), QStringLiteral("In the log")));
        QVERIFY(QFileInfo(walFile(path)).size() > 0);
        auto second = CreateCompanyStore();
        QVERIFY2(second->Connect(path, QStringLiteral("MANAGER"), kPassword),
                 qPrintable(second->LastError()));
        QVERIFY(second->FindStock(QStringLiteral("LIVE-1")));
        QVERIFY(second->AddStock(QStringLiteral("LIVE-2"), QString()));
        QVERIFY(first->FindStock(QStringLiteral("LIVE-2")));
        // Nothing is replaced for a live log, so the file swap below is skipped.
        return;
    }
    // The database must exist to be removed; the log and shared-memory files may be absent, so
    // their removal is not checked. Removing -shm keeps no index from the snapshotting connection.
    QVERIFY(QFile::remove(dbFile(path)));
    QFile::remove(walFile(path));
    QFile::remove(dbFile(path) + QStringLiteral("-shm"));
    QVERIFY(writeFile(dbFile(path), file));
    QVERIFY(writeFile(walFile(path), log));

    auto store = CreateCompanyStore();
    if (kind == QLatin1String("crash log")) {
        QVERIFY2(store->Connect(path, QStringLiteral("MANAGER"), kPassword),
                 qPrintable(store->LastError()));
        // The crashed insert is found, so the log was replayed; a size of 0 holds whether the log
        // was truncated or removed.
        QVERIFY(store->FindStock(QStringLiteral("CRASH-1")));
        QCOMPARE(QFileInfo(walFile(path)).size(), 0); // checked, then folded in
        return;
    }

    // Taken before any attempt, so the final comparison shows that no refused way in wrote the log
    // into the file.
    const QByteArray before = digest(dbFile(path));
    QVERIFY(!store->Connect(path, QStringLiteral("MANAGER"), kPassword));
    const QString message = store->LastError();
    // A foreign log is named as belonging to another company, a restored backup as damage; both
    // messages must give the same two remedies.
    QVERIFY2(message.contains(kind == QLatin1String("foreign log")
                                  ? QStringLiteral("belongs to another company")
                                  : QStringLiteral("damaged")),
             qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("move company.sqlite-wal out of the folder")),
             qPrintable(message));
    QVERIFY(message.contains(QStringLiteral("restore company.sqlite and company.sqlite-wal")));
    // Every other way in is refused as well, and none of them writes the log into the file.
    QVERIFY(!ReadCompanyInfo(path).ok);
    QString error;
    QVERIFY(!AddUser(path, QStringLiteral("EVE"), QStringLiteral("x"), &error));
    QVERIFY(!ImportCsvData(path, "STOCK_CODE\r\nX\r\n", &error));
    QStringList problems;
    QVERIFY(!CheckCompany(path, &problems, &error));
    QCOMPARE(digest(dbFile(path)), before);

    // What the message says to do works: without the log the company is whole again.
    QVERIFY(QFile::rename(walFile(path), walFile(path) + QStringLiteral(".moved")));
    QFile::remove(dbFile(path) + QStringLiteral("-shm"));
    QVERIFY2(store->Connect(path, QStringLiteral("MANAGER"), kPassword),
             qPrintable(store->LastError()));
    QCOMPARE(store->GetSetupField(QStringLiteral("COMPANY_NAME")), QStringLiteral("Fixture Ltd"));
    QVERIFY(store->FindStock(QStringLiteral("ABC")));
    // CheckCompany returns true and lists no problems, so the file was left whole by every refused
    // attempt.
    QVERIFY(CheckCompany(path, &problems, &error));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

void TestStoreFiles::deepDamage() {
    const QString path = dir_.filePath(QStringLiteral("deep"));
    QString error;
    // The 3000 records make a file of more than 200 pages, so damage in its second half lies well
    // beyond the pages read on connect.
    QVERIFY2(GenerateCompany(path, 3000, 7, &error), qPrintable(error));
    const qint64 size = QFileInfo(dbFile(path)).size();
    QVERIFY(size > 200 * 4096);
    {
        QFile f(dbFile(path));
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Overwrites 200 bytes, 8 bytes into every third page from the middle to the end; for a
        // 300-page file the loop hits pages 150, 153, …, 297 and leaves the first half intact.
        for (qint64 page = size / 4096 / 2; page * 4096 < size; page += 3) {
            QVERIFY(f.seek(page * 4096 + 8));
            f.write(QByteArray(200, '\x7F'));
        }
    }
    // Connecting reads only the first pages; the damage shows where the pages are read.
    auto store = CreateCompanyStore();
    // A generated company has MANAGER with an empty password.
    QVERIFY2(store->Connect(path, QStringLiteral("MANAGER"), QString()),
             qPrintable(store->LastError()));
    QVERIFY(store->StartStockScan(QString(), QString()));
    int read = 0;
    // The scan stops early at a damaged page; LastError must then say "damaged", so the early end
    // is not taken for the last record.
    while (store->NextStock())
        ++read;
    QVERIFY(read < 3000);
    QVERIFY2(store->LastError().contains(QStringLiteral("damaged")),
             qPrintable(store->LastError()));
    QStringList problems;
    // CheckCompany itself succeeds and reports the damage through `problems`; a false return would
    // mean the check could not run at all.
    QVERIFY2(CheckCompany(path, &problems, &error), qPrintable(error));
    QVERIFY(!problems.isEmpty());
    // The command says what is damaged, and its exit status says so too.
    QProcess check;
    // The command-line check must exit with 1, must not begin with "ok" and must print the first
    // problem CheckCompany found; the timeout allows for a large company.
    check.start(program("replikat-company"), {QStringLiteral("check"), path});
    QVERIFY(check.waitForFinished(60000));
    QCOMPARE(check.exitCode(), 1);
    const QByteArray said = check.readAllStandardOutput();
    QVERIFY(!said.isEmpty());
    QVERIFY(!said.startsWith("ok"));
    QVERIFY2(said.contains(problems.first().toUtf8()), said.constData());
}

void TestStoreFiles::damagedLookup() {
    const QString path = dir_.filePath(QStringLiteral("lookup"));
    QString error;
    QVERIFY2(GenerateCompany(path, 3000, 7, &error), qPrintable(error));
    QStringList codes;
    {
        auto store = CreateCompanyStore();
        QVERIFY(store->Connect(path, QStringLiteral("MANAGER"), QString()));
        QVERIFY(store->StartStockScan(QString(), QString()));
        while (store->NextStock())
            codes << store->GetStockField(QStringLiteral("STOCK_CODE"));
    }
    const qint64 size = QFileInfo(dbFile(path)).size();
    {
        QFile f(dbFile(path));
        QVERIFY(f.open(QIODevice::ReadWrite));
        // The same damage pattern as deepDamage: 200 bytes into every third page from the middle
        // to the end.
        for (qint64 page = size / 4096 / 2; page * 4096 < size; page += 3) {
            QVERIFY(f.seek(page * 4096 + 8));
            f.write(QByteArray(200, '\x7F'));
        }
    }
    auto store = CreateCompanyStore();
    QVERIFY(store->Connect(path, QStringLiteral("MANAGER"), QString()));
    QVERIFY(!store->FindStock(QStringLiteral("NO-SUCH-CODE")) ||
            store->LastErrorKind() == StoreErrorKind::Damaged);
    QString damaged;
    // A template, so that the bulk copy below goes as far as looking it up.
    for (const QString& code : codes) {
        // Skips codes that are not templates under the default options, and those still found; the
        // first template whose look-up fails must fail as Damaged, because it existed before the
        // damage.
        if (!IsTemplateCode(code, DuplicationOptions::defaults()) || store->FindStock(code))
            continue;
        QCOMPARE(store->LastErrorKind(), StoreErrorKind::Damaged);
        QVERIFY2(store->LastError().contains(QStringLiteral("damaged")),
                 qPrintable(store->LastError()));
        damaged = code;
        break;
    }
    // At least one template must sit on a damaged page, or the command-line run below would prove
    // nothing.
    QVERIFY(!damaged.isEmpty());
    store->Disconnect();
    // The bulk copy names the damage, as the window does, instead of a missing template.
    QProcess duplicate;
    // One empty line is written and standard input closed, so the command cannot wait for further
    // input.
    duplicate.start(program("replikat-company"), {QStringLiteral("duplicate"), path, damaged});
    QVERIFY(duplicate.waitForStarted());
    duplicate.write("\n");
    duplicate.closeWriteChannel();
    QVERIFY(duplicate.waitForFinished(60000));
    const QByteArray said = duplicate.readAllStandardError();
    QCOMPARE(duplicate.exitCode(), 1);
    // Standard error must name the damage and must not report the template as missing.
    QVERIFY2(said.contains("damaged") && !said.contains("was not found"), said.constData());
}

void TestStoreFiles::privateFiles() {
    // With umask 0 the modes come only from what the store sets, so any group or other bit it
    // leaves would show. The umask is restored before any QVERIFY, since a failing check returns
    // early and would leave it at 0.
    const mode_t saved = ::umask(0);
    const QString path = dir_.filePath(QStringLiteral("private"));
    QString error;
    const bool made =
        CreateCompany(path, QStringLiteral("Private Ltd"), 2, 2, QStringLiteral("12"), &error) &&
        AddUser(path, QStringLiteral("MANAGER"), kPassword, &error);
    auto store = CreateCompanyStore();
    const bool connected = made && store->Connect(path, QStringLiteral("MANAGER"), kPassword) &&
                           store->AddStock(QStringLiteral("P1"), QString());
    ::umask(saved);
    QVERIFY2(made, qPrintable(error));
    QVERIFY2(connected, qPrintable(store->LastError()));
    // Hidden files are listed as well; the log and shared-memory files must exist while the
    // session is open, so their modes are checked too.
    const QStringList files = QDir(path).entryList(QDir::Files | QDir::Hidden);
    QVERIFY(files.contains(QStringLiteral("company.sqlite-wal")));
    QVERIFY(files.contains(QStringLiteral("company.sqlite-shm")));
    for (const QString& name : files)
        QVERIFY2(
            (modeOf(QDir(path).filePath(name)) & 077) == 0,
            qPrintable(
                QStringLiteral("%1 is %2").arg(name).arg(modeOf(QDir(path).filePath(name)), 0, 8)));
}

void TestStoreFiles::narrowerModeKept() {
    const QString path = fresh();
    // A group-readable company: the store must neither widen it nor narrow it to owner-only.
    QVERIFY(::chmod(QFile::encodeName(dbFile(path)).constData(), 0640) == 0);
    auto store = CreateCompanyStore();
    QVERIFY(store->Connect(path, QStringLiteral("MANAGER"), kPassword));
    QVERIFY(store->AddStock(QStringLiteral("G1"), QString()));
    for (const QString& name : QDir(path).entryList(QDir::Files | QDir::Hidden))
        QVERIFY2((modeOf(QDir(path).filePath(name)) & ~0640) == 0, qPrintable(name));
    QCOMPARE(modeOf(dbFile(path)), 0640);
}

void TestStoreFiles::readOnlyCompany_data() {
    QTest::addColumn<QStringList>("command"); // program, then arguments; DIR is the company
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected"); // in standard output
    const QString admin = program("replikat-company");
    const QString holder = program("stockdata_session_holder");
    // DIR is replaced by the company folder in readOnlyCompany; export, show and check only read,
    // so they must work on a company that cannot be written.
    QTest::newRow("export") << QStringList{admin, "export", "DIR"} << QByteArray()
                            << QByteArray("ABC-007,Garden bench oiled");
    QTest::newRow("show") << QStringList{admin, "show", "DIR", "ABC"} << QByteArray()
                          << QByteArray("DESCRIPTION=Garden bench");
    QTest::newRow("check") << QStringList{admin, "check", "DIR"} << QByteArray()
                           << QByteArray("ok\n");
    // The holder logs on as MANAGER with the password from standard input; the setup field
    // READ_ONLY must print 1.
    QTest::newRow("log-on says the company cannot be changed")
        << QStringList{holder, "DIR", "MANAGER", "setup", "READ_ONLY"} << QByteArray("secret\n")
        << QByteArray("1");
    QTest::newRow("log-on refuses a new record")
        << QStringList{holder, "DIR", "MANAGER", "add", "RO-1"} << QByteArray("secret\n")
        << QByteArray("is read-only here and cannot be changed");
}

// A company of format 3 that cannot be written here is not brought to the current format: the
// recost reads its slots and finds what it finds in the same company made anew.
void TestStoreFiles::readOnlyOlderCompanyRecosts() {
    // Root ignores permission bits, so as root the command drops to user and group 65534 through
    // setpriv; without setpriv the case is skipped.
    const bool root = ::geteuid() == 0;
    if (root && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("running as root without setpriv to drop the rights");
    QTemporaryDir outer;
    // QTemporaryDir makes owner-only folders; 0755 lets the dropped user reach the company inside.
    QVERIFY(::chmod(QFile::encodeName(outer.path()).constData(), 0755) == 0);
    const QString path = CopyFixtureCompany(outer.filePath(QStringLiteral("old")));
    // A dry-run recost with multiplier 2, the password on standard input, returning standard
    // output followed by standard error.
    const auto recost = [&](bool asNobody) -> QByteArray {
        QStringList command{
            program("replikat-company"), "recost", path, "--dry-run", "--multiplier", "2"};
        QProcess p;
        if (asNobody) {
            p.setProgram(QStringLiteral("setpriv"));
            p.setArguments(QStringList{"--reuid=65534", "--regid=65534", "--clear-groups"} +
                           command);
        } else {
            p.setProgram(command.first());
            p.setArguments(command.mid(1));
        }
        p.start();
        p.write("secret\n");
        p.closeWriteChannel();
        p.waitForFinished(30000);
        return p.readAllStandardOutput() + p.readAllStandardError();
    };
    // The expected output comes from the writable company in the current format, before it is
    // downgraded.
    const QByteArray expected = recost(false);
    QVERIFY2(expected.contains("would change"), expected.constData());
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(dbFile(path)).constData(), &db), SQLITE_OK);
    // Turns the copy into format 3: the stock_recost index and bom_lines column are dropped and
    // schema_version is set to 3.
    QCOMPARE(sqlite3_exec(db,
                          "DROP INDEX stock_recost; ALTER TABLE stock DROP COLUMN bom_lines; "
                          "UPDATE meta SET value = '3' WHERE key = 'schema_version'",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    sqlite3_close(db); // the last connection: the log is folded in and removed
    // As root the file stays owned by root at 0644, which the dropped user cannot write; otherwise
    // 0444. The folder at 0555 lets no log or shared-memory file be created.
    QVERIFY(::chmod(QFile::encodeName(dbFile(path)).constData(), root ? 0644 : 0444) == 0);
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0555) == 0);
    const QByteArray digestBefore = digest(dbFile(path));
    const QByteArray seen = recost(root);
    ::chmod(QFile::encodeName(path).constData(), 0755);
    // Same output as the current-format company, and an unchanged file: the recost read the format
    // 3 slots without upgrading them.
    QCOMPARE(seen, expected);
    QCOMPARE(digest(dbFile(path)), digestBefore);
}

// Without write permission: as root, the command runs as nobody; otherwise the folder and
// file lose their write bits. Either way nothing in the folder may change.
void TestStoreFiles::readOnlyCompany() {
    QFETCH(QStringList, command);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    const bool root = ::geteuid() == 0;
    if (root && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("running as root without setpriv to drop the rights");
    QTemporaryDir outer;
    QVERIFY(::chmod(QFile::encodeName(outer.path()).constData(), 0755) == 0);
    const QString path = CopyFixtureCompany(outer.filePath(QStringLiteral("ro")));
    {
        // A company left as a session ends it: no log, no shared-memory file.
        auto store = CreateCompanyStore();
        QVERIFY(store->Connect(path, QStringLiteral("MANAGER"), kPassword));
    }
    // The same permissions as in readOnlyOlderCompanyRecosts: the file cannot be written by
    // whoever runs the command, and the folder takes no new files.
    QVERIFY(::chmod(QFile::encodeName(dbFile(path)).constData(), root ? 0644 : 0444) == 0);
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0555) == 0);
    const QStringList before = QDir(path).entryList(QDir::Files | QDir::Hidden);
    const QByteArray digestBefore = digest(dbFile(path));

    // Every argument equal to "DIR" becomes the company folder.
    command.replaceInStrings(QStringLiteral("DIR"), path);
    QProcess p;
    if (root) {
        p.setProgram(QStringLiteral("setpriv"));
        p.setArguments(QStringList{"--reuid=65534", "--regid=65534", "--clear-groups"} + command);
    } else {
        p.setProgram(command.first());
        p.setArguments(command.mid(1));
    }
    p.start();
    QVERIFY(p.waitForStarted());
    p.write(input);
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(30000));
    const QByteArray out = p.readAllStandardOutput();
    const QByteArray err = p.readAllStandardError();
    ::chmod(QFile::encodeName(path).constData(), 0755);
    QVERIFY2(out.contains(expected), qPrintable(QString::fromUtf8(out + err)));
    // No file appeared or vanished, and the database bytes are unchanged.
    QCOMPARE(QDir(path).entryList(QDir::Files | QDir::Hidden), before);
    QCOMPARE(digest(dbFile(path)), digestBefore);
}

QTEST_GUILESS_MAIN(TestStoreFiles)
#include "test_storefiles.moc"
