/*
 * Checks ReadProductView against an in-memory FakeStockData store. Each test seeds component
 * records and a TABLE01 product whose bill of materials sits in numbered COMPONENT_CODE_n and
 * COMPONENT_QTY_n fields. It then reads the view through request() and inspects the returned
 * ProductView: header fields, BOM lines, cost and sales price, warnings and error. Where the order
 * of store calls matters, it also checks the store's call log. failCall and throwOnCall make the
 * nth matching store call fail or throw, which lets tests separate "not found" from a store
 * failure at each point of the read.
 */
#include "catalogue/productview.h"
#include "core/duplicationoptions.h"
#include "core/session.h"
#include "fakestockdata.h"

#include <QTest>

using namespace replikat;

// Registers StoreErrorKind with Qt's meta-type system, which QTest::addColumn<StoreErrorKind> and
// QFETCH need to carry it as row data.
Q_DECLARE_METATYPE(replikat::StoreErrorKind)
using replikat::test::FakeStockData;

namespace {

// addProduct always stores the product under this code and request() always asks for it, so every
// view in this file reads the same record.
const QString kProduct = QStringLiteral("TABLE01");

// A null description, the default, stores "Part <code>". A non-null description, even an empty
// one, is stored as given. The price is text under LAST_PURCHASE_PRICE, the field the view reads
// as a component's cost.
void addComponent(FakeStockData& store, const QString& code, const QString& price,
                  const QString& description = {}) {
    store.addRecord(code, {{QStringLiteral("DESCRIPTION"),
                            description.isNull() ? QStringLiteral("Part ") + code : description},
                           {QStringLiteral("LAST_PURCHASE_PRICE"), price}});
}

// TABLE01 with components in the given slots: slot -> (code, qty).
void addProduct(FakeStockData& store, const QMap<int, QPair<QString, QString>>& slots,
                const QString& salesPrice = QStringLiteral("99.5")) {
    // The default sales price "99.5" must come back as "99.50" at two decimals. The memo contains
    // a newline so tests can check that it survives unchanged.
    FakeStockData::Record r{{QStringLiteral("DESCRIPTION"), QStringLiteral("Oak table")},
                            {QStringLiteral("SALES_PRICE"), salesPrice},
                            {QStringLiteral("MEMO"), QStringLiteral("Line one\nLine two")}};
    // QMap iterates in ascending slot order. Slot numbers not in the map leave both fields absent,
    // which the view treats as an empty slot.
    for (auto it = slots.begin(); it != slots.end(); ++it) {
        r.insert(QStringLiteral("COMPONENT_CODE_%1").arg(it.key()), it.value().first);
        r.insert(QStringLiteral("COMPONENT_QTY_%1").arg(it.key()), it.value().second);
    }
    store.addRecord(kProduct, r);
}

// A multiplier of 0 leaves the stored sales price in place, and maxSlots caps how many slots are
// read. Both decimal counts are 2, so every shown number has two places.
ProductViewRequest request(int maxSlots = 50, double multiplier = 0) {
    ProductViewRequest r;
    r.code = kProduct;
    r.maxSlots = maxSlots;
    r.qtyDecimals = 2;
    r.unitDecimals = 2;
    r.multiplier = multiplier;
    return r;
}

QStringList lineCodes(const ProductView& v) {
    QStringList out;
    for (const BomLine& l : v.lines)
        out << l.code;
    return out;
}

} // namespace

class TestProductView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fieldsAndLines();
    void callOrder();
    void slotCountByDataVersion_data();
    void slotCountByDataVersion();
    void emptySlotDoesNotEndBom();
    void linesCountAsShown();
    void multiplier_data();
    void multiplier();
    void productNotFound_data();
    void productNotFound();
    void productWithoutBom();
    void invalidComponent();
    void quantityNotANumber_data();
    void quantityNotANumber();
    void storeFailure_data();
    void storeFailure();
    void lookupFailureIsNotNotFound_data();
    void lookupFailureIsNotNotFound();
};

