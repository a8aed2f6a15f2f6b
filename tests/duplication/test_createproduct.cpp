/*
 * Unit-tests WriteDuplicate, GetCopyFieldName and SequenceAfterSave against a FakeStockData store
 * that records each call and each field write. Helpers build a source record with the 25 copied
 * fields and optional discount tables, a default DuplicateRequest from PLANK to PLANK-007, and BOM
 * lines. Each test runs WriteDuplicate and compares the store's call log, write list or resulting
 * record with what it expects. Together the tests pin down the order of reads, the single write
 * group, which lines and discount levels are written, how the running total and the prices are
 * formatted, and how each failure leaves the store as it was.
 */
#include "duplication/createproduct.h"
#include "fakestockdata.h"

#include <QTest>

using namespace replikat;
using replikat::test::FakeStockData;

namespace {

const QString kSource = QStringLiteral("PLANK");
// The new code is the source code, a hyphen and a sequence, the same shape that sequenceAfterSave
// parses.
const QString kNew = QStringLiteral("PLANK-007");

// The source with every copied field set to "<NAME> value" and the given discount tables:
// table letter -> quantities of levels 1.. (rates are "r" + level).
void addSource(FakeStockData& store, const QMap<QChar, QStringList>& discounts = {}) {
    // Each copied field holds its own lowercased name plus " value", so any write can be traced
    // back to the field it came from; exactCallOrder relies on this exact text.
    FakeStockData::Record r{{QStringLiteral("DESCRIPTION"), QStringLiteral("Oak plank")}};
    for (int i = 0; i < 25; ++i)
        r.insert(GetCopyFieldName(i), GetCopyFieldName(i).toLower() + QStringLiteral(" value"));
    // For a table entry such as A -> {"10","20"}, this adds DISC_ALEVEL_1_QTY=10,
    // DISC_ALEVEL_1_RATE=r1, DISC_ALEVEL_2_QTY=20 and DISC_ALEVEL_2_RATE=r2. Tables missing from
    // the map get no fields at all.
    for (auto it = discounts.begin(); it != discounts.end(); ++it) {
        for (int k = 1; k <= it.value().size(); ++k) {
            const QString base =
                QStringLiteral("DISC_") + it.key() + QStringLiteral("LEVEL_") + QString::number(k);
            r.insert(base + QStringLiteral("_QTY"), it.value().at(k - 1));
            r.insert(base + QStringLiteral("_RATE"), QStringLiteral("r%1").arg(k));
        }
    }
    store.addRecord(kSource, r);
}

// With unitDecimals 2, line totals are rounded to hundredths. maxSlots 50 leaves room for every
// line these tests pass unless a test lowers it. Tests that check the mismatch prompt pass a cost
// text of their own.
DuplicateRequest request(const QVector<DuplicateLine>& lines = {},
                         const QString& costPrice = QStringLiteral("0.00")) {
    DuplicateRequest r;
    r.sourceCode = kSource;
    r.newCode = kNew;
    r.description = QStringLiteral("Oak plank, long");
    r.costPriceText = costPrice;
    r.salesPriceText = QStringLiteral("12.50");
    r.memo = QStringLiteral("Notes");
    r.lines = lines;
    r.unitDecimals = 2;
    r.maxSlots = 50;
    return r;
}

// The tag defaults to Y, the tag of a line that gets written. The tests use N for the new-entry
// line and X for an unknown component, and both are skipped.
DuplicateLine line(const QString& code, const QString& qty, const QString& cost,
                   const QString& tag = QStringLiteral("Y")) {
    return DuplicateLine{code, qty, cost, tag};
}

// The store's writes are "FIELD=value" strings in write order. The filter keeps that order, and a
// prefix such as "COMPONENT_" picks out both the codes and the quantities.
QStringList writesMatching(const FakeStockData& store, const QString& prefix) {
    QStringList out;
    for (const QString& w : store.writes()) {
        if (w.startsWith(prefix))
            out << w;
    }
    return out;
}

} // namespace

