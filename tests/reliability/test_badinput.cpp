// Every place where outside input enters, fed with bad values: each gives a clear message or
// the sound default, never a crash, and nothing is half-written.
#include "fakestockdata.h"
#include "kitcompany.h"
#include "testsupport.h"

#include "catalogue/productview.h"
#include "catalogue/stockscan.h"
#include "core/numbertext.h"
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

// Each row of badInput_data is sent by its place column to one private helper that builds the bad
// situation and checks the outcome; csvImport runs its own table against a freshly made kit
// company per row.
class TestBadInput : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void badInput_data();
    void badInput();
    void csvImport_data();
    void csvImport();

private:
    void options(const QByteArray& input);
    void dataPath(const QByteArray& input);
    void settingsValue(const QByteArray& input);
    void storeValue(const QByteArray& input);
    void proposedCode(const QByteArray& input);

    // Lives as long as the test object and holds every dataPath case under its own "path-<kind>"
    // name, so rows never meet each other's folders.
    QTemporaryDir scratch_;
};

void TestBadInput::badInput_data() {
    QTest::addColumn<QString>("place");
    QTest::addColumn<QByteArray>("input");

    // Options: item number, a tab, the value.
    const QByteArray longText(5000, 'Z');
    // Each of option items 1 to 5 gets the same four bad values: nothing, 5000 characters,
    // non-numeric text and control characters, each after "<item>\t".
    for (int item = 1; item <= 5; ++item) {
        const QByteArray n = QByteArray::number(item) + '\t';
        QTest::addRow("option %d empty", item) << "option" << n;
        QTest::addRow("option %d very long", item) << "option" << n + longText;
        QTest::addRow("option %d not a number", item) << "option" << n + "x7,-";
        QTest::addRow("option %d control chars", item) << "option" << n + "\x01\x7f\n";
    }
    QTest::newRow("option prefix holds the delimiter") << "option" << QByteArray("1\tKIT-,PART");
    // A length far beyond an int; options() still requires suffixDigits to end within 0..30.
    QTest::newRow("option absurd length") << "option" << QByteArray("4\t99999999999999999");
    QTest::newRow("option negative length") << "option" << QByteArray("4\t-5");

    // These inputs are not paths but kinds that dataPath turns into a real situation on disk.
    QTest::newRow("path missing") << "path" << QByteArray("missing");
    QTest::newRow("path is a file") << "path" << QByteArray("file");
    QTest::newRow("path unreadable") << "path" << QByteArray("unreadable");
    QTest::newRow("path not a company") << "path" << QByteArray("empty");
    QTest::newRow("path garbage database") << "path" << QByteArray("garbage");
    QTest::newRow("path newer format") << "path" << QByteArray("newer");
    // dataPath turns this into a null QString path.
    QTest::newRow("path empty text") << "path" << QByteArray("");

    QTest::newRow("settings list value") << "settings" << QByteArray("a, b, c");
    // Text in QSettings' serialized-variant form instead of a plain value.
    QTest::newRow("settings byte junk") << "settings" << QByteArray("@Variant(\\0\\0\\0\\x7f)");

    QTest::newRow("store quantity not a number") << "store" << QByteArray("qty");
    QTest::newRow("store price not a number") << "store" << QByteArray("price");

    // WriteDuplicate is expected to refuse both codes and write nothing.
    QTest::newRow("proposed code of 31 characters") << "code" << QByteArray(31, 'K');
    QTest::newRow("proposed code empty") << "code" << QByteArray();
}

// A row whose place matches no branch runs no check and passes.
void TestBadInput::badInput() {
    QFETCH(QString, place);
    QFETCH(QByteArray, input);
    if (place == "option")
        options(input);
    else if (place == "path")
        dataPath(input);
    else if (place == "settings")
        settingsValue(input);
    else if (place == "store")
        storeValue(input);
    else if (place == "code")
        proposedCode(input);
}

