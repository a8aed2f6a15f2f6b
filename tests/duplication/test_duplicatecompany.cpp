/*
 * Runs the duplication path end to end against a company created on disk in a temporary directory
 * and filled from CSV. init gives each test a fresh company and a connected store; cleanup
 * disconnects it before the directory goes. One test reads a product view, hands its lines to
 * WriteDuplicate, then reads records back with ReadStockRecord to compare the copy field by field.
 * Others scan the catalogue for templates and sequences, and check that an existing code or a
 * refused memo leaves the company unchanged.
 */
#include "catalogue/productview.h"
#include "catalogue/stockscan.h"
#include "core/templatecodes.h"
#include "duplication/createproduct.h"
#include "stockdata/companybuilder.h"
#include "stockdata/companystore.h"

#include <QHash>
#include <QTemporaryDir>
#include <QTest>

using namespace replikat;

namespace {

// The user added in init and used to connect the store.
const QString kUser = QStringLiteral("MANAGER");
const QString kPassword = QStringLiteral("secret");

// A source with copied fields of both kinds, two components and an unknown one, table A with
// two levels then a zero, table B with nothing at level 1 but something at level 2, and a
// blank record that shows every field's empty value.
QByteArray companyCsv() {
    // The loop below writes an empty cell for any column a row does not set, so BLANK has an empty
    // cell in every column.
    const QStringList header{"STOCK_CODE",         "DESCRIPTION",
                             "SALES_PRICE",        "LAST_PURCHASE_PRICE",
                             "AVERAGE_COST_PRICE", "ASSEMBLY_LEVEL",
                             "CUSTOM_1",           "CUSTOM_3",
                             "NOMINAL_CODE",       "UNIT_OF_SALE",
                             "TAX_CODE",           "WEB_PUBLISH",
                             "UNIT_WEIGHT",        "LOCATION",
                             "QTY_REORDER",        "WEB_LONGDESCRIPTION",
                             "COMPONENT_CODE_1",   "COMPONENT_QTY_1",
                             "COMPONENT_CODE_2",   "COMPONENT_QTY_2",
                             "COMPONENT_CODE_4",   "COMPONENT_QTY_4",
                             "DISC_ALEVEL_1_QTY",  "DISC_ALEVEL_1_RATE",
                             "DISC_ALEVEL_2_QTY",  "DISC_ALEVEL_2_RATE",
                             "DISC_ALEVEL_3_QTY",  "DISC_ALEVEL_3_RATE",
                             "DISC_ALEVEL_4_QTY",  "DISC_ALEVEL_4_RATE",
                             "DISC_BLEVEL_1_QTY",  "DISC_BLEVEL_2_QTY",
                             "DISC_BLEVEL_2_RATE", "MEMO"};
    // CUSTOM_3 carries its own quotes so that its comma stays inside one CSV cell. The copy is
    // expected to read back without the quotes.
    const QList<QHash<QString, QString>> rows{
        {{"STOCK_CODE", "PLANK"},
         {"DESCRIPTION", "Oak plank"},
         {"SALES_PRICE", "30"},
         {"LAST_PURCHASE_PRICE", "9"},
         {"AVERAGE_COST_PRICE", "9"},
         {"ASSEMBLY_LEVEL", "1"},
         {"CUSTOM_1", "Oak"},
         {"CUSTOM_3", "\"Grade A, kiln dried\""},
         {"NOMINAL_CODE", "4000"},
         {"UNIT_OF_SALE", "Each"},
         {"TAX_CODE", "1"},
         {"WEB_PUBLISH", "1"},
         {"UNIT_WEIGHT", "2.75"},
         {"LOCATION", "Shed 2"},
         {"QTY_REORDER", "12"},
         {"WEB_LONGDESCRIPTION", "Long text"},
         {"COMPONENT_CODE_1", "LEG01"},
         {"COMPONENT_QTY_1", "4"},
         {"COMPONENT_CODE_2", "TOP01"},
         {"COMPONENT_QTY_2", "1.5"},
         {"COMPONENT_CODE_4", "GONE99"},
         {"COMPONENT_QTY_4", "2"},
         {"DISC_ALEVEL_1_QTY", "10"},
         {"DISC_ALEVEL_1_RATE", "2.5"},
         {"DISC_ALEVEL_2_QTY", "20"},
         {"DISC_ALEVEL_2_RATE", "5"},
         {"DISC_ALEVEL_3_QTY", "0"},
         {"DISC_ALEVEL_3_RATE", "7"},
         {"DISC_ALEVEL_4_QTY", "30"},
         {"DISC_ALEVEL_4_RATE", "9"},
         {"DISC_BLEVEL_1_QTY", "0"},
         {"DISC_BLEVEL_2_QTY", "5"},
         {"DISC_BLEVEL_2_RATE", "3"},
         {"MEMO", "Source notes"}},
        {{"STOCK_CODE", "LEG01"}, {"DESCRIPTION", "Table leg"}, {"LAST_PURCHASE_PRICE", "2.5"}},
        {{"STOCK_CODE", "TOP01"}, {"DESCRIPTION", "Table top"}, {"LAST_PURCHASE_PRICE", "40.12"}},
        {{"STOCK_CODE", "BLANK"}},
    };
    // Cells are joined with bare commas and no quoting, so any value that contains a comma must
    // bring its quotes in the row data.
    QByteArray csv = header.join(QLatin1Char(',')).toUtf8() + "\n";
    for (const auto& row : rows) {
        QStringList cells;
        for (const QString& name : header)
            cells << row.value(name);
        csv += cells.join(QLatin1Char(',')).toUtf8() + "\n";
    }
    return csv;
}

// Reads a record from the company directory by path rather than through the connected store. A
// failure aborts the run, since every later comparison depends on the result.
QHash<QString, QString> readRecord(const QString& dir, const QString& code) {
    QVector<QPair<QString, QString>> fields;
    QString error;
    if (!ReadStockRecord(dir, code, &fields, &error))
        qFatal("%s", qPrintable(error));
    QHash<QString, QString> out;
    for (const auto& f : fields)
        out.insert(f.first, f.second);
    return out;
}

} // namespace