class TestCreateProduct : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void copyFieldNames_data();
    void copyFieldNames();
    void exactCallOrder();
    void discountTablesUpToFirstZero();
    void lineOrder();
    void noQualifyingLine();
    void slotsBeyondMaxNotWrittenNorTotalled();
    void runningTotalRoundedEveryLine();
    void mismatchCallback_data();
    void mismatchCallback();
    void memoTrimmedOfSpacesOnly_data();
    void memoTrimmedOfSpacesOnly();
    void salesPriceWrittenAsGeneralNumber_data();
    void salesPriceWrittenAsGeneralNumber();
    void sourceNotFound();
    void addStockRefused();
    void readFailureWritesNothing();
    void writeFailureStopsTheSequence_data();
    void writeFailureStopsTheSequence();
    void sequenceAfterSave_data();
    void sequenceAfterSave();
};

// Indices 0 to 24 name the copied fields. 25, -1 and 32767 check that an index out of range gives
// an empty name.
void TestCreateProduct::copyFieldNames_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::newRow("0") << 0 << "ASSEMBLY_LEVEL";
    QTest::newRow("1") << 1 << "COMMODITY_CODE";
    QTest::newRow("6") << 6 << "IGNORE_STK_LVL_FLAG";
    QTest::newRow("13") << 13 << "QTY_REORDER";
    QTest::newRow("19") << 19 << "UNIT_WEIGHT";
    QTest::newRow("24") << 24 << "WEB_SPECIAL_OFFER";
    QTest::newRow("25") << 25 << "";
    QTest::newRow("-1") << -1 << "";
    QTest::newRow("large") << 32767 << "";
}

void TestCreateProduct::copyFieldNames() {
    QFETCH(int, index);
    QFETCH(QString, name);
    QCOMPARE(GetCopyFieldName(index), name);
}