// Worked figures: LEG01 gives 4 × 2.5 = 10.00 and TOP01 gives 1.5 × 40 = 60.00, so the cost price
// is 70.00. A component that is found is tagged "Y", and its description becomes the line's
// tooltip.
void TestProductView::fieldsAndLines() {
    FakeStockData store;
    addComponent(store, "LEG01", "2.5", "Table leg");
    addComponent(store, "TOP01", "40");
    addProduct(store, {{1, {"LEG01", "4"}}, {2, {" TOP01 ", "1.5"}}});
    const ProductView v = ReadProductView(store, request());
    QVERIFY(v.found);
    QVERIFY(v.error.isEmpty());
    QVERIFY(v.warnings.isEmpty());
    QCOMPARE(v.description, QStringLiteral("Oak table"));
    QCOMPARE(v.salesPrice, QStringLiteral("99.50"));
    QCOMPARE(v.memo, QStringLiteral("Line one\nLine two"));
    QCOMPARE(v.lines.size(), 2);
    const BomLine& leg = v.lines.at(0);
    QCOMPARE(leg.code, QStringLiteral("LEG01"));
    QCOMPARE(leg.qty, QStringLiteral("4.00"));
    QCOMPARE(leg.cost, QStringLiteral("2.50"));
    QCOMPARE(leg.total, QStringLiteral("10.00"));
    QCOMPARE(leg.tooltip, QStringLiteral("Table leg"));
    QCOMPARE(leg.tag, QStringLiteral("Y"));
    // Surrounding spaces of a stored code are removed.
    QCOMPARE(v.lines.at(1).code, QStringLiteral("TOP01"));
    QCOMPARE(v.lines.at(1).total, QStringLiteral("60.00"));
    QCOMPARE(v.costPrice, QStringLiteral("70.00"));
    // The product is the current record at the end.
    QCOMPARE(store.currentCode(), kProduct);
}

// With maxSlots 3, all three slots are read, code then quantity, before any component is looked
// up. The empty slot 1 gets no FindStock call. GONE is not found, so no fields are read for it. A
// final FindStock(TABLE01) makes the product the current record again.
void TestProductView::callOrder() {
    FakeStockData store;
    addComponent(store, "LEG01", "2.5");
    addProduct(store, {{2, {"LEG01", "4"}}, {3, {"GONE", "1"}}});
    ReadProductView(store, request(3));
    const QStringList expected{
        "FindStock(TABLE01)",
        "GetStockField(DESCRIPTION)",
        "GetStockField(SALES_PRICE)",
        "GetStockField(MEMO)",
        "GetStockField(COMPONENT_CODE_1)",
        "GetStockField(COMPONENT_QTY_1)",
        "GetStockField(COMPONENT_CODE_2)",
        "GetStockField(COMPONENT_QTY_2)",
        "GetStockField(COMPONENT_CODE_3)",
        "GetStockField(COMPONENT_QTY_3)",
        "FindStock(LEG01)",
        "GetStockField(DESCRIPTION)",
        "GetStockField(LAST_PURCHASE_PRICE)",
        "FindStock(GONE)",
        "FindStock(TABLE01)",
    };
    QCOMPARE(store.callLog(), expected);
}

// Twelve slots are filled. slotsRead is how many code fields get read and lines is how many BOM
// lines result: a 10-slot version drops P11 and P12, while a 50-slot version reads all 50 slots
// and finds 12 lines.
void TestProductView::slotCountByDataVersion_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("slotsRead");
    QTest::addColumn<int>("lines");
    QTest::newRow("11") << "11" << 10 << 10;
    QTest::newRow("12") << "12" << 50 << 12;
    QTest::newRow("12.5") << "12.5" << 50 << 12;
    QTest::newRow("empty") << "" << 10 << 10;
}

// The slot cap comes from the Session's data version, so this test ties that rule to what
// ReadProductView actually reads.
void TestProductView::slotCountByDataVersion() {
    QFETCH(QString, version);
    QFETCH(int, slotsRead);
    QFETCH(int, lines);
    FakeStockData store;
    QMap<int, QPair<QString, QString>> slots;
    for (int i = 1; i <= 12; ++i) {
        // Codes are zero-padded (P01..P12) so that their text order matches their slot order.
        const QString code = QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0'));
        addComponent(store, code, "1");
        slots.insert(i, {code, "1"});
    }
    addProduct(store, slots);
    Session session;
    session.SageDataVersion = version;
    const ProductView v = ReadProductView(store, request(session.maxBomComponents()));
    QCOMPARE(v.lines.size(), lines);
    // Only code-field reads are counted; quantity reads of the same slots are ignored.
    int codeReads = 0;
    for (const auto& c : store.callsOf("GetStockField"))
        codeReads += c.args.first().startsWith(QLatin1String("COMPONENT_CODE_")) ? 1 : 0;
    QCOMPARE(codeReads, slotsRead);
}