class TestDuplicateCompany : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void viewThenSaveReadsBackFieldByField();
    void scanFindsTemplateAndCopy();
    void existingCodeIsLeftUntouched();
    void refusedMemoLeavesNoRecord();

private:
    // Recreated in init for every test, so no test sees the copies another one saved.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<StockDataComponent> m_store;
};

void TestDuplicateCompany::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QString error;
    QVERIFY2(CreateCompany(m_dir->path(), QStringLiteral("Duplicate Ltd"), 2, 2,
                           QStringLiteral("12"), &error),
             qPrintable(error));
    QVERIFY2(AddUser(m_dir->path(), kUser, kPassword, &error), qPrintable(error));
    QVERIFY2(ImportCsvData(m_dir->path(), companyCsv(), &error), qPrintable(error));
    m_store = CreateCompanyStore();
    QVERIFY2(m_store->Connect(m_dir->path(), kUser, kPassword), qPrintable(m_store->LastError()));
}

// The store is disconnected and destroyed before the directory, so it is gone before QTemporaryDir
// removes the company files.
void TestDuplicateCompany::cleanup() {
    if (m_store)
        m_store->Disconnect();
    m_store.reset();
    m_dir.reset();
}

void TestDuplicateCompany::viewThenSaveReadsBackFieldByField() {
    ProductViewRequest viewRequest;
    viewRequest.code = QStringLiteral("PLANK");
    viewRequest.maxSlots = 50;
    viewRequest.qtyDecimals = 2;
    viewRequest.unitDecimals = 2;
    const ProductView view = ReadProductView(*m_store, viewRequest);
    QVERIFY2(view.error.isEmpty(), qPrintable(view.error));
    QVERIFY(view.found);
    QCOMPARE(view.description, QStringLiteral("Oak plank"));
    QCOMPARE(view.salesPrice, QStringLiteral("30.00"));
    QCOMPARE(view.memo, QStringLiteral("Source notes"));
    // LEG01 is 4 × 2.5 = 10.00 and TOP01 is 1.5 × 40.12 = 60.18. GONE99 has no record and is
    // tagged X. costPrice 70.18 is the sum of the two known lines.
    QCOMPARE(view.lines.size(), 3);
    QCOMPARE(view.lines.at(0).total, QStringLiteral("10.00"));
    QCOMPARE(view.lines.at(1).cost, QStringLiteral("40.12"));
    QCOMPARE(view.lines.at(1).total, QStringLiteral("60.18"));
    QCOMPARE(view.lines.at(2).tag, QStringLiteral("X"));
    QCOMPARE(view.costPrice, QStringLiteral("70.18"));

    // What the window would hand over after "New": the loaded lines plus the new entry line.
    DuplicationOptions options = DuplicationOptions::defaults();
    DuplicateRequest request;
    request.sourceCode = QStringLiteral("PLANK");
    // With the default options and a last sequence of 000, the proposed code is the source, a
    // hyphen and 001.
    request.newCode = ProposedCode(request.sourceCode, options, QStringLiteral("000"));
    QCOMPARE(request.newCode, QStringLiteral("PLANK-001"));
    request.description = QStringLiteral("Oak plank, long");
    request.costPriceText = view.costPrice;
    request.salesPriceText = QStringLiteral("99.90");
    // Leading spaces are trimmed, but the inner and trailing line breaks are kept, as the MEMO
    // entry below expects.
    request.memo = QStringLiteral("  Oiled.\nTwo coats\n");
    for (const BomLine& l : view.lines)
        request.lines.append(DuplicateLine{l.code, l.qty, l.cost, l.tag});
    // The new-entry line, tagged N, is appended as the window would, and it is not written.
    request.lines.append(DuplicateLine{kNewEntryText, "0.00", "0.00", "N"});
    request.unitDecimals = 2;
    request.maxSlots = 50;
    QStringList prompts;
    const DuplicateOutcome outcome =
        WriteDuplicate(*m_store, request, [&](const QString& p) { prompts << p; });
    QVERIFY2(outcome.committed, qPrintable(outcome.error));
    QVERIFY(prompts.isEmpty());
    m_store->Disconnect();

    const QHash<QString, QString> source = readRecord(m_dir->path(), "PLANK");
    const QHash<QString, QString> blank = readRecord(m_dir->path(), "BLANK");
    const QHash<QString, QString> copy = readRecord(m_dir->path(), "PLANK-001");
    // The expected copy starts from BLANK's values, so any field the save neither copies nor sets
    // must keep its empty value. The 25 copied fields and the fields the save sets then overwrite
    // those values.
    QHash<QString, QString> expected;
    for (auto it = blank.begin(); it != blank.end(); ++it)
        expected.insert(it.key(), it.value());
    for (int i = 0; i < 25; ++i)
        expected.insert(GetCopyFieldName(i), source.value(GetCopyFieldName(i)));
    // GONE99 in the source's slot 4 is not carried over. Table A keeps levels 1 and 2, the levels
    // before its zero. Table B writes nothing because its level 1 is zero. The memo has lost only
    // its leading spaces.
    const QHash<QString, QString> own{
        {"STOCK_CODE", "PLANK-001"},      {"DESCRIPTION", "Oak plank, long"},
        {"COMPONENT_CODE_1", "LEG01"},    {"COMPONENT_QTY_1", "4"},
        {"COMPONENT_CODE_2", "TOP01"},    {"COMPONENT_QTY_2", "1.5"},
        {"DISC_ALEVEL_1_QTY", "10"},      {"DISC_ALEVEL_1_RATE", "2.5"},
        {"DISC_ALEVEL_2_QTY", "20"},      {"DISC_ALEVEL_2_RATE", "5"},
        {"ASSEMBLY_LEVEL", "1"},          {"AVERAGE_COST_PRICE", "70.18"},
        {"LAST_PURCHASE_PRICE", "70.18"}, {"SALES_PRICE", "99.9"},
        {"MEMO", "Oiled.\nTwo coats\n"},
    };
    for (auto it = own.begin(); it != own.end(); ++it)
        expected.insert(it.key(), it.value());

    // The size check catches a copy with more or fewer fields than expected. The loop then reports
    // the first field whose value differs.
    QCOMPARE(copy.size(), expected.size());
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QVERIFY2(copy.value(it.key()) == it.value(),
                 qPrintable(it.key() + ": " + copy.value(it.key()) + " != " + it.value()));
    // The copied fields carried real values, not just defaults.
    QCOMPARE(copy.value("CUSTOM_3"), QStringLiteral("Grade A, kiln dried"));
    QCOMPARE(copy.value("UNIT_WEIGHT"), QStringLiteral("2.75"));
    QCOMPARE(copy.value("LOCATION"), QStringLiteral("Shed 2"));
    // The source is unchanged.
    QCOMPARE(source.value("DESCRIPTION"), QStringLiteral("Oak plank"));
}