// Pins the whole call sequence for one save. First FindStock, the 25 field reads and the discount
// reads. Then, inside one group: AddStock, the copied fields, the qualifying discount levels, the
// component, the computed fields, the memo, the log row and CommitWrites.
void TestCreateProduct::exactCallOrder() {
    FakeStockData store;
    // Table A: levels 1, 2, then 0; B: 0 at level 1; C: all ten levels; D, E: nothing.
    QStringList full;
    // Table C gets ten nonzero quantities, 5, 10 and so on up to 50. Its reads stop after level
    // 10, with no eleventh read.
    for (int k = 1; k <= 10; ++k)
        full << QString::number(k * 5);
    addSource(
        store,
        {{QChar(u'A'), {"10", "20", "0", "30"}}, {QChar(u'B'), {"0", "5"}}, {QChar(u'C'), full}});
    store.addRecord(QStringLiteral("LEG01"));
    const DuplicateOutcome out =
        WriteDuplicate(store, request({line("LEG01", "2.00", "1.25")}, "2.50"));
    QVERIFY2(out.committed, qPrintable(out.error));

    QStringList expected{"FindStock(PLANK)"};
    for (int i = 0; i < 25; ++i)
        expected << "GetStockField(" + GetCopyFieldName(i) + ")";
    // Each level read is two calls, quantity then rate. The rate is read even for the zero level
    // that ends a table.
    const auto discRead = [&](const QString& t, int k) {
        expected << QStringLiteral("GetStockField(DISC_%1LEVEL_%2_QTY)").arg(t).arg(k)
                 << QStringLiteral("GetStockField(DISC_%1LEVEL_%2_RATE)").arg(t).arg(k);
    };
    // A is read up to its zero at level 3, and B only at level 1. D and E are absent from the
    // record, yet each still gets one level read before reading stops.
    for (int k = 1; k <= 3; ++k)
        discRead("A", k);
    discRead("B", 1);
    for (int k = 1; k <= 10; ++k)
        discRead("C", k);
    discRead("D", 1);
    discRead("E", 1);
    expected << "BeginWrites()"
             << "AddStock(PLANK-007, Oak plank, long)";
    for (int i = 0; i < 25; ++i) {
        expected << "PutStockField(" + GetCopyFieldName(i) + ", " + GetCopyFieldName(i).toLower() +
                        " value)";
    }
    // Only the levels before the first zero are written: A's 10 and 20, nothing from B, and all
    // ten levels of C.
    for (int k = 1; k <= 2; ++k) {
        expected << QStringLiteral("PutStockField(DISC_ALEVEL_%1_QTY, %2)").arg(k).arg(k * 10)
                 << QStringLiteral("PutStockField(DISC_ALEVEL_%1_RATE, r%1)").arg(k);
    }
    for (int k = 1; k <= 10; ++k) {
        expected << QStringLiteral("PutStockField(DISC_CLEVEL_%1_QTY, %2)").arg(k).arg(k * 5)
                 << QStringLiteral("PutStockField(DISC_CLEVEL_%1_RATE, r%1)").arg(k);
    }
    // Qty 2.00 times cost 1.25 gives a total of 2.5. The quantity and prices are written in
    // general form, so 2.00 becomes 2 and 12.50 becomes 12.5.
    expected << "PutStockField(COMPONENT_CODE_1, LEG01)"
             << "PutStockField(COMPONENT_QTY_1, 2)"
             << "PutStockField(ASSEMBLY_LEVEL, 1)"
             << "PutStockField(AVERAGE_COST_PRICE, 2.5)"
             << "PutStockField(LAST_PURCHASE_PRICE, 2.5)"
             << "PutStockField(SALES_PRICE, 12.5)"
             << "PutStockField(MEMO, Notes)"
             << "AddCopyLog(PLANK, PLANK-007)"
             << "CommitWrites()";
    QCOMPARE(store.callLog(), expected);
    QVERIFY(!store.groupOpen());
    // One row in the log, with what was written.
    QCOMPARE(store.copyLog().size(), 1);
    const CopyLogEntry& row = store.copyLog().first();
    QCOMPARE(row.templateCode, QStringLiteral("PLANK"));
    QCOMPARE(row.newCode, QStringLiteral("PLANK-007"));
    QCOMPARE(row.cost, 2.5);
    QCOMPARE(row.salesPrice, 12.5);
    QCOMPARE(row.bomLines, 1);

    // What was written is what the new record holds; ASSEMBLY_LEVEL's copied value is replaced.
    QCOMPARE(store.field(kNew, "ASSEMBLY_LEVEL"), QStringLiteral("1"));
    QCOMPARE(store.field(kNew, "WEB_SPECIAL_OFFER"), QStringLiteral("web_special_offer value"));
    QCOMPARE(store.field(kNew, "DESCRIPTION"), QStringLiteral("Oak plank, long"));
    // total is the rounded sum of qty times cost, 2.00 × 1.25 = 2.5, and one component slot was
    // used.
    QCOMPARE(out.total, 2.5);
    QCOMPARE(out.componentsWritten, 1);
}

// Table A stops at its zero at level 3, so level 4's 30 is dropped. E's quantity "abc" is not a
// number and writes nothing, just as a zero would.
void TestCreateProduct::discountTablesUpToFirstZero() {
    FakeStockData store;
    addSource(store, {{QChar(u'A'), {"1", "2", "0", "4"}}, {QChar(u'E'), {"abc"}}});
    const DuplicateOutcome out = WriteDuplicate(store, request());
    QVERIFY(out.committed);
    QCOMPARE(writesMatching(store, "DISC_"),
             (QStringList{"DISC_ALEVEL_1_QTY=1", "DISC_ALEVEL_1_RATE=r1", "DISC_ALEVEL_2_QTY=2",
                          "DISC_ALEVEL_2_RATE=r2"}));
}