// Slot 2 is missing between filled slots 1 and 3. Reading carries on past it, so an empty slot is
// skipped rather than treated as the end of the list.
void TestProductView::emptySlotDoesNotEndBom() {
    FakeStockData store;
    addComponent(store, "LEG01", "1");
    addComponent(store, "TOP01", "2");
    addProduct(store, {{1, {"LEG01", "1"}}, {3, {"TOP01", "1"}}});
    const ProductView v = ReadProductView(store, request());
    QCOMPARE(lineCodes(v), (QStringList{"LEG01", "TOP01"}));
}

// Each line is 1 × 1.004 and shows as 1.00. The cost price is 2.00, the sum of the shown totals,
// not 2.008 rounded to 2.01.
void TestProductView::linesCountAsShown() {
    FakeStockData store;
    addComponent(store, "A", "1.004");
    addComponent(store, "B", "1.004");
    addProduct(store, {{1, {"A", "1"}}, {2, {"B", "1"}}});
    const ProductView v = ReadProductView(store, request());
    QCOMPARE(v.lines.at(0).total, QStringLiteral("1.00"));
    QCOMPARE(v.lines.at(1).total, QStringLiteral("1.00"));
    QCOMPARE(v.costPrice, QStringLiteral("2.00"));
}

void TestProductView::multiplier_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("salesPrice");
    QTest::newRow("1.5") << "1.5"
                         << "15.00";
    QTest::newRow("empty") << ""
                           << "99.50";
    QTest::newRow("0") << "0"
                       << "99.50";
    QTest::newRow("negative") << "-2"
                              << "99.50";
    QTest::newRow("not a number") << "x"
                                  << "99.50";
}

// The cost price is always 4 × 2.5 = 10.00; only the sales price depends on the multiplier.
void TestProductView::multiplier() {
    QFETCH(QString, option);
    QFETCH(QString, salesPrice);
    FakeStockData store;
    addComponent(store, "A", "2.5");
    addProduct(store, {{1, {"A", "4"}}});
    DuplicationOptions o;
    o.priceMultiplier = option;
    const ProductView v = ReadProductView(store, request(50, o.multiplier()));
    QCOMPARE(v.costPrice, QStringLiteral("10.00"));
    QCOMPARE(v.salesPrice, salesPrice);
    // A negative multiplier handed over directly is ignored as well.
    if (option == QLatin1String("-2"))
        QCOMPARE(ReadProductView(store, request(50, -2)).salesPrice, QStringLiteral("99.50"));
}

// For a missing product, a positive multiplier yields "0.00" (zero cost × 1.5), while no
// multiplier leaves the sales price empty.
void TestProductView::productNotFound_data() {
    QTest::addColumn<double>("multiplier");
    QTest::addColumn<QString>("salesPrice");
    QTest::newRow("no multiplier") << 0.0 << "";
    QTest::newRow("multiplier") << 1.5 << "0.00";
}

void TestProductView::productNotFound() {
    QFETCH(double, multiplier);
    QFETCH(QString, salesPrice);
    FakeStockData store;
    ProductViewRequest r = request(50, multiplier);
    r.code = QStringLiteral("NOPE");
    const ProductView v = ReadProductView(store, r);
    QVERIFY(!v.found);
    QVERIFY(v.error.isEmpty());
    QCOMPARE(v.description, QStringLiteral("Product Not Found"));
    QCOMPARE(v.costPrice, QStringLiteral("0.00"));
    QCOMPARE(v.salesPrice, salesPrice);
    QVERIFY(v.lines.isEmpty());
    // Only the failed look-up happens: there are no field reads and no closing look-up.
    QCOMPARE(store.callLog(), QStringList{"FindStock(NOPE)"});
}

