// Hostile and unlucky CSV files against the import, and spreadsheet formulas against the
// export: each row is an attack with the sound result it must meet.
#include "stockdata/companybuilder.h"
#include "stockdata/companystore.h"
#include "stockdata/csv.h"
#include "stockdata/fieldcatalogue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace replikat;

namespace {

// Runs unusual and hostile CSV input through ImportCsv and stored values through ExportCsv. Each
// import must either succeed with exact field values or fail with an expected message, no imported
// rows and an unchanged company. Every test row makes a fresh company under dir_, named co1, co2
// and so on from made_, so no row sees another's data. fieldOf reads one stored field and exportOf
// a whole export as bytes; the export puts a quote before formula-like text that a later import
// takes off again, and storeWrites checks that a store session refuses the same control
// characters.
QString dataFile(const QString& name) {
    return QStringLiteral(REPLIKAT_IMPORT_DATA "/") + name;
}

// Returns one field of a stock record, or a bracketed note naming the read error or the missing
// field, so a failed lookup shows in QCOMPARE's output instead of comparing as empty.
QString fieldOf(const QString& dir, const QString& code, const QString& field) {
    QVector<QPair<QString, QString>> fields;
    QString error;
    if (!ReadStockRecord(dir, code, &fields, &error))
        return QStringLiteral("<%1>").arg(error);
    for (const auto& [name, value] : fields) {
        if (name == field)
            return value;
    }
    return QStringLiteral("<no field %1>").arg(field);
}

// Exports the company to a file in a temporary folder and returns its bytes, or the error in angle
// brackets; comparing two results shows whether a company changed.
QByteArray exportOf(const QString& dir) {
    QByteArray bytes;
    QFile none;
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("out.csv"));
    QString error;
    if (!ExportCsv(dir, file, &error))
        return "<" + error.toUtf8() + ">";
    QFile f(file);
    // The file is read before tmp goes out of scope, because QTemporaryDir removes its folder
    // then.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using Checks = QVector<QStringList>; // {code, field, expected value}

} // namespace

class TestImportAttacks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void import_data();
    void import();
    void formulasRoundTrip_data();
    void formulasRoundTrip();
    void storeWrites_data();
    void storeWrites();

private:
    // One temporary folder for the whole test object; each row's company gets a new subfolder
    // inside it.
    QTemporaryDir dir_;
    // Counter behind the co<n> folder names; it is incremented before use, so the first folder is
    // co1.
    int made_ = 0;
};