void TestCreateProduct::lineOrder() {
    FakeStockData store;
    addSource(store);
    // Traced through: LEG01 fills slot 1, and the N and X lines are skipped. TOP01 has zero
    // quantity and is skipped despite its cost. RAIL01 takes slot 2, not 5, because slots are
    // numbered by the lines actually written. Total = 2×1 + 1.5×2 = 5.
    const QVector<DuplicateLine> lines{
        line("LEG01", "2.00", "1.00"),       line("New Entry", "0.00", "0.00", "N"),
        line("GONE99", "3.00", "0.00", "X"), line("TOP01", "0.00", "9.00"),
        line("RAIL01", "1.50", "2.00"),
    };
    const DuplicateOutcome out = WriteDuplicate(store, request(lines, "5.00"));
    QVERIFY(out.committed);
    QCOMPARE(writesMatching(store, "COMPONENT_"),
             (QStringList{"COMPONENT_CODE_1=LEG01", "COMPONENT_QTY_1=2", "COMPONENT_CODE_2=RAIL01",
                          "COMPONENT_QTY_2=1.5"}));
    QCOMPARE(writesMatching(store, "ASSEMBLY_LEVEL").last(), QStringLiteral("ASSEMBLY_LEVEL=1"));
    QCOMPARE(store.field(kNew, "AVERAGE_COST_PRICE"), QStringLiteral("5"));
    QCOMPARE(out.componentsWritten, 2);
}

// With no line written, ASSEMBLY_LEVEL is written as 0 over the copied value. Both cost fields are
// 0 because the total is 0, whatever cost a skipped line carries.
void TestCreateProduct::noQualifyingLine() {
    FakeStockData store;
    addSource(store);
    const DuplicateOutcome out = WriteDuplicate(
        store, request({line("New Entry", "0", "0", "N"), line("A", "0.00", "5.00")}));
    QVERIFY(out.committed);
    QVERIFY(writesMatching(store, "COMPONENT_").isEmpty());
    QCOMPARE(writesMatching(store, "ASSEMBLY_LEVEL").last(), QStringLiteral("ASSEMBLY_LEVEL=0"));
    QCOMPARE(store.field(kNew, "ASSEMBLY_LEVEL"), QStringLiteral("0"));
    QCOMPARE(store.field(kNew, "AVERAGE_COST_PRICE"), QStringLiteral("0"));
    QCOMPARE(store.field(kNew, "LAST_PURCHASE_PRICE"), QStringLiteral("0"));
}

// Twelve lines of qty 1 at 1.00 with maxSlots 10: only P1 to P10 are written and totalled. The
// total is therefore 10, and LAST_PURCHASE_PRICE gets 10 rather than the typed 12.00, a difference
// that raises the prompt exactly once.
void TestCreateProduct::slotsBeyondMaxNotWrittenNorTotalled() {
    FakeStockData store;
    addSource(store);
    QVector<DuplicateLine> lines;
    for (int i = 1; i <= 12; ++i)
        lines << line(QStringLiteral("P%1").arg(i), "1", "1.00");
    DuplicateRequest r = request(lines, "12.00");
    r.maxSlots = 10; // data version below 12
    QStringList prompts;
    const DuplicateOutcome out = WriteDuplicate(store, r, [&](const QString& p) { prompts << p; });
    QVERIFY(out.committed);
    QCOMPARE(out.componentsWritten, 10);
    QCOMPARE(writesMatching(store, "COMPONENT_CODE_").size(), 10);
    QCOMPARE(writesMatching(store, "COMPONENT_CODE_").last(),
             QStringLiteral("COMPONENT_CODE_10=P10"));
    QCOMPARE(out.total, 10.0);
    QCOMPARE(store.field(kNew, "LAST_PURCHASE_PRICE"), QStringLiteral("10"));
    QCOMPARE(prompts, QStringList{"Debug Message Tot=10 txtBox(2)=12.00"});
}