// With no slots the cost is 0.00, and a multiplier of 1.5 replaces the stored 99.5 with 0.00.
void TestProductView::productWithoutBom() {
    FakeStockData store;
    addProduct(store, {});
    const ProductView v = ReadProductView(store, request(50, 1.5));
    QVERIFY(v.found);
    QVERIFY(v.lines.isEmpty());
    QCOMPARE(v.costPrice, QStringLiteral("0.00"));
    QCOMPARE(v.salesPrice, QStringLiteral("0.00"));
}

// An unknown component still produces a line. It is tagged "X", keeps its quantity, and has zero
// cost and total. It is not an error, so the cost price is just A's 3.00.
void TestProductView::invalidComponent() {
    FakeStockData store;
    addComponent(store, "A", "3");
    addProduct(store, {{1, {"GONE99", "2"}}, {2, {"A", "1"}}});
    const ProductView v = ReadProductView(store, request());
    QVERIFY(v.found);
    QVERIFY(v.error.isEmpty());
    const BomLine& gone = v.lines.at(0);
    QCOMPARE(gone.tag, QStringLiteral("X"));
    QCOMPARE(gone.tooltip, QStringLiteral("Invalid Product Code"));
    QCOMPARE(gone.qty, QStringLiteral("2.00"));
    QCOMPARE(gone.cost, QStringLiteral("0.00"));
    QCOMPARE(gone.total, QStringLiteral("0.00"));
    QCOMPARE(v.costPrice, QStringLiteral("3.00"));
}

// Quantities must be wholly numeric apart from surrounding spaces: "2x" is rejected here, although
// a component price such as "4.5 GBP" is read by its leading number. A negative quantity is
// accepted.
void TestProductView::quantityNotANumber_data() {
    QTest::addColumn<QString>("qty");
    QTest::addColumn<bool>("warned");
    QTest::addColumn<QString>("shown");
    QTest::newRow("abc") << "abc" << true << "0.00";
    QTest::newRow("number then text") << "2x" << true << "0.00";
    QTest::newRow("empty") << "" << true << "0.00";
    QTest::newRow("spaces around") << " 2 " << false << "2.00";
    QTest::newRow("negative") << "-1" << false << "-1.00";
}

void TestProductView::quantityNotANumber() {
    QFETCH(QString, qty);
    QFETCH(bool, warned);
    QFETCH(QString, shown);
    FakeStockData store;
    addComponent(store, "A", "5");
    addComponent(store, "B", "1");
    // B fills slot 1 and A fills slot 3, so A's line is at index 1.
    addProduct(store, {{1, {"B", "1"}}, {3, {"A", qty}}});
    // An empty slot with a bad quantity has no line and so no warning.
    store.setField(kProduct, "COMPONENT_QTY_2", "junk");
    const ProductView v = ReadProductView(store, request());
    QVERIFY(v.found);
    // Slot 2's bad quantity adds no line, so there are exactly two.
    QCOMPARE(v.lines.size(), 2);
    QCOMPARE(v.lines.at(1).qty, shown);
    if (warned) {
        QCOMPARE(v.warnings.size(), 1);
        QCOMPARE(v.warnings.first(),
                 QStringLiteral("Product TABLE01: component quantity in slot 3 is not a number "
                                "(\"%1\"); shown as 0")
                     .arg(qty));
        QCOMPARE(v.lines.at(1).total, QStringLiteral("0.00"));
        // A's quantity counts as 0, which leaves only B's 1 × 1 in the cost price.
        QCOMPARE(v.costPrice, QStringLiteral("1.00"));
    } else {
        QVERIFY(v.warnings.isEmpty());
    }
}

// op and argument choose the first matching call to fail; raise chooses throwing over returning a
// failure. Only a throw on B's look-up keeps a line, A's, which was built before it; the other
// failures come before any line exists.
void TestProductView::storeFailure_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("raise");
    QTest::addColumn<int>("linesKept");
    QTest::newRow("memo read fails") << "GetStockField"
                                     << "MEMO" << false << 0;
    QTest::newRow("slot read fails") << "GetStockField"
                                     << "COMPONENT_QTY_2" << false << 0;
    QTest::newRow("component price fails") << "GetStockField"
                                           << "LAST_PURCHASE_PRICE" << false << 0;
    QTest::newRow("store throws on lookup") << "FindStock"
                                            << "B" << true << 1;
}