void TestBadInput::options(const QByteArray& input) {
    const int tab = input.indexOf('\t');
    DuplicationOptions o = DuplicationOptions::defaults();
    // The text before the tab picks the item; the rest, undecoded, becomes its value.
    o.setItem(input.left(tab).toInt(), QString::fromUtf8(input.mid(tab + 1)));

    FakeStockData store;
    // Seven codes built around a '-' so every option value meets templates, numbered-looking codes
    // and bare fragments.
    for (const char* code : {"KIT", "KIT-001", "KIT-009", "KIT-0A", "PART1", "-001", "ZZZ-"})
        store.addRecord(QString::fromLatin1(code), {{"DESCRIPTION", "d"}});
    const CatalogueScan scan = ScanCatalogue(store, o, 2);
    // A bad option may change what is listed but must not stop the scan: all seven records are
    // still read.
    QCOMPARE(scan.recordsRead, 7);
    QVERIFY(scan.error.isEmpty());
    QVERIFY(o.suffixDigits() >= 0 && o.suffixDigits() <= 30);
    QVERIFY(o.multiplier() >= 0);
    for (const TemplateEntry& t : scan.templates) {
        // Copies are never listed, and the next code is always the template's own.
        QVERIFY(IsTemplateCode(t.code, o));
        // Whatever the options, a listed entry must pass IsTemplateCode and its proposed code must
        // extend its own code.
        QVERIFY(ProposedCode(t.code, o, t.tag).startsWith(t.code));
    }
}

void TestBadInput::dataPath(const QByteArray& input) {
    const QString kind = QString::fromLatin1(input);
    // Root ignores file permissions, so the unreadable case is run again as another user and
    // judged by that run.
    if (kind == "unreadable" && RunningAsRoot()) {
        const OtherUserRun run = RunTestAsOtherUser();
        QVERIFY2(run.passed, run.output.constData());
        return;
    }
    QString path = scratch_.filePath("path-" + kind);
    if (kind == "file") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a folder");
    } else if (kind == "unreadable") {
        QString error;
        QVERIFY(CreateCompany(path, "Locked", 2, 2, "12", &error));
        // The folder keeps only its owner's write right, so its contents cannot be listed or
        // opened.
        QFile::setPermissions(path, QFileDevice::WriteOwner);
        // Without this the case would test nothing, since the company would still open.
        QVERIFY2(!QFileInfo(path + "/" + kCompanyDatabaseFile).isReadable(),
                 "this user's rights ignore file permissions");
    } else if (kind == "empty") {
        QDir().mkpath(path);
    } else if (kind == "garbage") {
        QDir().mkpath(path);
        QFile f(path + "/" + kCompanyDatabaseFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The database file holds 4096 copies of one byte, so SQLite cannot open it as a database.
        f.write(QByteArray(4096, '\x5a'));
    } else if (kind == "newer") {
        QString error;
        QVERIFY(CreateCompany(path, "Future", 2, 2, "12", &error));
        sqlite3* db = nullptr;
        QVERIFY(sqlite3_open((path + "/" + kCompanyDatabaseFile).toLocal8Bit(), &db) == SQLITE_OK);
        // Lifts the stored schema_version to one the program does not know; the result of the
        // update is not checked.
        sqlite3_exec(db, "UPDATE meta SET value = '99' WHERE key = 'schema_version'", nullptr,
                     nullptr, nullptr);
        sqlite3_close(db);
    } else if (kind.isEmpty()) {
        path = QString();
    }

    const CompanyInfo info = ReadCompanyInfo(path);
    auto store = CreateCompanyStore();
    const bool connected = store->Connect(path, "MANAGER", "");
    // Rights are restored before the checks, since a failing QVERIFY returns at once and
    // QTemporaryDir could not remove a folder it cannot read.
    if (kind == "unreadable")
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner);
    // Both ReadCompanyInfo and Connect must refuse and say why, whatever the kind.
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
        // Writes the ini file directly so the value reaches SettingsStore exactly as given,
        // bypassing QSettings' own encoding.
        f.write("[Replikat]\nSettings\\SuffixLength=" + input + "\n");
    }
    MemorySecretStore secrets;
    SettingsStore settings(file, secrets);
    const DuplicationOptions o = settings.LoadOptions();
    QCOMPARE(o.suffixLength, DuplicationOptions::defaults().suffixLength);
    // The bad stored value is treated as absent: Read returns the default it was given.
    QCOMPARE(settings.Read("SuffixLength", "3"), QStringLiteral("3"));
    // QSettings reads a comma-separated ini value as a list, so only this row expects the
    // not-a-string error.
    if (input.contains(", "))
        QCOMPARE(settings.LastError(), QStringLiteral("Registry data not a string"));
}

