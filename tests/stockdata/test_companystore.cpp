// The SQLite company store: the shared contract plus what only this backend promises
// (holds across processes, damaged and foreign files, format versions, durability).
#include "fixturecompany.h"
#include "stockdatacontract.h"

#include "stockdata/companybuilder.h"
#include "stockdata/companystore.h"
#include "stockdata/sqlite/companyschema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace replikat;
using namespace replikat::test;

namespace {

QString dbFile(const QString& dir) {
    return QDir(dir).filePath(QString::fromLatin1(kCompanyDatabaseFile));
}

// Runs one SQL text on the company file outside the store, as another program would.
bool rawExec(const QString& dir, const char* sql) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(dbFile(dir)).constData(), &db) == SQLITE_OK &&
              sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

QString rawText(const QString& dir, const char* sql) {
    sqlite3* db = nullptr;
    QString out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(dbFile(dir)).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

void overwrite(const QString& file, qint64 offset, const QByteArray& bytes) {
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.seek(offset));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

class TestCompanyStore : public StockDataContract {
    Q_OBJECT
protected:
    std::unique_ptr<StockDataComponent> createComponent() override { return CreateCompanyStore(); }
    QString makeFixtureCompany() override {
        return CopyFixtureCompany(dir_.filePath(QStringLiteral("c%1").arg(++made_)));
    }
    QString missingCompanyPath() override {
        return dir_.filePath(QStringLiteral("no-such-company"));
    }

private Q_SLOTS:
    void holdAcrossProcesses();
    void holdEndsWhenTheHolderIsKilled();
    void addStockRefusesCodeAddedByAnotherProcess();
    void addStockRefusesCodeAddedByAnotherSession();
    void putIsCommittedWhenItReturns();
    void sessionHoldMakesNoFiles();
    void notACompanyFolder();
    void refusedFiles_data();
    void refusedFiles();
    void damagedPagesAreReported();
    void newerFormatIsRefused();
    void unreadableFormatVersionIsRefused();
    void companyInfoWithoutLogin();
    void sortOrderIsBinary();
    void formatOneCompanyGetsTheCopyLog();
    void copyLogRowsCannotBeChanged_data();
    void copyLogRowsCannotBeChanged();

private:
    QProcess* startHolder(const QString& path, const QStringList& extra = {});
    QTemporaryDir dir_;
    int made_ = 0;
};

QProcess* TestCompanyStore::startHolder(const QString& path, const QStringList& extra) {
    auto* p = new QProcess(this);
    p->setProgram(QDir(QCoreApplication::applicationDirPath())
                      .filePath(QStringLiteral("stockdata_session_holder")));
    p->setArguments(QStringList{path, QStringLiteral("MANAGER")} + extra);
    p->start();
    if (!p->waitForStarted())
        return p;
    p->write("secret\n"); // the password goes through a pipe, never the command line
    return p;
}

void TestCompanyStore::holdAcrossProcesses() {
    const QString path = makeFixtureCompany();
    QProcess* holder = startHolder(path);
    QVERIFY(holder->waitForReadyRead(20000));
    QCOMPARE(holder->readLine().trimmed(), QByteArray("HELD"));
    auto store = createComponent();
    QVERIFY(!store->Connect(path, QStringLiteral("MANAGER"), QStringLiteral("secret")));
    QCOMPARE(store->LastError(), QStringLiteral("User MANAGER is already logged in (23)"));
    // The holder ends its session normally when its input closes.
    holder->closeWriteChannel();
    QVERIFY(holder->waitForFinished(20000));
    QCOMPARE(holder->exitCode(), 0);
    QVERIFY2(store->Connect(path, QStringLiteral("MANAGER"), QStringLiteral("secret")),
             qPrintable(store->LastError()));
    // And now the other process is the one refused.
    QProcess* second = startHolder(path);
    QVERIFY(second->waitForFinished(20000));
    QVERIFY(second->readAllStandardOutput().contains("(23)"));
    QCOMPARE(second->exitCode(), 1);
}

void TestCompanyStore::holdEndsWhenTheHolderIsKilled() {
    const QString path = makeFixtureCompany();
    QProcess* holder = startHolder(path);
    QVERIFY(holder->waitForReadyRead(20000));
    QCOMPARE(holder->readLine().trimmed(), QByteArray("HELD"));
    auto store = createComponent();
    QVERIFY(!store->Connect(path, QStringLiteral("MANAGER"), QStringLiteral("secret")));
    QVERIFY(store->LastError().contains(QStringLiteral("(23)")));
    holder->kill(); // SIGKILL: no chance to clean up
    QVERIFY(holder->waitForFinished(20000));
    QCOMPARE(holder->exitStatus(), QProcess::CrashExit);
    QVERIFY2(store->Connect(path, QStringLiteral("MANAGER"), QStringLiteral("secret")),
             qPrintable(store->LastError()));
    QVERIFY(store->FindStock(QStringLiteral("ABC")));
}

void TestCompanyStore::addStockRefusesCodeAddedByAnotherProcess() {
    const QString path = makeFixtureCompany();
    auto store = connected(path, QStringLiteral("CLERK"), QStringLiteral("other"));
    QVERIFY(!store->FindStock(QStringLiteral("RACE-1")));
    QProcess* adder = startHolder(path, {QStringLiteral("add"), QStringLiteral("RACE-1")});
    QVERIFY(adder->waitForFinished(20000));
    QCOMPARE(adder->readAllStandardOutput().trimmed(), QByteArray("ADDED"));
    QVERIFY(!store->AddStock(QStringLiteral("RACE-1"), QStringLiteral("Mine")));
    QVERIFY(store->LastError().contains(QStringLiteral("already exists")));
    QVERIFY(store->FindStock(QStringLiteral("RACE-1")));
    QCOMPARE(store->GetStockField(QStringLiteral("DESCRIPTION")),
             QStringLiteral("Added by the helper"));
}

void TestCompanyStore::addStockRefusesCodeAddedByAnotherSession() {
    const QString path = makeFixtureCompany();
    auto a = connected(path);
    auto b = connected(path, QStringLiteral("CLERK"), QStringLiteral("other"));
    QVERIFY(!b->FindStock(QStringLiteral("NEW")));
    QVERIFY(a->AddStock(QStringLiteral("NEW"), QStringLiteral("First")));
    QVERIFY(!b->AddStock(QStringLiteral("NEW"), QStringLiteral("Second")));
    QVERIFY(b->LastError().contains(QStringLiteral("already exists")));
    QVERIFY(b->FindStock(QStringLiteral("NEW")));
    QCOMPARE(b->GetStockField(QStringLiteral("DESCRIPTION")), QStringLiteral("First"));
}

void TestCompanyStore::putIsCommittedWhenItReturns() {
    const QString path = makeFixtureCompany();
    auto store = connected(path);
    QVERIFY(store->FindStock(QStringLiteral("ABC")));
    QVERIFY(store->PutStockField(QStringLiteral("DESCRIPTION"), QStringLiteral("Committed")));
    // Read by a plain SQLite connection while the session is still open: the write is in
    // the database, not in a pending transaction.
    QCOMPARE(rawText(path, "SELECT description FROM stock WHERE stock_code = 'ABC'"),
             QStringLiteral("Committed"));
    QCOMPARE(rawText(path, "PRAGMA journal_mode"), QStringLiteral("wal"));
}

void TestCompanyStore::sessionHoldMakesNoFiles() {
    const QString path = makeFixtureCompany();
    QString error;
    const QString sly = QStringLiteral("../../sly");
    QVERIFY2(AddUser(path, sly, QStringLiteral("pw"), &error), qPrintable(error));
    auto store = connected(path, sly, QStringLiteral("pw"));
    QVERIFY(store->FindStock(QStringLiteral("ABC")));
    // The hold lives on the company file itself: nothing named after the user, anywhere.
    QStringList files = QDir(path).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    QCOMPARE(files, (QStringList{"company.sqlite", "company.sqlite-shm", "company.sqlite-wal"}));
    QVERIFY(!QFileInfo::exists(QDir(path).filePath(QStringLiteral("../../sly"))));
}

void TestCompanyStore::notACompanyFolder() {
    const QString empty = dir_.filePath(QStringLiteral("empty-folder"));
    QDir().mkpath(empty);
    auto store = createComponent();
    QVERIFY(!store->Connect(empty, QStringLiteral("MANAGER"), QStringLiteral("secret")));
    QVERIFY2(store->LastError().contains(QStringLiteral("not a Replikat company folder")),
             qPrintable(store->LastError()));
    QVERIFY(!IsCompanyFolder(empty));
    // A file instead of a folder.
    const QString file = dir_.filePath(QStringLiteral("plain-file"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QVERIFY(!store->Connect(file, QStringLiteral("MANAGER"), QStringLiteral("secret")));
    QVERIFY(store->LastError().contains(QStringLiteral("not a folder")));
    QVERIFY(!store->Connect(QString(), QStringLiteral("MANAGER"), QStringLiteral("secret")));
    QVERIFY(!store->LastError().isEmpty());
}

void TestCompanyStore::refusedFiles_data() {
    QTest::addColumn<QByteArray>("content"); // replaces company.sqlite; empty = see below
    QTest::addColumn<QString>("message");
    QTest::newRow("text file") << QByteArray("STOCK_CODE,DESCRIPTION\r\nA,B\r\n")
                               << "not a database";
    QTest::newRow("random bytes") << QByteArray(8192, '\xA5') << "not a database";
    QTest::newRow("empty file") << QByteArray() << "not a Replikat company database";
}

void TestCompanyStore::refusedFiles() {
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    const QString path = makeFixtureCompany();
    QFile f(dbFile(path));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.close();
    auto store = createComponent();
    QVERIFY(!store->Connect(path, QStringLiteral("MANAGER"), QStringLiteral("secret")));
    QVERIFY2(store->LastError().contains(message), qPrintable(store->LastError()));
    QVERIFY(!ReadCompanyInfo(path).ok);
    QVERIFY(ReadCompanyInfo(path).error.contains(message));
}

void TestCompanyStore::damagedPagesAreReported() {
    // Another program's SQLite file.
    {
        const QString path = dir_.filePath(QStringLiteral("foreign"));
        QDir().mkpath(path);
        QVERIFY(rawExec(path, "CREATE TABLE t(x); INSERT INTO t VALUES (1);"));
        auto store = createComponent();
        QVERIFY(!store->Connect(path, QStringLiteral("MANAGER"), QStringLiteral("secret")));
        QVERIFY2(store->LastError().contains(QStringLiteral("not a Replikat company database")),
                 qPrintable(store->LastError()));
    }
    // A company whose stock pages were overwritten.
    const QString path = makeFixtureCompany();
    const qint64 size = QFileInfo(dbFile(path)).size();
    QVERIFY(size > 4 * 4096);
    for (qint64 page = 2; page * 4096 < size; ++page)
        overwrite(dbFile(path), page * 4096 + 8, QByteArray(200, '\x7F'));
    auto store = createComponent();
    QVERIFY(!store->Connect(path, QStringLiteral("MANAGER"), QStringLiteral("secret")));
    QVERIFY2(store->LastError().contains(QStringLiteral("damaged")) ||
                 store->LastError().contains(QStringLiteral("malformed")),
             qPrintable(store->LastError()));
    // The header page alone damaged.
    const QString path2 = makeFixtureCompany();
    overwrite(dbFile(path2), 0, QByteArray(100, '\0'));
    QVERIFY(!store->Connect(path2, QStringLiteral("MANAGER"), QStringLiteral("secret")));
    QVERIFY2(store->LastError().contains(QStringLiteral("not a database")),
             qPrintable(store->LastError()));
}

void TestCompanyStore::newerFormatIsRefused() {
    const QString path = makeFixtureCompany();
    QVERIFY(rawExec(path, "UPDATE meta SET value = '99' WHERE key = 'schema_version'"));
    auto store = createComponent();
    QVERIFY(!store->Connect(path, QStringLiteral("MANAGER"), QStringLiteral("secret")));
    QVERIFY2(
        store->LastError().contains(QStringLiteral("was written by a newer version of Replikat")),
        qPrintable(store->LastError()));
    const CompanyInfo info = ReadCompanyInfo(path);
    QVERIFY(!info.ok);
    QVERIFY(info.error.contains(QStringLiteral("newer version")));
    // Nothing was changed by the refusal.
    QCOMPARE(rawText(path, "SELECT value FROM meta WHERE key = 'schema_version'"),
             QStringLiteral("99"));
    QString error;
    QVERIFY(!ImportCsvData(path, "STOCK_CODE\r\nX\r\n", &error));
    QVERIFY(error.contains(QStringLiteral("newer version")));
}

void TestCompanyStore::unreadableFormatVersionIsRefused() {
    // A format number below the first one cannot be told apart from damage.
    const QString path = makeFixtureCompany();
    QVERIFY(rawExec(path, "UPDATE meta SET value = '0' WHERE key = 'schema_version'"));
    auto store = createComponent();
    QVERIFY(!store->Connect(path, QStringLiteral("MANAGER"), QStringLiteral("secret")));
    QVERIFY2(store->LastError().contains(QStringLiteral("format version")),
             qPrintable(store->LastError()));
    QVERIFY(rawExec(path, "DELETE FROM meta WHERE key = 'schema_version'"));
    QVERIFY(!store->Connect(path, QStringLiteral("MANAGER"), QStringLiteral("secret")));
    QVERIFY(store->LastError().contains(QStringLiteral("format version")));
}

void TestCompanyStore::companyInfoWithoutLogin() {
    const QString path = makeFixtureCompany();
    QVERIFY(IsCompanyFolder(path));
    const CompanyInfo info = ReadCompanyInfo(path);
    QVERIFY2(info.ok, qPrintable(info.error));
    QCOMPARE(info.name, QStringLiteral("Fixture Ltd"));
    QCOMPARE(info.dataVersion, QStringLiteral("12"));
    const CompanyInfo missing = ReadCompanyInfo(missingCompanyPath());
    QVERIFY(!missing.ok);
    QVERIFY(missing.error.contains(QStringLiteral("does not exist")));
    // While a session is open as well.
    auto store = connected(path);
    QVERIFY(ReadCompanyInfo(path).ok);
}

void TestCompanyStore::sortOrderIsBinary() {
    const QString path = makeFixtureCompany();
    auto store = connected(path);
    for (const char* code : {"ABC-010", "ABC 1", "ABC-", "abc", "Abc", "ABC/002", "ÄBC", "0AB"})
        QVERIFY2(store->AddStock(QString::fromUtf8(code), QString()),
                 qPrintable(store->LastError()));
    QStringList codes;
    store->StartStockScan(QString(), QString());
    while (store->NextStock())
        codes << store->GetStockField(QStringLiteral("STOCK_CODE"));
    QStringList sorted = codes;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    QCOMPARE(codes, sorted);
    QVERIFY(codes.indexOf(QStringLiteral("ABC")) < codes.indexOf(QStringLiteral("ABC-002")));
    QVERIFY(codes.indexOf(QStringLiteral("ABC-007")) < codes.indexOf(QStringLiteral("ABC-010")));
}

// A company of the first format, as an older Replikat left it: no log of copies.
void TestCompanyStore::formatOneCompanyGetsTheCopyLog() {
    const QString path = makeFixtureCompany();
    QVERIFY(rawExec(path, "DROP TRIGGER copy_log_no_update; DROP TRIGGER copy_log_no_delete; "
                          "DROP TABLE copy_log; DROP TABLE recost_log; "
                          "UPDATE meta SET value = '1' WHERE key = 'schema_version'"));
    QCOMPARE(rawText(path, "SELECT count(*) FROM sqlite_schema WHERE name = 'copy_log'"),
             QStringLiteral("0"));

    // Reading without logging in changes nothing and finds an empty log.
    QVector<CopyLogEntry> rows;
    QString error;
    QVERIFY2(ReadCompanyCopyLog(path, QDateTime(), &rows, &error), qPrintable(error));
    QVERIFY(rows.isEmpty());
    QCOMPARE(rawText(path, "SELECT value FROM meta WHERE key = 'schema_version'"),
             QStringLiteral("1"));

    // A session opens it for writing, which brings it to the current format.
    auto store = connected(path);
    QCOMPARE(rawText(path, "SELECT value FROM meta WHERE key = 'schema_version'"),
             QString::number(store::kSchemaVersion));
    QCOMPARE(rawText(path, "SELECT count(*) FROM sqlite_schema WHERE type = 'trigger' AND "
                           "tbl_name = 'copy_log'"),
             QStringLiteral("3"));
    CopyLogEntry entry;
    entry.templateCode = QStringLiteral("ABC");
    entry.newCode = QStringLiteral("ABC-008");
    entry.bomLines = 2;
    QVERIFY2(store->AddCopyLog(entry), qPrintable(store->LastError()));
    // The records are untouched by the upgrade.
    QCOMPARE(store->StockCount(), QStringLiteral("6"));
    store.reset();

    QVERIFY2(ReadCompanyCopyLog(path, QDateTime(), &rows, &error), qPrintable(error));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].newCode, QStringLiteral("ABC-008"));
    QCOMPARE(rows[0].user, QStringLiteral("MANAGER"));
    QCOMPARE(rows[0].bomLines, 2);
}

// What a tool holding the file might try on the log, beside the program: every statement
// that would change, remove or replace a row is refused and the rows stay as written, in a
// new company and in one brought from the format before the replace guard.
void TestCompanyStore::copyLogRowsCannotBeChanged_data() {
    QTest::addColumn<QByteArray>("sql");
    QTest::addColumn<bool>("upgraded");
    const QList<QPair<const char*, QByteArray>> attacks{
        {"update", "UPDATE copy_log SET user_name = 'NOBODY'"},
        {"update or replace", "UPDATE OR REPLACE copy_log SET id = 2 WHERE id = 1"},
        {"delete", "DELETE FROM copy_log"},
        {"insert or replace", "INSERT OR REPLACE INTO copy_log VALUES "
                              "(1, '2020-01-01T00:00:00Z', 'FORGED', 'ABC', 'X', 0, 0, 0)"},
        {"replace", "REPLACE INTO copy_log VALUES "
                    "(1, '2020-01-01T00:00:00Z', 'FORGED', 'ABC', 'X', 0, 0, 0)"},
        {"upsert", "INSERT INTO copy_log VALUES "
                   "(1, '2020-01-01T00:00:00Z', 'FORGED', 'ABC', 'X', 0, 0, 0) "
                   "ON CONFLICT (id) DO UPDATE SET user_name = excluded.user_name"},
        {"insert or ignore over a row", "INSERT OR IGNORE INTO copy_log VALUES "
                                        "(1, '2020-01-01T00:00:00Z', 'FORGED', 'A', 'X', 0, 0, 0)"},
    };
    for (const auto& [name, sql] : attacks) {
        QTest::addRow("%s", name) << sql << false;
        QTest::addRow("%s, upgraded company", name) << sql << true;
    }
}

void TestCompanyStore::copyLogRowsCannotBeChanged() {
    QFETCH(QByteArray, sql);
    QFETCH(bool, upgraded);
    const QString path = makeFixtureCompany();
    if (upgraded) {
        // As the format before the replace guard left it.
        QVERIFY(rawExec(path, "DROP TRIGGER copy_log_no_replace; DROP TABLE recost_log; "
                              "UPDATE meta SET value = '2' WHERE key = 'schema_version'"));
    }
    auto store = connected(path);
    CopyLogEntry entry;
    entry.templateCode = QStringLiteral("ABC");
    entry.newCode = QStringLiteral("ABC-008");
    QVERIFY(store->AddCopyLog(entry));
    store.reset();
    QCOMPARE(rawText(path, "SELECT value FROM meta WHERE key = 'schema_version'"),
             QString::number(store::kSchemaVersion));
    const QString before = rawText(path, "SELECT group_concat(id || user_name || new_code, ';') "
                                         "FROM copy_log");
    QCOMPARE(before, QStringLiteral("1MANAGERABC-008"));
    QVERIFY(!rawExec(path, sql.constData()));
    QCOMPARE(rawText(path, "SELECT group_concat(id || user_name || new_code, ';') FROM copy_log"),
             before);
    // New rows still go in.
    store = connected(path);
    QVERIFY2(store->AddCopyLog(entry), qPrintable(store->LastError()));
}

QTEST_GUILESS_MAIN(TestCompanyStore)
#include "test_companystore.moc"