void TestProductView::storeFailure() {
    QFETCH(QString, op);
    QFETCH(QString, argument);
    QFETCH(bool, raise);
    QFETCH(int, linesKept);
    FakeStockData store;
    addComponent(store, "A", "5");
    addComponent(store, "B", "1");
    addProduct(store, {{1, {"A", "1"}}, {2, {"B", "1"}}});
    const QString text = QStringLiteral("The connection to the company was lost");
    if (raise)
        store.throwOnCall(op, 1, text, argument);
    else
        store.failCall(op, 1, text, argument);
    const ProductView v = ReadProductView(store, request());
    QCOMPARE(v.error, text);
    QVERIFY(!v.found);
    // Every failure clears found, even when some lines were already read.
    QCOMPARE(v.lines.size(), linesKept);
}

// A look-up that answers False is "not found" only when the store says so; a damaged page or a
// lost server is a failure with the store's reason, wherever in the view it happens.
void TestProductView::lookupFailureIsNotNotFound_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("nth");
    QTest::addColumn<StoreErrorKind>("kind");
    QTest::addColumn<bool>("failure");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("lines");
    // Failing FindStock on TABLE01 at nth 1 hits the opening look-up; at nth 2 it hits the closing
    // look-up made after the lines. Failing on B hits the second component's look-up, after A's
    // line is built.
    QTest::newRow("product not found")
        << kProduct << 1 << StoreErrorKind::NotFound << false << false << 0;
    QTest::newRow("product damaged")
        << kProduct << 1 << StoreErrorKind::Damaged << true << false << 0;
    QTest::newRow("product, connection lost")
        << kProduct << 1 << StoreErrorKind::ConnectionLost << true << false << 0;
    QTest::newRow("product, other failure")
        << kProduct << 1 << StoreErrorKind::Other << true << false << 0;
    QTest::newRow("component not found")
        << "B" << 1 << StoreErrorKind::NotFound << false << true << 2;
    QTest::newRow("component damaged") << "B" << 1 << StoreErrorKind::Damaged << true << false << 1;
    QTest::newRow("component, connection lost")
        << "B" << 1 << StoreErrorKind::ConnectionLost << true << false << 1;
    QTest::newRow("closing look-up, gone")
        << kProduct << 2 << StoreErrorKind::NotFound << false << false << 2;
    QTest::newRow("closing look-up, connection lost")
        << kProduct << 2 << StoreErrorKind::ConnectionLost << true << false << 2;
}

// Only NotFound is treated as a missing record. Every other kind sets the error, clears found, and
// keeps the lines built so far.
void TestProductView::lookupFailureIsNotNotFound() {
    QFETCH(QString, code);
    QFETCH(int, nth);
    QFETCH(StoreErrorKind, kind);
    QFETCH(bool, failure);
    QFETCH(bool, found);
    QFETCH(int, lines);
    FakeStockData store;
    addComponent(store, "A", "5");
    addComponent(store, "B", "1");
    addProduct(store, {{1, {"A", "1"}}, {2, {"B", "1"}}});
    const QString text = QStringLiteral("Reading stock record %1 failed: why").arg(code);
    store.failCall(QStringLiteral("FindStock"), nth, text, code, kind);
    const ProductView v = ReadProductView(store, request());
    QCOMPARE(v.error, failure ? text : QString());
    QCOMPARE(v.found, found);
    QCOMPARE(v.lines.size(), lines);
    // "Product Not Found" appears only when the opening look-up reports NotFound; a failure there
    // leaves the description otherwise.
    if (code == kProduct && nth == 1)
        QCOMPARE(v.description == QStringLiteral("Product Not Found"), !failure);
    // A component that is merely not found becomes an "X" line, as in invalidComponent.
    if (code == QLatin1String("B") && !failure)
        QCOMPARE(v.lines.at(1).tag, QStringLiteral("X"));
}

// Runs the tests with a QCoreApplication rather than a GUI one. The .moc include is required
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestProductView)
#include "test_productview.moc"