// Each line is 0.33 × 0.01 = 0.0033, which rounds to 0.00 before it is added, so the total stays
// 0; rounding only the sum, 0.0099, would have given 0.01. The lines are still written as
// components.
void TestCreateProduct::runningTotalRoundedEveryLine() {
    FakeStockData store;
    addSource(store);
    const QVector<DuplicateLine> lines{line("A", "0.33", "0.01"), line("B", "0.33", "0.01"),
                                       line("C", "0.33", "0.01")};
    const DuplicateOutcome out = WriteDuplicate(store, request(lines, "0.00"));
    QVERIFY(out.committed);
    QCOMPARE(out.total, 0.0);
    QCOMPARE(store.field(kNew, "AVERAGE_COST_PRICE"), QStringLiteral("0"));
    QCOMPARE(writesMatching(store, "COMPONENT_QTY_"),
             (QStringList{"COMPONENT_QTY_1=0.33", "COMPONENT_QTY_2=0.33", "COMPONENT_QTY_3=0.33"}));
}

void TestCreateProduct::mismatchCallback_data() {
    QTest::addColumn<QString>("costPrice");
    QTest::addColumn<QString>("prompt");
    QTest::newRow("equal") << "3.75"
                           << "";
    QTest::newRow("equal, other form") << "3.750"
                                       << "";
    QTest::newRow("differs") << "4.00"
                             << "Debug Message Tot=3.75 txtBox(2)=4.00";
    QTest::newRow("not a number") << "abc"
                                  << "Debug Message Tot=3.75 txtBox(2)=abc";
}

void TestCreateProduct::mismatchCallback() {
    QFETCH(QString, costPrice);
    QFETCH(QString, prompt);
    FakeStockData store;
    addSource(store);
    // Records how many calls the store had made when the prompt showed, so the test can check the
    // calls on either side of it.
    int callsBefore = -1;
    QStringList prompts;
    const DuplicateOutcome out = WriteDuplicate(
        store, request({line("A", "1.50", "2.50")}, costPrice), [&](const QString& p) {
            prompts << p;
            callsBefore = static_cast<int>(store.calls().size());
        });
    QVERIFY(out.committed);
    if (prompt.isEmpty()) {
        QVERIFY(prompts.isEmpty());
        return;
    }
    QCOMPARE(prompts, QStringList{prompt});
    // Shown after the reads and before the group of writes begins, so the box never holds
    // the company's write lock; the writes after it are the usual ones.
    QCOMPARE(store.calls().at(callsBefore - 1).op, QStringLiteral("GetStockField"));
    QCOMPARE(store.calls().at(callsBefore).op, QStringLiteral("BeginWrites"));
    QCOMPARE(store.field(kNew, "COMPONENT_QTY_1"), QStringLiteral("1.5"));
}

// Only the space character is trimmed, from both ends. Tabs and line breaks at the edges are kept,
// and so are inner runs of spaces.
void TestCreateProduct::memoTrimmedOfSpacesOnly_data() {
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("written");
    QTest::newRow("spaces both sides") << "  Oak, oiled  "
                                       << "Oak, oiled";
    QTest::newRow("trailing line break stays") << " Oak\n"
                                               << "Oak\n";
    QTest::newRow("tab stays") << "\tOak "
                               << "\tOak";
    QTest::newRow("inner spaces stay") << "a  b"
                                       << "a  b";
    QTest::newRow("empty") << ""
                           << "";
}

void TestCreateProduct::memoTrimmedOfSpacesOnly() {
    QFETCH(QString, memo);
    QFETCH(QString, written);
    FakeStockData store;
    addSource(store);
    DuplicateRequest r = request();
    r.memo = memo;
    QVERIFY(WriteDuplicate(store, r).committed);
    // MEMO is the last field written, so the last entry of writes() carries its value.
    QCOMPARE(store.writes().last(), QStringLiteral("MEMO=") + written);
}

// The sales price text is parsed and written without trailing zeros. Text that is not a number is
// written as 0, and the sign of a negative price is kept.
void TestCreateProduct::salesPriceWrittenAsGeneralNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");
    QTest::newRow("12.50") << "12.50"
                           << "12.5";
    QTest::newRow("2.00") << "2.00"
                          << "2";
    QTest::newRow("not a number") << "abc"
                                  << "0";
    QTest::newRow("negative") << "-3.10"
                              << "-3.1";
}