// After PLANK-007 is saved, the company holds five records.
void TestDuplicateCompany::scanFindsTemplateAndCopy() {
    DuplicateRequest request;
    request.sourceCode = QStringLiteral("PLANK");
    request.newCode = QStringLiteral("PLANK-007");
    request.description = QStringLiteral("Copy");
    request.costPriceText = QStringLiteral("0.00");
    QVERIFY(WriteDuplicate(*m_store, request).committed);

    DuplicationOptions options = DuplicationOptions::defaults();
    // templatePrefix is split on commas, so PLANK and BLANK are both templates, and BLANK comes
    // first. PLANK's tag is the sequence of the copy just saved, 007, so the next proposal is 008.
    options.templatePrefix = QStringLiteral("PLANK,BLANK");
    options.componentPrefix = QStringLiteral("LEG,TOP");
    QCOMPARE(ExpectedStockCount(*m_store), 5);
    const CatalogueScan scan = ScanCatalogue(*m_store, options, 2);
    QVERIFY(scan.error.isEmpty());
    QCOMPARE(scan.recordsRead, 5);
    QCOMPARE(scan.templates.size(), 2);
    QCOMPARE(scan.templates.at(0).code, QStringLiteral("BLANK"));
    QCOMPARE(scan.templates.at(1).code, QStringLiteral("PLANK"));
    QCOMPARE(scan.templates.at(1).tag, QStringLiteral("007"));
    QCOMPARE(ProposedCode("PLANK", options, scan.templates.at(1).tag), QStringLiteral("PLANK-008"));
    // The component prefix is one prefix, taken as typed: "LEG,TOP" offers nothing.
    QVERIFY(scan.components.isEmpty());
}

