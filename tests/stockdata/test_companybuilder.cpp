// Making and filling companies: CSV parsing, import and export, users, demo and generated
// companies.
#include "fixturecompany.h"

#include "samplecompanies/samplecompanies.h"
#include "stockdata/companybuilder.h"
#include "stockdata/companystore.h"
#include "stockdata/csv.h"
#include "stockdata/fieldcatalogue.h"

#include "core/numbertext.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace replikat;
using namespace replikat::test;

Q_DECLARE_METATYPE(QVector<QStringList>)

namespace {

QByteArray exportOf(const QString& dir) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QString error;
    if (!ExportCsv(dir, buffer, &error))
        qWarning("export: %s", qPrintable(error));
    return buffer.data();
}

QVector<QStringList> parsed(const QByteArray& csv) {
    QVector<QStringList> rows;
    QString error;
    if (!ParseCsv(csv, &rows, &error))
        qWarning("parse: %s", qPrintable(error));
    return rows;
}

QString rawText(const QString& dir, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    QString out;
    const QByteArray file =
        QFile::encodeName(QDir(dir).filePath(QString::fromLatin1(kCompanyDatabaseFile)));
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

} // namespace

class TestCompanyBuilder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parseCsv_data();
    void parseCsv();
    void parseCsvErrors_data();
    void parseCsvErrors();
    void csvRecordQuotesOnlyWhatNeedsIt();
    void importAddsRecords();
    void importIsAllOrNothing_data();
    void importIsAllOrNothing();
    void exportImportRoundTrip();
    void createCompanyRefuses_data();
    void createCompanyRefuses();
    void createCompanyNeverReplacesOne();
    void usersAreStoredAsHashes();
    void addUserRefuses_data();
    void addUserRefuses();
    void demoCompany();
    void practiceCompany();
    void generatedCompanyIsDeterministic();
    void generatedCompanyShape();
    void generateCountsEveryRecord();

private:
    QString newDir() { return dir_.filePath(QStringLiteral("d%1").arg(++made_)); }
    QTemporaryDir dir_;
    int made_ = 0;
};

void TestCompanyBuilder::parseCsv_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QVector<QStringList>>("rows");
    using Rows = QVector<QStringList>;
    QTest::newRow("plain CRLF") << QByteArray("a,b\r\n1,2\r\n") << Rows{{"a", "b"}, {"1", "2"}};
    QTest::newRow("LF, no final break") << QByteArray("a,b\n1,2") << Rows{{"a", "b"}, {"1", "2"}};
    QTest::newRow("lone CR") << QByteArray("a\r1") << Rows{{"a"}, {"1"}};
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF"
                                                   "a,b\r\n")
                                     << Rows{{"a", "b"}};
    QTest::newRow("quoted comma") << QByteArray("\"x,y\",z\r\n") << Rows{{"x,y", "z"}};
    QTest::newRow("doubled quote") << QByteArray("\"say \"\"hi\"\"\"\r\n") << Rows{{"say \"hi\""}};
    QTest::newRow("quoted line breaks")
        << QByteArray("\"a\r\nb\nc\",d\r\n") << Rows{{"a\r\nb\nc", "d"}};
    QTest::newRow("empty fields") << QByteArray(",,\r\n") << Rows{{"", "", ""}};
    QTest::newRow("trailing comma at end") << QByteArray("a,") << Rows{{"a", ""}};
    QTest::newRow("empty quoted") << QByteArray("\"\",x\r\n") << Rows{{"", "x"}};
    QTest::newRow("blank line") << QByteArray("a\r\n\r\nb\r\n") << Rows{{"a"}, {""}, {"b"}};
    QTest::newRow("empty input") << QByteArray() << Rows{};
    QTest::newRow("spaces kept") << QByteArray(" a , b ") << Rows{{" a ", " b "}};
    QTest::newRow("UTF-8") << QByteArray("B\xC3\xA4nk,\xE2\x82\xAC")
                           << Rows{{QString::fromUtf8("Bänk"), QString::fromUtf8("€")}};
}

void TestCompanyBuilder::parseCsv() {
    QFETCH(QByteArray, csv);
    QFETCH(QVector<QStringList>, rows);
    QVector<QStringList> out;
    QString error;
    QVERIFY2(ParseCsv(csv, &out, &error), qPrintable(error));
    QCOMPARE(out, rows);
}