void TestCreateProduct::salesPriceWrittenAsGeneralNumber() {
    QFETCH(QString, text);
    QFETCH(QString, written);
    FakeStockData store;
    addSource(store);
    DuplicateRequest r = request();
    r.salesPriceText = text;
    QVERIFY(WriteDuplicate(store, r).committed);
    QCOMPARE(store.field(kNew, "SALES_PRICE"), written);
}

// With no source record the sequence stops after FindStock: no reads, no group, and the error
// names the missing code.
void TestCreateProduct::sourceNotFound() {
    FakeStockData store;
    const DuplicateOutcome out = WriteDuplicate(store, request());
    QVERIFY(!out.committed);
    QCOMPARE(out.error, QStringLiteral("Stock record PLANK not found"));
    QCOMPARE(store.callLog(), QStringList{"FindStock(PLANK)"});
}

// AddStock refuses a code that already exists. The test expects no field writes, the other user's
// record unchanged and no group left open.
void TestCreateProduct::addStockRefused() {
    FakeStockData store;
    addSource(store);
    // Another user created the proposed code after the list was loaded.
    store.addRecord(kNew, {{QStringLiteral("DESCRIPTION"), QStringLiteral("Theirs")}});
    const FakeStockData::Record before = store.record(kNew);
    const DuplicateOutcome out = WriteDuplicate(store, request({line("A", "1", "1")}));
    QVERIFY(!out.committed);
    QCOMPARE(out.error, QStringLiteral("Stock code PLANK-007 already exists. Nothing was saved."));
    QCOMPARE(store.countOf("PutStockField"), 0);
    QCOMPARE(store.record(kNew), before);
    QVERIFY(!store.groupOpen());
}

void TestCreateProduct::readFailureWritesNothing() {
    FakeStockData store;
    addSource(store, {{QChar(u'A'), {"1"}}});
    // Fails the read of table A's level 1 rate. The error names both the field and the source.
    // Neither AddStock nor any write follows, because every read happens before the write group
    // begins.
    store.failCall("GetStockField", 1, "Record locked", "DISC_ALEVEL_1_RATE");
    const DuplicateOutcome out = WriteDuplicate(store, request());
    QVERIFY(!out.committed);
    QCOMPARE(out.error,
             QStringLiteral("Could not read DISC_ALEVEL_1_RATE of PLANK: Record locked"));
    QCOMPARE(store.countOf("AddStock"), 0);
    QCOMPARE(store.countOf("PutStockField"), 0);
}

// Each row makes one store call fail, either by returning failure or by throwing, and gives the
// message expected for it. Refused writes name the field; throws give a general store-failure
// message. Every message ends with "Nothing was saved."
void TestCreateProduct::writeFailureStopsTheSequence_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("raise");
    QTest::addColumn<QString>("error");
    QTest::newRow("copied field refused")
        << "PutStockField"
        << "CUSTOM_2" << false
        << "Could not write CUSTOM_2 of PLANK-007: disk full. Nothing was saved.";
    QTest::newRow("component refused")
        << "PutStockField"
        << "COMPONENT_QTY_1" << false
        << "Could not write COMPONENT_QTY_1 of PLANK-007: disk full. Nothing was saved.";
    QTest::newRow("memo refused")
        << "PutStockField"
        << "MEMO" << false << "Could not write MEMO of PLANK-007: disk full. Nothing was saved.";
    QTest::newRow("store throws")
        << "PutStockField"
        << "SALES_PRICE" << true
        << "The company store failed while saving PLANK-007: disk full. Nothing was saved.";
    QTest::newRow("add throws")
        << "AddStock"
        << "" << true
        << "The company store failed while saving PLANK-007: disk full. Nothing was saved.";
    QTest::newRow("group refused") << "BeginWrites"
                                   << "" << false
                                   << "Could not start saving PLANK-007: disk full. Nothing was "
                                      "saved.";
    QTest::newRow("log row refused")
        << "AddCopyLog"
        << "" << false << "Could not record the copy PLANK-007: disk full. Nothing was saved.";
    QTest::newRow("commit refused")
        << "CommitWrites"
        << "" << false << "Could not save PLANK-007: disk full. Nothing was saved.";
    QTest::newRow("commit throws")
        << "CommitWrites"
        << "" << true
        << "The company store failed while saving PLANK-007: disk full. Nothing was saved.";
    // This row's reason already ends in a full stop, yet the expected message has only one, so the
    // reason's own stop is not doubled.
    QTest::newRow("reason ends in a full stop")
        << "PutStockField"
        << "MEMO" << false << "Could not write MEMO of PLANK-007: disk full. Nothing was saved.";
}