// Using an existing code as the new code must fail with the already-exists error and leave TOP01
// exactly as it was read before.
void TestDuplicateCompany::existingCodeIsLeftUntouched() {
    const QHash<QString, QString> before = readRecord(m_dir->path(), "TOP01");
    DuplicateRequest request;
    request.sourceCode = QStringLiteral("PLANK");
    request.newCode = QStringLiteral("TOP01");
    request.description = QStringLiteral("Overwrite?");
    const DuplicateOutcome outcome = WriteDuplicate(*m_store, request);
    QVERIFY(!outcome.committed);
    QCOMPARE(outcome.error, QStringLiteral("Stock code TOP01 already exists. Nothing was saved."));
    QCOMPARE(readRecord(m_dir->path(), "TOP01"), before);
}

// A refused last write leaves no record at all, so the same code can be saved right after.
void TestDuplicateCompany::refusedMemoLeavesNoRecord() {
    DuplicateRequest request;
    request.sourceCode = QStringLiteral("PLANK");
    request.newCode = QStringLiteral("PLANK-008");
    request.description = QStringLiteral("Copy");
    request.costPriceText = QStringLiteral("10.00");
    request.lines = {{"LEG01", "4", "2.50", "Y"}};
    // 32001 characters is one over the MEMO limit, so the last field write is refused after every
    // other write in the group has succeeded.
    request.memo = QString(32001, QLatin1Char('m'));
    const DuplicateOutcome outcome = WriteDuplicate(*m_store, request);
    QVERIFY(!outcome.committed);
    QCOMPARE(outcome.error, QStringLiteral("Could not write MEMO of PLANK-008: MEMO is longer than "
                                           "32000 characters. Nothing was saved."));
    QVERIFY(!m_store->FindStock(QStringLiteral("PLANK-008")));
    // StockCount returns text. "4" is the number of imported records, so no partial PLANK-008
    // remains.
    QCOMPARE(m_store->StockCount(), QStringLiteral("4"));

    // The same request with a short memo then saves, so the failed attempt did not leave the code
    // taken.
    request.memo = QStringLiteral("Short");
    QVERIFY(WriteDuplicate(*m_store, request).committed);
    QVERIFY(m_store->FindStock(QStringLiteral("PLANK-008")));
    QCOMPARE(m_store->GetStockField(QStringLiteral("COMPONENT_CODE_1")), QStringLiteral("LEG01"));
    QCOMPARE(m_store->GetStockField(QStringLiteral("MEMO")), QStringLiteral("Short"));
}

QTEST_GUILESS_MAIN(TestDuplicateCompany)
#include "test_duplicatecompany.moc"