void TestCompanyBuilder::parseCsvErrors_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("message");
    QTest::newRow("open quote") << QByteArray("a\r\n\"never closed\r\nmore")
                                << "Line 2: a quoted field is not closed";
    QTest::newRow("quote inside") << QByteArray("a\r\nb\"c\r\n") << "Line 2: a quote inside";
    QTest::newRow("after closing quote")
        << QByteArray("\"a\r\nb\"x,1\r\n") << "Line 2: text after the closing quote";
    QTest::newRow("not UTF-8") << QByteArray("a,\xFF\xFE\r\n") << "not UTF-8";
}

void TestCompanyBuilder::parseCsvErrors() {
    QFETCH(QByteArray, csv);
    QFETCH(QString, message);
    QVector<QStringList> out;
    QString error;
    QVERIFY(!ParseCsv(csv, &out, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
}

void TestCompanyBuilder::csvRecordQuotesOnlyWhatNeedsIt() {
    const QStringList fields{"plain", "a,b", "say \"x\"", "two\nlines", "", QString::fromUtf8("Ø")};
    const QByteArray record = CsvRecord(fields);
    QCOMPARE(record, QByteArray("plain,\"a,b\",\"say \"\"x\"\"\",\"two\nlines\",,\xC3\x98\r\n"));
    QCOMPARE(parsed(record), (QVector<QStringList>{fields}));
}

void TestCompanyBuilder::importAddsRecords() {
    const QString dir = newDir();
    QString error;
    QVERIFY2(CreateCompany(dir, QStringLiteral("Import Ltd"), 2, 2, QStringLiteral("12"), &error),
             qPrintable(error));
    int imported = 0;
    const QByteArray csv = "\xEF\xBB\xBFstock_code,DESCRIPTION,SALES_PRICE,MEMO\r\n"
                           "X1,First,12.50,\"two\r\nlines\"\r\n"
                           "\r\n"
                           "X2,Second,,\r\n";
    QVERIFY2(ImportCsvData(dir, csv, &error, &imported), qPrintable(error));
    QCOMPARE(imported, 2);
    QVector<QPair<QString, QString>> fields;
    QVERIFY(ReadStockRecord(dir, QStringLiteral("X1"), &fields, &error));
    QCOMPARE(fields.at(0), qMakePair(QStringLiteral("STOCK_CODE"), QStringLiteral("X1")));
    QCOMPARE(fields.at(2), qMakePair(QStringLiteral("SALES_PRICE"), QStringLiteral("12.5")));
    QVERIFY(fields.contains(qMakePair(QStringLiteral("MEMO"), QStringLiteral("two\r\nlines"))));
    QCOMPARE(fields.size(), StockFields().size());
    QVERIFY(ReadStockRecord(dir, QStringLiteral("X2"), &fields, &error));
    QCOMPARE(fields.at(2).second, QStringLiteral("0")); // an empty number cell is 0
    QVERIFY(!ReadStockRecord(dir, QStringLiteral("X3"), &fields, &error));
    QVERIFY(error.contains(QStringLiteral("not found")));
}

void TestCompanyBuilder::importIsAllOrNothing_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("message");
    const QByteArray header = "STOCK_CODE,DESCRIPTION,SALES_PRICE\r\n";
    QTest::newRow("unknown column")
        << QByteArray("STOCK_CODE,COLOUR\r\nN1,red\r\n") << "Line 1: unknown column \"COLOUR\"";
    QTest::newRow("column twice") << QByteArray("STOCK_CODE,MEMO,memo\r\nN1,a,b\r\n")
                                  << "Line 1: column MEMO appears twice";
    QTest::newRow("no code column")
        << QByteArray("DESCRIPTION\r\nx\r\n") << "Line 1: there is no STOCK_CODE column";
    QTest::newRow("bad number") << header + "N1,One,1\r\nN2,Two,abc\r\n"
                                << "Line 3: SALES_PRICE must be a number";
    QTest::newRow("duplicate in file") << header + "N1,One,1\r\nN2,Two,2\r\nN1,Again,3\r\n"
                                       << "Line 4: stock code N1 already exists";
    QTest::newRow("duplicate of existing") << header + "N1,One,1\r\nABC,Two,2\r\n"
                                           << "Line 3: stock code ABC already exists";
    QTest::newRow("long description") << header + "N1," + QByteArray(61, 'd') + ",1\r\n"
                                      << "Line 2: DESCRIPTION is longer than 60";
    QTest::newRow("long code") << header + QByteArray(31, 'C') + ",x,1\r\n"
                               << "Line 2: STOCK_CODE is longer than 30";
    QTest::newRow("empty code") << header + "N1,One,1\r\n,Two,2\r\n"
                                << "Line 3: STOCK_CODE is empty";
    QTest::newRow("field count") << header + "N1,One\r\n"
                                 << "Line 2: 2 fields where the header has 3";
    QTest::newRow("line numbers count quoted breaks")
        << QByteArray("STOCK_CODE,MEMO,SALES_PRICE\r\nN1,\"a\r\nb\r\nc\",1\r\nN2,Two,x\r\n")
        << "Line 5: SALES_PRICE";
    QTest::newRow("broken quoting") << header + "N1,One,1\r\nN2,\"Two,2\r\n"
                                    << "Line 3: a quoted field is not closed";
    QTest::newRow("empty file") << QByteArray() << "empty";
}

void TestCompanyBuilder::importIsAllOrNothing() {
    QFETCH(QByteArray, csv);
    QFETCH(QString, message);
    const QString dir = CopyFixtureCompany(newDir());
    const QByteArray before = exportOf(dir);
    QVERIFY(!before.isEmpty());
    QString error;
    int imported = -1;
    QVERIFY(!ImportCsvData(dir, csv, &error, &imported));
    QVERIFY2(error.contains(message), qPrintable(error));
    QCOMPARE(imported, 0);
    QCOMPARE(exportOf(dir), before);
}

void TestCompanyBuilder::exportImportRoundTrip() {
    const QString demo = newDir();
    QString error;
    QVERIFY2(CreateDemoCompany(demo, false, &error), qPrintable(error));
    const QString file = dir_.filePath(QStringLiteral("demo.csv"));
    QVERIFY2(ExportCsv(demo, file, &error), qPrintable(error));
    const QString copy = newDir();
    QVERIFY(CreateCompany(copy, QStringLiteral("Copy Ltd"), 2, 2, QStringLiteral("12"), &error));
    int imported = 0;
    QVERIFY2(ImportCsv(copy, file, &error, &imported), qPrintable(error));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray original = f.readAll();
    QCOMPARE(exportOf(copy), original);
    QCOMPARE(parsed(original).first(), StockFieldNames());
    QCOMPARE(imported, parsed(original).size() - 1);
}

void TestCompanyBuilder::createCompanyRefuses_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("qtyDp");
    QTest::addColumn<int>("unitDp");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("message");
    QTest::newRow("no name") << "  " << 2 << 2 << "12"
                             << "name";
    QTest::newRow("negative places") << "A" << -1 << 2 << "12"
                                     << "Decimal places";
    QTest::newRow("too many places") << "A" << 2 << 16 << "12"
                                     << "Decimal places";
    QTest::newRow("version not a number") << "A" << 2 << 2 << "v12"
                                          << "data version";
}