void TestImportAttacks::import_data() {
    // A file name under the import data folder, or an absolute path, or, when `file` is empty,
    // the bytes of `generated`.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("generated");
    QTest::addColumn<QString>("message"); // empty: the import must succeed
    QTest::addColumn<Checks>("checks");

    // A control character in a single-line field is refused with the line, the field, an escaped
    // form of the character and sometimes its place, here character 2 of the code.
    QTest::newRow("line feed in a code")
        << "code-line-feed.csv" << QByteArray()
        << "Line 2: STOCK_CODE holds a control character (\\n) at character 2" << Checks{};
    QTest::newRow("tab in a code")
        << "code-tab.csv" << QByteArray() << "Line 2: STOCK_CODE holds a control character (\\t)"
        << Checks{};
    QTest::newRow("NUL in a code")
        << "code-nul.csv" << QByteArray()
        << "Line 2: STOCK_CODE holds a control character (\\0) at character 2" << Checks{};
    QTest::newRow("escape sequence in a description")
        << "description-escape.csv" << QByteArray()
        << "Line 2: DESCRIPTION holds a control character (\\x1B)" << Checks{};
    QTest::newRow("line break in a component code")
        << "component-code-line-break.csv" << QByteArray()
        << "Line 2: COMPONENT_CODE_1 holds a control character (\\r)" << Checks{};
    QTest::newRow("NUL in the notes") << "memo-nul.csv" << QByteArray()
                                      << "Line 2: MEMO holds a control character (\\0)" << Checks{};
    // MEMO accepts carriage returns, line feeds and tabs, though a NUL in it is refused above.
    QTest::newRow("line breaks and tab in the notes")
        << "memo-line-breaks.csv" << QByteArray() << QString()
        << Checks{{"M1", "MEMO", "first line\r\n\tindented\r\nlast"}};
    QTest::newRow("guarded formulas come back as written")
        << "guarded-formulas.csv" << QByteArray() << QString()
        << Checks{{"F1", "DESCRIPTION", "=HYPERLINK(\"http://x.io\",\"Bank\")"},
                  {"F1", "MEMO", "@SUM(A1)"},
                  {"F2", "DESCRIPTION", "'plain"},
                  {"F2", "MEMO", "'+twice"}};
    // A formula without a guard is accepted and stored as plain text.
    QTest::newRow("an unguarded formula is kept as text")
        << "raw-formula.csv" << QByteArray() << QString() << Checks{{"P2", "DESCRIPTION", "=1+2"}};
    // Signs in numeric fields are not treated as formula signs, so -2.5 stays -2.5.
    QTest::newRow("signed numbers stay numbers")
        << "signed-numbers.csv" << QByteArray() << QString()
        << Checks{{"P1", "SALES_PRICE", "-2.5"}, {"P1", "LAST_PURCHASE_PRICE", "3"}};
    // /dev/zero never ends, so this row can pass only if reading stops at the field length limit.
    QTest::newRow("endless NUL bytes (/dev/zero)")
        << "/dev/zero" << QByteArray() << "Line 1: a field is longer than" << Checks{};
    // The root folder exists but cannot be read as a file.
    QTest::newRow("a folder") << "/" << QByteArray() << "cannot be read" << Checks{};

    // A memo exactly LongestFieldLength bytes long must still import intact, so the limit itself
    // is allowed.
    const QByteArray longest(LongestFieldLength(), 'm');
    QTest::newRow("the longest notes fit")
        << QString() << "STOCK_CODE,MEMO\r\nL1," + longest + "\r\n"
        << QString() << Checks{{"L1", "MEMO", QString::fromLatin1(longest)}};
    QTest::newRow("a line without an end")
        << QString() << "STOCK_CODE,MEMO\r\nL1,ok\r\nL2," + QByteArray(4 * 1024 * 1024, 'x')
        << "Line 3: a field is longer than" << Checks{};
    QTest::newRow("a quoted field never closed")
        << QString() << "STOCK_CODE,MEMO\r\nL1,\"" + QByteArray(4 * 1024 * 1024, '\n')
        << "Line 2: a field is longer than" << Checks{};
    QTest::newRow("commas without end")
        << QString() << "STOCK_CODE\r\n" + QByteArray(1024 * 1024, ',') << "Line 2: more than"
        << Checks{};
    // Each component code slot gets 10000 characters, so the row is refused for the length of its
    // line rather than for any one field.
    QByteArray wide = "STOCK_CODE";
    for (int slot = 1; slot <= kComponentSlots; ++slot)
        wide += "," + ComponentCodeFieldName(slot).toLatin1();
    wide += "\r\nW1";
    for (int slot = 1; slot <= kComponentSlots; ++slot)
        wide += "," + QByteArray(10000, 'c');
    QTest::newRow("a line longer than any record") << QString() << wide + "\r\n"
                                                   << "Line 2: the line is longer than" << Checks{};
    QTest::newRow("not UTF-8 in a later line")
        << QString() << QByteArray("STOCK_CODE\r\nA1\r\nA\xC3(\r\n")
        << "Line 3: the file is not UTF-8" << Checks{};
}