void TestBadInput::csvImport_data() {
    QTest::addColumn<QByteArray>("input");
    // Refused rows name the line at fault as "Line N: "; the rest of the message may say anything.
    QTest::addColumn<QString>("refusal"); // how the message begins; "" when it imports
    // What it imported, a record each: "CODE|FIELD=value|FIELD=value...".
    QTest::addColumn<QStringList>("readBack");

    const QByteArray head = "STOCK_CODE,DESCRIPTION,SALES_PRICE\r\n";
    const QByteArray memoHead = "STOCK_CODE,MEMO,SALES_PRICE\r\n";
    // Doubled quotes inside a quoted cell read back as one quote, and the comma stays in the text.
    QTest::newRow("quoted commas and quotes")
        << head + "Q1,\"A, \"\"quoted\"\" one\",5\r\n"
        << QString() << QStringList{"Q1|DESCRIPTION=A, \"quoted\" one|SALES_PRICE=5"};
    // The UTF-8 byte-order mark before the header must be dropped, or the first column would not
    // be named STOCK_CODE.
    QTest::newRow("byte-order mark") << "\xEF\xBB\xBF" + head + "B1,With BOM,1\r\nB2,Second,2.5\r\n"
                                     << QString()
                                     << QStringList{"B1|DESCRIPTION=With BOM|SALES_PRICE=1",
                                                    "B2|DESCRIPTION=Second|SALES_PRICE=2.5"};
    // A line feed inside quotes stays in the memo; the record ends only at the CRLF after it.
    QTest::newRow("line break in a quoted cell")
        << memoHead + "M1,\"two\nlines\",3\r\nM2,after,4\r\n"
        << QString()
        << QStringList{"M1|MEMO=two\nlines|SALES_PRICE=3", "M2|MEMO=after|SALES_PRICE=4"};
    QTest::newRow("unterminated quote") << head + "U1,\"never closed,5\r\n"
                                        << "Line 2: " << QStringList();
    QTest::newRow("ragged row") << head + "R1,Ragged\r\nR2,Row,1,extra\r\n"
                                << "Line 2: " << QStringList();
    // One bad row refuses the whole file: G1 and G2 are not imported either.
    QTest::newRow("ragged row after good ones")
        << head + "G1,Good,1\r\nG2,Good,2\r\nR3,Row,1,extra\r\n"
        << "Line 4: " << QStringList();
    QTest::newRow("ragged row after a quoted line break")
        << memoHead + "G1,\"two\nlines\",1\r\nR2,Ragged\r\n"
        << "Line 4: " << QStringList();
    QTest::newRow("10000-character cell") << head + "L1," + QByteArray(10000, 'd') + ",1\r\n"
                                          << "Line 2: " << QStringList();
    QTest::newRow("unknown column")
        << QByteArray("STOCK_CODE,NO_SUCH\r\nX1,1\r\n") << "Line 1: " << QStringList();
    QTest::newRow("bad number") << head + "N1,Bad,1\r\nN2,Bad,twelve\r\n"
                                << "Line 3: " << QStringList();
    QTest::newRow("control character in a description") << head + "C1,Tab\there,1\r\n"
                                                        << "Line 2: " << QStringList();
    // KIT already exists in the kit company.
    QTest::newRow("duplicate code") << head + "KIT,Again,1\r\n"
                                    << "Line 2: " << QStringList();
    // The length is given because the bytes contain a NUL, where construction from a C string
    // would stop.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe\x01,\n\"\"\"", 9)
                            << "Line 1: " << QStringList();
}

