// Every place where outside input enters, fed with bad values: each gives a clear message or
// the sound default, never a crash, and nothing is half-written.
#include "fakestockdata.h"
#include "kitcompany.h"

#include "catalogue/productview.h"
#include "catalogue/stockscan.h"
#include "core/templatecodes.h"
#include "duplication/createproduct.h"
#include "settings/secretstore.h"
#include "settings/settingsstore.h"
#include "stockdata/companybuilder.h"
#include "stockdata/companystore.h"
#include "stockdata/fieldcatalogue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace replikat;
using namespace replikat::test;

class TestBadInput : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void badInput_data();
    void badInput();

private:
    void options(const QByteArray& input);
    void dataPath(const QByteArray& input);
    void settingsValue(const QByteArray& input);
    void csv(const QByteArray& input, bool shouldImport);
    void storeValue(const QByteArray& input);
    void proposedCode(const QByteArray& input);

    QTemporaryDir scratch_;
    QString kit_;
};

void TestBadInput::initTestCase() {
    kit_ = scratch_.filePath("kit");
    QString error;
    QVERIFY2(MakeKitCompany(kit_, &error), qPrintable(error));
}

void TestBadInput::badInput_data() {
    QTest::addColumn<QString>("place");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("accepted"); // for CSV: whether the import should go through

    // Options: item number, a tab, the value.
    const QByteArray longText(5000, 'Z');
    for (int item = 1; item <= 5; ++item) {
        const QByteArray n = QByteArray::number(item) + '\t';
        QTest::addRow("option %d empty", item) << "option" << n << true;
        QTest::addRow("option %d very long", item) << "option" << n + longText << true;
        QTest::addRow("option %d not a number", item) << "option" << n + "x7,-" << true;
        QTest::addRow("option %d control chars", item) << "option" << n + "\x01\x7f\n" << true;
    }
    QTest::newRow("option prefix holds the delimiter")
        << "option" << QByteArray("1\tKIT-,PART") << true;
    QTest::newRow("option absurd length") << "option" << QByteArray("4\t99999999999999999") << true;
    QTest::newRow("option negative length") << "option" << QByteArray("4\t-5") << true;

    QTest::newRow("path missing") << "path" << QByteArray("missing") << false;
    QTest::newRow("path is a file") << "path" << QByteArray("file") << false;
    QTest::newRow("path unreadable") << "path" << QByteArray("unreadable") << false;
    QTest::newRow("path not a company") << "path" << QByteArray("empty") << false;
    QTest::newRow("path garbage database") << "path" << QByteArray("garbage") << false;
    QTest::newRow("path newer format") << "path" << QByteArray("newer") << false;
    QTest::newRow("path empty text") << "path" << QByteArray("") << false;

    QTest::newRow("settings list value") << "settings" << QByteArray("a, b, c") << false;
    QTest::newRow("settings byte junk")
        << "settings" << QByteArray("@Variant(\\0\\0\\0\\x7f)") << false;

    const QByteArray head = "STOCK_CODE,DESCRIPTION,SALES_PRICE\r\n";
    QTest::newRow("csv quoted commas and quotes")
        << "csv" << head + "Q1,\"A, \"\"quoted\"\" one\",5\r\n"
        << true;
    QTest::newRow("csv byte-order mark") << "csv"
                                         << "\xEF\xBB\xBF" + head + "B1,With BOM,1\r\n"
                                         << true;
    QTest::newRow("csv unterminated quote") << "csv" << head + "U1,\"never closed,5\r\n" << false;
    QTest::newRow("csv ragged row") << "csv" << head + "R1,Ragged\r\nR2,Row,1,extra\r\n" << false;
    QTest::newRow("csv 10000-character cell")
        << "csv" << head + "L1," + QByteArray(10000, 'd') + ",1\r\n"
        << false;
    QTest::newRow("csv unknown column")
        << "csv" << QByteArray("STOCK_CODE,NO_SUCH\r\nX1,1\r\n") << false;
    QTest::newRow("csv bad number") << "csv" << head + "N1,Bad,twelve\r\n" << false;
    QTest::newRow("csv duplicate code") << "csv" << head + "KIT,Again,1\r\n" << false;
    QTest::newRow("csv binary") << "csv" << QByteArray("\x00\xff\xfe\x01,\n\"\"\"", 9) << false;

    QTest::newRow("store quantity not a number") << "store" << QByteArray("qty") << true;
    QTest::newRow("store price not a number") << "store" << QByteArray("price") << true;

    QTest::newRow("proposed code of 31 characters") << "code" << QByteArray(31, 'K') << false;
    QTest::newRow("proposed code empty") << "code" << QByteArray() << false;
}