void TestImportAttacks::import() {
    QFETCH(QString, file);
    QFETCH(QByteArray, generated);
    QFETCH(QString, message);
    QFETCH(Checks, checks);
    const QString company = dir_.filePath(QStringLiteral("co%1").arg(++made_));
    QString error;
    QVERIFY2(
        CreateCompany(company, QStringLiteral("Attacked Ltd"), 2, 2, QStringLiteral("12"), &error),
        qPrintable(error));
    // The export taken before importing is compared at the end to show that a refused import
    // changed nothing.
    const QByteArray before = exportOf(company);
    if (file.isEmpty()) {
        // Every generated row reuses generated.csv; Truncate drops the previous row's longer
        // contents.
        file = dir_.filePath(QStringLiteral("generated.csv"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(generated);
    } else if (!QDir::isAbsolutePath(file)) {
        file = dataFile(file);
    }
    // imported starts at -1, so comparing it with 0 shows ImportCsv set the count even when it
    // failed.
    int imported = -1;
    const bool ok = ImportCsv(company, file, &error, &imported);
    if (message.isEmpty()) {
        QVERIFY2(ok, qPrintable(error));
        for (const QStringList& c : checks)
            QCOMPARE(fieldOf(company, c[0], c[1]), c[2]);
        return;
    }
    QVERIFY(!ok);
    QVERIFY2(error.contains(message), qPrintable(VisibleControls(error)));
    QCOMPARE(imported, 0);
    QCOMPARE(exportOf(company), before);
}

// cell gets a leading quote when value starts with =, +, -, @, tab or carriage return, or with a
// quote followed by one of these; ''. 'tis, a=b and numbers stay as they are.
void TestImportAttacks::formulasRoundTrip_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("cell"); // as the export writes it, before CSV quoting
    QTest::newRow("equals") << "DESCRIPTION"
                            << "=1+2"
                            << "'=1+2";
    QTest::newRow("plus") << "DESCRIPTION"
                          << "+1"
                          << "'+1";
    QTest::newRow("minus") << "DESCRIPTION"
                           << "-1+cmd"
                           << "'-1+cmd";
    QTest::newRow("at") << "DESCRIPTION"
                        << "@SUM(A1)"
                        << "'@SUM(A1)";
    QTest::newRow("tab") << "MEMO"
                         << "\t=1"
                         << "'\t=1";
    QTest::newRow("carriage return") << "MEMO"
                                     << "\r=1"
                                     << "'\r=1";
    QTest::newRow("hyperlink") << "DESCRIPTION"
                               << "=HYPERLINK(\"x.io\",\"Bank\")"
                               << "'=HYPERLINK(\"x.io\",\"Bank\")";
    QTest::newRow("already a quote") << "DESCRIPTION"
                                     << "'=x"
                                     << "''=x";
    QTest::newRow("quotes only") << "DESCRIPTION"
                                 << "''"
                                 << "''";
    QTest::newRow("plain quote") << "DESCRIPTION"
                                 << "'tis"
                                 << "'tis";
    QTest::newRow("formula sign later") << "DESCRIPTION"
                                        << "a=b"
                                        << "a=b";
    QTest::newRow("code of a component") << "COMPONENT_CODE_1"
                                         << "-PART"
                                         << "'-PART";
    // The price -2.5 stays unguarded, unlike the text -1+cmd above.
    QTest::newRow("number stays a number") << "SALES_PRICE"
                                           << "-2.5"
                                           << "-2.5";
}

// Imports the value into one company and checks the exported cell; it then exports to a file,
// imports that into a second company and expects the same value and the same export bytes.
void TestImportAttacks::formulasRoundTrip() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, cell);
    const QString first = dir_.filePath(QStringLiteral("co%1").arg(++made_));
    const QString second = dir_.filePath(QStringLiteral("co%1").arg(++made_));
    QString error;
    for (const QString& dir : {first, second})
        QVERIFY2(
            CreateCompany(dir, QStringLiteral("Round Ltd"), 2, 2, QStringLiteral("12"), &error),
            qPrintable(error));
    // The value goes in guarded, so it arrives exactly as it is.
    const QByteArray csv = "STOCK_CODE," + field.toLatin1() + "\r\n" +
                           CsvRecord({QStringLiteral("R1"), GuardCell(value)});
    QVERIFY2(ImportCsvData(first, csv, &error), qPrintable(error));
    QCOMPARE(fieldOf(first, QStringLiteral("R1"), field), value);

    const QByteArray exported = exportOf(first);
    QVector<QStringList> rows;
    // ParseCsv undoes the CSV quoting and leaves each cell as the export wrote it; rows[0] is the
    // header and rows[1] the only record.
    QVERIFY2(ParseCsv(exported, &rows, &error), qPrintable(error));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[1].at(FindStockField(field)), cell);

    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("round.csv"));
    QVERIFY2(ExportCsv(first, file, &error), qPrintable(error));
    QVERIFY2(ImportCsv(second, file, &error), qPrintable(error));
    QCOMPARE(fieldOf(second, QStringLiteral("R1"), field), value);
    // Identical export bytes show that the re-import removed the guard exactly once and stored
    // nothing else.
    QCOMPARE(exportOf(second), exported);
}