// Whatever stops the sequence after the group began, the company is left as it was: no
// record under the new code, the source untouched, no group left open.
void TestCreateProduct::writeFailureStopsTheSequence() {
    QFETCH(QString, op);
    QFETCH(QString, field);
    QFETCH(bool, raise);
    QFETCH(QString, error);
    FakeStockData store;
    // A is added as a record so the line's component exists, and table A has two levels. The
    // sequence therefore reaches the component and discount writes before it hits the failure
    // points that need them.
    addSource(store, {{QChar(u'A'), {"1", "2"}}});
    store.addRecord(QStringLiteral("A"));
    const FakeStockData::Record source = store.record(kSource);
    const int records = store.recordCount();
    // The data tag picks the reason text, so only the full-stop row passes a reason that ends in a
    // period.
    const QString reason = QString::fromLatin1(QTest::currentDataTag()).contains("full stop")
                               ? QStringLiteral("disk full.")
                               : QStringLiteral("disk full");
    if (raise)
        store.throwOnCall(op, 1, reason, field);
    else
        store.failCall(op, 1, reason, field);
    const DuplicateOutcome out = WriteDuplicate(store, request({line("A", "1", "2.00")}, "2.00"));
    QVERIFY(!out.committed);
    QCOMPARE(out.error, error);
    QVERIFY(!store.hasRecord(kNew));
    QCOMPARE(store.recordCount(), records);
    QCOMPARE(store.record(kSource), source);
    QVERIFY(!store.groupOpen());
    // A copy that was not saved leaves no row in the log.
    QVERIFY(store.copyLog().isEmpty());
    // After a refused or thrown field write, that field is the last one attempted and the store's
    // last call is AbandonWrites.
    if (op == QLatin1String("PutStockField")) {
        // Nothing is written after the failed call, and the group is abandoned.
        QCOMPARE(store.callsOf("PutStockField").last().args.first(), field);
        QCOMPARE(store.calls().last().op, QStringLiteral("AbandonWrites"));
    }
    // CommitWrites is called only in the rows where it is itself the failing call; earlier
    // failures never reach it.
    QCOMPARE(store.countOf("CommitWrites"), op == QLatin1String("CommitWrites") ? 1 : 0);
}

// The sequence is whatever follows the source code and the delimiter in the new code. Leading
// zeros are kept, and with an empty delimiter the text right after the source is taken whole.
void TestCreateProduct::sequenceAfterSave_data() {
    QTest::addColumn<QString>("newCode");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QString>("sequence");
    QTest::newRow("PLANK-007") << "PLANK-007"
                               << "PLANK"
                               << "-"
                               << "007";
    QTest::newRow("empty delimiter keeps first digit") << "ABC005"
                                                       << "ABC"
                                                       << ""
                                                       << "005";
    QTest::newRow("two-character delimiter") << "ABC--012"
                                             << "ABC"
                                             << "--"
                                             << "012";
}

void TestCreateProduct::sequenceAfterSave() {
    QFETCH(QString, newCode);
    QFETCH(QString, source);
    QFETCH(QString, delimiter);
    QFETCH(QString, sequence);
    QCOMPARE(SequenceAfterSave(newCode, source, delimiter), sequence);
}

QTEST_GUILESS_MAIN(TestCreateProduct)
#include "test_createproduct.moc"