void TestBadInput::badInput() {
    QFETCH(QString, place);
    QFETCH(QByteArray, input);
    QFETCH(bool, accepted);
    if (place == "option")
        options(input);
    else if (place == "path")
        dataPath(input);
    else if (place == "settings")
        settingsValue(input);
    else if (place == "csv")
        csv(input, accepted);
    else if (place == "store")
        storeValue(input);
    else if (place == "code")
        proposedCode(input);
}

void TestBadInput::options(const QByteArray& input) {
    const int tab = input.indexOf('\t');
    DuplicationOptions o = DuplicationOptions::defaults();
    o.setItem(input.left(tab).toInt(), QString::fromUtf8(input.mid(tab + 1)));

    FakeStockData store;
    for (const char* code : {"KIT", "KIT-001", "KIT-009", "KIT-0A", "PART1", "-001", "ZZZ-"})
        store.addRecord(QString::fromLatin1(code), {{"DESCRIPTION", "d"}});
    const CatalogueScan scan = ScanCatalogue(store, o, 2);
    QCOMPARE(scan.recordsRead, 7);
    QVERIFY(scan.error.isEmpty());
    QVERIFY(o.suffixDigits() >= 0 && o.suffixDigits() <= 30);
    QVERIFY(o.multiplier() >= 0);
    for (const TemplateEntry& t : scan.templates) {
        // Copies are never listed, and the next code is always the template's own.
        QVERIFY(IsTemplateCode(t.code, o));
        QVERIFY(ProposedCode(t.code, o, t.tag).startsWith(t.code));
    }
}

void TestBadInput::dataPath(const QByteArray& input) {
    const QString kind = QString::fromLatin1(input);
    QString path = scratch_.filePath("path-" + kind);
    if (kind == "file") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a folder");
    } else if (kind == "unreadable") {
        QString error;
        QVERIFY(CreateCompany(path, "Locked", 2, 2, "12", &error));
        QFile::setPermissions(path, QFileDevice::WriteOwner);
        if (QFileInfo(path + "/" + kCompanyDatabaseFile).isReadable())
            QSKIP("running with rights that ignore file permissions");
    } else if (kind == "empty") {
        QDir().mkpath(path);
    } else if (kind == "garbage") {
        QDir().mkpath(path);
        QFile f(path + "/" + kCompanyDatabaseFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, '\x5a'));
    } else if (kind == "newer") {
        QString error;
        QVERIFY(CreateCompany(path, "Future", 2, 2, "12", &error));
        sqlite3* db = nullptr;
        QVERIFY(sqlite3_open((path + "/" + kCompanyDatabaseFile).toLocal8Bit(), &db) == SQLITE_OK);
        sqlite3_exec(db, "UPDATE meta SET value = '99' WHERE key = 'schema_version'", nullptr,
                     nullptr, nullptr);
        sqlite3_close(db);
    } else if (kind.isEmpty()) {
        path = QString();
    }

    const CompanyInfo info = ReadCompanyInfo(path);
    auto store = CreateCompanyStore();
    const bool connected = store->Connect(path, "MANAGER", "");
    if (kind == "unreadable")
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner);
    QVERIFY2(!info.ok, qPrintable(kind));
    QVERIFY(!info.error.isEmpty());
    QVERIFY(!connected);
    QVERIFY(!store->LastError().isEmpty());
}

void TestBadInput::settingsValue(const QByteArray& input) {
    QTemporaryDir dir;
    const QString file = dir.filePath("settings.ini");
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Replikat]\nSettings\\SuffixLength=" + input + "\n");
    }
    MemorySecretStore secrets;
    SettingsStore settings(file, secrets);
    const DuplicationOptions o = settings.LoadOptions();
    QCOMPARE(o.suffixLength, DuplicationOptions::defaults().suffixLength);
    QCOMPARE(settings.Read("SuffixLength", "3"), QStringLiteral("3"));
    if (input.contains(", "))
        QCOMPARE(settings.LastError(), QStringLiteral("Registry data not a string"));
}