void TestImportAttacks::storeWrites_data() {
    // The same field rules hold for a session's writes: what import refuses, the store
    // refuses too, with the control character shown rather than cutting the message.
    QTest::addColumn<QString>("code"); // AddStock's code
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("field"); // then PutStockField(field, value) when given
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message"); // empty: every call succeeds
    QTest::newRow("line feed in a new code")
        << "N\n1"
        << "x" << QString() << QString() << "STOCK_CODE holds a control character (\\n)";
    // The NUL is joined in as a QChar, because inside a string literal it would end the text.
    QTest::newRow("NUL in a new code")
        << QStringLiteral("N") + QChar(0) + QStringLiteral("3") << "x" << QString() << QString()
        << "STOCK_CODE holds a control character (\\0) at character 2";
    QTest::newRow("tab in a new description")
        << "T1"
        << "a\tb" << QString() << QString() << "DESCRIPTION holds a control character (\\t)";
    QTest::newRow("escape in a custom field") << "T2"
                                              << "x"
                                              << "CUSTOM_1"
                                              << "\x1b[2J"
                                              << "CUSTOM_1 holds a control character (\\x1B)";
    QTest::newRow("line break in a component code")
        << "T3"
        << "x"
        << "COMPONENT_CODE_2"
        << "A\r\nB"
        << "COMPONENT_CODE_2 holds a control character (\\r)";
    // As in import, MEMO keeps carriage returns, line feeds and tabs but refuses DEL.
    QTest::newRow("notes keep their lines") << "T4"
                                            << "x"
                                            << "MEMO"
                                            << "one\r\n\ttwo" << QString();
    QTest::newRow("DEL in notes") << "T5"
                                  << "x"
                                  << "MEMO"
                                  << "a\x7f"
                                  << "MEMO holds a control character (\\x7F)";
}

// Opens a session as MANAGER on a fresh company, adds the item, writes and reads back the field
// when one is given, then checks the outcome against message.
void TestImportAttacks::storeWrites() {
    QFETCH(QString, code);
    QFETCH(QString, description);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, message);
    const QString company = dir_.filePath(QStringLiteral("co%1").arg(++made_));
    QString error;
    QVERIFY2(
        CreateCompany(company, QStringLiteral("Session Ltd"), 2, 2, QStringLiteral("12"), &error),
        qPrintable(error));
    // A MANAGER user with an empty password is added so that Connect can log in without one.
    QVERIFY2(AddUser(company, QStringLiteral("MANAGER"), QString(), &error), qPrintable(error));
    auto store = CreateCompanyStore();
    QVERIFY2(store->Connect(company, QStringLiteral("MANAGER"), QString()),
             qPrintable(store->LastError()));
    bool ok = store->AddStock(code, description);
    // PutStockField runs only after AddStock succeeds, so a refused code or description ends the
    // row with AddStock's error.
    if (ok && !field.isEmpty()) {
        ok = store->PutStockField(field, value);
        // A write that succeeds must read back unchanged, which shows MEMO's line breaks are kept.
        if (ok)
            QCOMPARE(store->GetStockField(field), value);
    }
    if (message.isEmpty())
        QVERIFY2(ok, qPrintable(store->LastError()));
    else
        QVERIFY2(!ok && store->LastError().contains(message), qPrintable(store->LastError()));
    // Disconnect runs only when every check passed, since QVERIFY2 and QCOMPARE return from the
    // slot on failure.
    store->Disconnect();
}

// Runs the slots without a GUI application object.
QTEST_GUILESS_MAIN(TestImportAttacks)
#include "test_importattacks.moc"