void TestCompanyBuilder::createCompanyRefuses() {
    QFETCH(QString, name);
    QFETCH(int, qtyDp);
    QFETCH(int, unitDp);
    QFETCH(QString, version);
    QFETCH(QString, message);
    const QString dir = newDir();
    QString error;
    QVERIFY(!CreateCompany(dir, name, qtyDp, unitDp, version, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
    QVERIFY(!IsCompanyFolder(dir));
}

void TestCompanyBuilder::createCompanyNeverReplacesOne() {
    const QString dir = CopyFixtureCompany(newDir());
    QString error;
    QVERIFY(!CreateCompany(dir, QStringLiteral("Other"), 2, 2, QStringLiteral("12"), &error));
    QVERIFY(error.contains(QStringLiteral("already holds a company")));
    QCOMPARE(ReadCompanyInfo(dir).name, QStringLiteral("Fixture Ltd"));
    QVERIFY(!CreateDemoCompany(dir, false, &error));
    QCOMPARE(ReadCompanyInfo(dir).name, QStringLiteral("Fixture Ltd"));
    // No temporary database was left behind.
    const QStringList files = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    QVERIFY(files.contains(QString::fromLatin1(kCompanyDatabaseFile)));
    for (const QString& name : files)
        QVERIFY2(!name.contains(QStringLiteral(".new-")), qPrintable(name));
    // A file where the folder should be.
    const QString file = dir_.filePath(QStringLiteral("a-file"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QVERIFY(!CreateCompany(file, QStringLiteral("X"), 2, 2, QStringLiteral("12"), &error));
    QVERIFY(error.contains(QStringLiteral("not a folder")));
}

void TestCompanyBuilder::usersAreStoredAsHashes() {
    const QString dir = newDir();
    QString error;
    QVERIFY(CreateCompany(dir, QStringLiteral("Users Ltd"), 2, 2, QStringLiteral("12"), &error));
    QVERIFY2(AddUser(dir, QStringLiteral("Clerk"), QStringLiteral("correct horse"), &error),
             qPrintable(error));
    const QString hash = rawText(dir, "SELECT password_hash FROM users");
    QVERIFY(hash.startsWith(QStringLiteral("$argon2id$")));
    QVERIFY(!hash.contains(QStringLiteral("correct")));
    QCOMPARE(rawText(dir, "SELECT name FROM users"), QStringLiteral("Clerk"));
    QFile f(QDir(dir).filePath(QString::fromLatin1(kCompanyDatabaseFile)));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(!f.readAll().contains("correct horse"));
    auto store = CreateCompanyStore();
    QVERIFY2(store->Connect(dir, QStringLiteral("CLERK"), QStringLiteral("correct horse")),
             qPrintable(store->LastError()));
}

void TestCompanyBuilder::addUserRefuses_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("message");
    QTest::newRow("existing, other case") << "manager"
                                          << "already exists";
    QTest::newRow("empty") << ""
                           << "empty";
    QTest::newRow("surrounding space") << " BOB"
                                       << "space";
    QTest::newRow("control character") << "BO\nB"
                                       << "control";
    QTest::newRow("31 characters") << QString(31, 'U') << "30";
}

void TestCompanyBuilder::addUserRefuses() {
    QFETCH(QString, user);
    QFETCH(QString, message);
    const QString dir = CopyFixtureCompany(newDir());
    QString error;
    QVERIFY(!AddUser(dir, user, QStringLiteral("pw"), &error));
    QVERIFY2(error.contains(message), qPrintable(error));
    QCOMPARE(rawText(dir, "SELECT count(*) FROM users"), QStringLiteral("2"));
}

void TestCompanyBuilder::demoCompany() {
    const QString dir = newDir();
    QString error;
    QVERIFY2(CreateDemoCompany(dir, false, &error), qPrintable(error));
    const CompanyInfo info = ReadCompanyInfo(dir);
    QCOMPARE(info.name, QStringLiteral("Replikat Demo Ltd"));
    QVERIFY(LeadingNumber(info.dataVersion) >= 12);

    auto store = CreateCompanyStore();
    QVERIFY2(store->Connect(dir, QStringLiteral("MANAGER"), QString()),
             qPrintable(store->LastError()));
    QCOMPARE(store->GetSetupField(QStringLiteral("STOCK_QTYDP")), QStringLiteral("2"));
    QCOMPARE(store->GetSetupField(QStringLiteral("STOCK_UNITDP")), QStringLiteral("2"));

    // Read everything once, as the list pass does.
    QStringList codes;
    QHash<QString, QStringList> boms;
    QSet<QString> withDiscounts;
    QSet<QString> withMultiLineNotes;
    QSet<QString> pricedComponents;
    store->StartStockScan(QString(), QString());
    while (store->NextStock()) {
        const QString code = store->GetStockField(QStringLiteral("STOCK_CODE"));
        codes << code;
        QStringList bom;
        for (int slot = 1; slot <= 50; ++slot) {
            const QString c = store->GetStockField(ComponentCodeFieldName(slot));
            if (!c.isEmpty())
                bom << c;
        }
        if (!bom.isEmpty())
            boms.insert(code, bom);
        else if (LeadingNumber(store->GetStockField(QStringLiteral("LAST_PURCHASE_PRICE"))) > 0)
            pricedComponents << code;
        if (LeadingNumber(store->GetStockField(QStringLiteral("DISC_ALEVEL_1_QTY"))) > 0)
            withDiscounts << code;
        if (store->GetStockField(QStringLiteral("MEMO")).contains(QLatin1Char('\n')))
            withMultiLineNotes << code;
    }
    // With the default options (delimiter "-", three digits) a copy is CODE-NNN.
    static const QRegularExpression copyPattern(QStringLiteral("^(.+)-(\\d{3})$"));
    QSet<QString> templatesWithCopies;
    for (const QString& code : codes) {
        const auto m = copyPattern.match(code);
        if (m.hasMatch()) {
            QVERIFY2(codes.contains(m.captured(1)), qPrintable(code));
            templatesWithCopies << m.captured(1);
        }
    }
    QCOMPARE(templatesWithCopies.size(), 12);
    for (const QString& t : templatesWithCopies)
        QVERIFY2(boms.contains(t), qPrintable(t));
    QVERIFY(pricedComponents.size() >= 50);
    int fifty = 0;
    int varied = 0;
    QStringList missing;
    for (auto it = boms.cbegin(); it != boms.cend(); ++it) {
        fifty += it.value().size() == 50;
        varied += it.value().size() < 10;
        for (const QString& c : it.value())
            if (!codes.contains(c))
                missing << c;
    }
    QVERIFY(fifty >= 1);
    QVERIFY(varied >= 1);
    QVERIFY(!missing.isEmpty());
    QVERIFY(withDiscounts.size() >= 3);
    QVERIFY(withMultiLineNotes.size() >= 3);
}

void TestCompanyBuilder::practiceCompany() {
    const QString dir = newDir();
    QString error;
    QVERIFY2(CreateDemoCompany(dir, true, &error), qPrintable(error));
    const CompanyInfo info = ReadCompanyInfo(dir);
    QCOMPARE(info.name, QStringLiteral("Replikat Practice Ltd"));
    QVERIFY(LeadingNumber(info.dataVersion) < 12);
    auto store = CreateCompanyStore();
    QVERIFY2(store->Connect(dir, QStringLiteral("manager"), QString()),
             qPrintable(store->LastError()));
    // Products with more than 10 components show the 10-slot rule.
    QVERIFY(store->FindStock(QStringLiteral("BIKE-TOUR")));
    QVERIFY(!store->GetStockField(QStringLiteral("COMPONENT_CODE_11")).isEmpty());
}

void TestCompanyBuilder::generatedCompanyIsDeterministic() {
    const QString a = newDir();
    const QString b = newDir();
    const QString c = newDir();
    QString error;
    QVERIFY2(GenerateCompany(a, 400, 7, &error), qPrintable(error));
    QVERIFY2(GenerateCompany(b, 400, 7, &error), qPrintable(error));
    QVERIFY2(GenerateCompany(c, 400, 8, &error), qPrintable(error));
    const QByteArray ea = exportOf(a);
    QCOMPARE(exportOf(b), ea);
    QVERIFY(exportOf(c) != ea);
}

void TestCompanyBuilder::generateCountsEveryRecord() {
    QString error;
    QVector<int> counted;
    QVERIFY2(GenerateCompany(newDir(), 300, 5, &error, [&](int done) { counted << done; }),
             qPrintable(error));
    QCOMPARE(counted.size(), 300);
    for (int i = 0; i < counted.size(); ++i)
        QCOMPARE(counted.at(i), i + 1);
}

void TestCompanyBuilder::generatedCompanyShape() {
    const QString dir = newDir();
    QString error;
    QVERIFY2(GenerateCompany(dir, 1000, 3, &error), qPrintable(error));
    const QVector<QStringList> rows = parsed(exportOf(dir));
    QCOMPARE(rows.size(), 1001);
    const int codeCol = 0;
    static const QRegularExpression copyPattern(QStringLiteral("^(.+)-(\\d{3})$"));
    int components = 0;
    int templates = 0;
    int copies = 0;
    int emptyBoms = 0;
    int fullBoms = 0;
    QSet<QString> codes;
    for (int r = 1; r < rows.size(); ++r)
        codes << rows[r][codeCol];
    const int firstSlot = StockFieldNames().indexOf(QStringLiteral("COMPONENT_CODE_1"));
    for (int r = 1; r < rows.size(); ++r) {
        const QString& code = rows[r][codeCol];
        if (code.startsWith(QStringLiteral("PART"))) {
            ++components;
            continue;
        }
        const auto m = copyPattern.match(code);
        if (m.hasMatch()) {
            ++copies;
            QVERIFY(codes.contains(m.captured(1)));
        } else {
            ++templates;
        }
        int lines = 0;
        for (int slot = 0; slot < 50; ++slot) {
            const QString c = rows[r][firstSlot + 2 * slot];
            if (!c.isEmpty()) {
                ++lines;
                QVERIFY(codes.contains(c));
            }
        }
        emptyBoms += lines == 0;
        fullBoms += lines == 50;
    }
    QCOMPARE(components, 400);
    QCOMPARE(templates, 100);
    QCOMPARE(copies, 500);
    QVERIFY(emptyBoms > 0);
    QVERIFY(fullBoms > 0);
}

QTEST_GUILESS_MAIN(TestCompanyBuilder)
#include "test_companybuilder.moc"