void TestBadInput::csv(const QByteArray& input, bool shouldImport) {
    const QByteArray before = ExportAll(kit_);
    QString error;
    const bool imported = ImportCsvData(kit_, input, &error);
    if (shouldImport) {
        QVERIFY2(imported, qPrintable(error));
        // Put the company back for the next row.
        QTemporaryDir fresh;
        QVERIFY(QDir(kit_).removeRecursively());
        QVERIFY(MakeKitCompany(kit_, &error));
        return;
    }
    QVERIFY(!imported);
    QVERIFY2(error.contains("line", Qt::CaseInsensitive) || !error.isEmpty(), qPrintable(error));
    QCOMPARE(ExportAll(kit_), before);
}

void TestBadInput::storeValue(const QByteArray& input) {
    // The company database itself refuses text in a number column, even when written past
    // the program straight into the file.
    QTemporaryDir dir;
    QString error;
    QVERIFY(MakeKitCompany(dir.path(), &error));
    const bool qty = input == "qty";
    const QString field = qty ? "COMPONENT_QTY_3" : "LAST_PURCHASE_PRICE";
    const QString owner = qty ? "KIT" : "PART03";
    const QByteArray column = StockFields().at(FindStockField(field)).column;
    const QByteArray before = ExportAll(dir.path());
    sqlite3* db = nullptr;
    QVERIFY(sqlite3_open((dir.path() + "/" + kCompanyDatabaseFile).toLocal8Bit(), &db) ==
            SQLITE_OK);
    const QByteArray sql = "UPDATE stock SET " + column + " = 'abc' WHERE stock_code = ?";
    sqlite3_stmt* stmt = nullptr;
    QCOMPARE(sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr), SQLITE_OK);
    sqlite3_bind_text(stmt, 1, owner.toUtf8().constData(), -1, SQLITE_TRANSIENT);
    QVERIFY(sqlite3_step(stmt) != SQLITE_DONE);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    QCOMPARE(ExportAll(dir.path()), before);

    // Another backend could hand such a text over: the product view shows 0 and says where.
    FakeStockData store;
    store.addRecord("KIT", {{"DESCRIPTION", "Kit"},
                            {"COMPONENT_CODE_3", "PART03"},
                            {"COMPONENT_QTY_3", qty ? "abc" : "2"}});
    store.addRecord("PART03",
                    {{"DESCRIPTION", "Part"}, {"LAST_PURCHASE_PRICE", qty ? "1.5" : "abc"}});
    ProductViewRequest request;
    request.code = "KIT";
    const ProductView view = ReadProductView(store, request);
    QVERIFY(view.found);
    QCOMPARE(view.lines.size(), 1);
    if (qty) {
        QCOMPARE(view.warnings.size(), 1);
        QVERIFY(view.warnings.first().contains("KIT"));
        QVERIFY(view.warnings.first().contains("3"));
        QCOMPARE(view.lines.at(0).qty, QStringLiteral("0.00"));
    } else {
        QCOMPARE(view.lines.at(0).cost, QStringLiteral("0.00"));
        QCOMPARE(view.costPrice, QStringLiteral("0.00"));
    }
}

void TestBadInput::proposedCode(const QByteArray& input) {
    QTemporaryDir dir;
    QString error;
    QVERIFY(MakeKitCompany(dir.path(), &error));
    const QByteArray before = ExportAll(dir.path());
    auto store = CreateCompanyStore();
    QVERIFY(store->Connect(dir.path(), "MANAGER", kKitManagerPassword));
    DuplicateRequest request;
    request.sourceCode = "KIT";
    request.newCode = QString::fromLatin1(input);
    request.description = "Too long";
    request.lines = {{"PART01", "1", "1", "Y"}};
    const DuplicateOutcome outcome = WriteDuplicate(*store, request);
    QVERIFY(!outcome.committed);
    QVERIFY(!outcome.error.isEmpty());
    store->Disconnect();
    QCOMPARE(ExportAll(dir.path()), before);
}

QTEST_GUILESS_MAIN(TestBadInput)
#include "test_badinput.moc"