// A file that imports is read back record by record; a refused one names the line at fault and
// leaves the company as it was.
void TestBadInput::csvImport() {
    QFETCH(QByteArray, input);
    QFETCH(QString, refusal);
    QFETCH(QStringList, readBack);
    QTemporaryDir dir;
    QString error;
    QVERIFY2(MakeKitCompany(dir.path(), &error), qPrintable(error));
    // Taken before the import so a refused file can be checked byte for byte against it.
    const QByteArray before = ExportAll(dir.path());
    int imported = 0;
    const bool ok = ImportCsvData(dir.path(), input, &error, &imported);
    if (refusal.isEmpty()) {
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(imported, readBack.size());
        for (const QString& expected : readBack) {
            const QStringList parts = expected.split(QLatin1Char('|'));
            QVector<QPair<QString, QString>> record;
            QVERIFY2(ReadStockRecord(dir.path(), parts[0], &record, &error), qPrintable(error));
            QMap<QString, QString> fields;
            for (const auto& f : record)
                fields.insert(f.first, f.second);
            QCOMPARE(fields.value("STOCK_CODE"), parts[0]);
            for (const QString& part : parts.mid(1)) {
                const QString name = part.section(QLatin1Char('='), 0, 0);
                // section(…, 1) keeps everything after the first '=', so a value holding '='
                // survives.
                const QString value = part.section(QLatin1Char('='), 1);
                // Number fields are compared by value, so a read-back "5.00" still matches an
                // expected "5".
                if (StockFields().at(FindStockField(name)).kind == FieldKind::Number)
                    QCOMPARE(LeadingNumber(fields.value(name)), LeadingNumber(value));
                else
                    QCOMPARE(fields.value(name), value);
            }
        }
        // The export grows by exactly the imported records, so nothing outside readBack was added.
        QCOMPARE(RowsByCode(ExportAll(dir.path())).size(),
                 RowsByCode(before).size() + readBack.size());
        return;
    }
    QVERIFY(!ok);
    QVERIFY2(error.startsWith(refusal), qPrintable(error));
    // A refused import leaves every record exactly as it was.
    QCOMPARE(ExportAll(dir.path()), before);
}

void TestBadInput::storeValue(const QByteArray& input) {
    // The company database itself refuses text in a number column, even when written past
    // the program straight into the file.
    QTemporaryDir dir;
    QString error;
    QVERIFY(MakeKitCompany(dir.path(), &error));
    const bool qty = input == "qty";
    // One case puts text into a kit's third component quantity, the other into a part's purchase
    // price.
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
    // The update must not succeed; the export below confirms no row was changed.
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
        // A bad quantity is shown as 0.00 with one warning naming the kit and slot 3.
        QCOMPARE(view.warnings.size(), 1);
        QVERIFY(view.warnings.first().contains("KIT"));
        QVERIFY(view.warnings.first().contains("3"));
        QCOMPARE(view.lines.at(0).qty, QStringLiteral("0.00"));
    } else {
        // A bad price costs the line at 0.00 and so leaves the product's cost at 0.00.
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
    // One valid line, so only the new code can cause the refusal.
    request.lines = {{"PART01", "1", "1", "Y"}};
    const DuplicateOutcome outcome = WriteDuplicate(*store, request);
    QVERIFY(!outcome.committed);
    QVERIFY(!outcome.error.isEmpty());
    store->Disconnect();
    // A refused save leaves the company byte-identical in its export.
    QCOMPARE(ExportAll(dir.path()), before);
}

QTEST_GUILESS_MAIN(TestBadInput)
#include "test_badinput.moc"
