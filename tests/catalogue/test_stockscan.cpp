/*
 * Checks ScanCatalogue and ExpectedStockCount against FakeStockData. A scan starts with
 * StartStockScan and calls NextStock until no record is left. For each record it reads the code
 * and description, plus the last purchase price for component codes. It sorts codes into
 * templates, chosen by the template prefix list, and components, chosen by the component prefix,
 * and raises a template's tag to the highest copy suffix seen for it. The tests cover counts and
 * the progress callback, the exact call sequence, price formatting, the suffix rules in scan order
 * (fixed with setScanOrder where order matters), and what a scan keeps when the store fails
 * partway.
 */
#include "catalogue/stockscan.h"
#include "core/templatecodes.h"
#include "fakestockdata.h"

#include <QTest>

using namespace replikat;
using replikat::test::FakeStockData;

namespace {

// The template prefix is a comma-separated list such as "T,CB". The delimiter and suffix length
// are passed as text, as the options hold them.
DuplicationOptions options(const QString& templatePrefix, const QString& componentPrefix,
                           const QString& delimiter = QStringLiteral("-"),
                           const QString& length = QStringLiteral("3")) {
    DuplicationOptions o;
    o.templatePrefix = templatePrefix;
    o.componentPrefix = componentPrefix;
    o.suffixDelimiter = delimiter;
    o.suffixLength = length;
    return o;
}

// A null price adds no LAST_PURCHASE_PRICE field at all, which differs from an empty stored price.
void addProduct(FakeStockData& store, const QString& code, const QString& price = {}) {
    FakeStockData::Record r{{QStringLiteral("DESCRIPTION"), QStringLiteral("Desc ") + code}};
    if (!price.isNull())
        r.insert(QStringLiteral("LAST_PURCHASE_PRICE"), price);
    store.addRecord(code, r);
}

// 250 records: 12 templates (T01..T11 and CB01), 40 components (C001..C038, CB01, which is in
// both catalogues, and its copy CB01-004), copies of some templates, and the rest neither.
void fill250(FakeStockData& store) {
    // T01..T11, CB01, C001..C038 and five copies make 55 records; X0001 onward fill the remaining
    // 195. With prefixes "T,CB" and "C", the C and CB codes are the 40 components, and the X codes
    // match no prefix.
    for (int i = 1; i <= 11; ++i)
        addProduct(store, QStringLiteral("T%1").arg(i, 2, 10, QLatin1Char('0')));
    addProduct(store, QStringLiteral("CB01"), QStringLiteral("3.5"));
    for (int i = 1; i <= 38; ++i)
        addProduct(store, QStringLiteral("C%1").arg(i, 3, 10, QLatin1Char('0')),
                   QString::number(i));
    const QStringList copies{"T01-002", "T01-007", "T01-003", "T02-010", "CB01-004"};
    for (const QString& c : copies)
        addProduct(store, c);
    int n = 0;
    while (store.recordCount() < 250)
        addProduct(store, QStringLiteral("X%1").arg(++n, 4, 10, QLatin1Char('0')));
}

QStringList templateCodes(const CatalogueScan& scan) {
    QStringList out;
    for (const TemplateEntry& t : scan.templates)
        out << t.code;
    return out;
}

// The sentinel lets a code that is absent from the templates compare unequal to any real tag.
QString tagOf(const CatalogueScan& scan, const QString& code) {
    for (const TemplateEntry& t : scan.templates) {
        if (t.code == code)
            return t.tag;
    }
    return QStringLiteral("<not listed>");
}

} // namespace

class TestStockScan : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fixture250();
    void productInBothCatalogues();
    void callOrder();
    void componentPrice_data();
    void componentPrice();
    void sequenceNumbers_data();
    void sequenceNumbers();
    void copyBeforeTemplateChangesNothing();
    void lowerCopyDoesNotLowerTag();
    void emptyCompany();
    void failureMidPassKeepsWhatWasRead_data();
    void failureMidPassKeepsWhatWasRead();
    void expectedCount_data();
    void expectedCount();
};

// The callback receives 1..250, once per record read. T01's copies 002, 003 and 007 leave its tag
// at 007, a template with no copies gets "000", and copies themselves never appear as templates.
void TestStockScan::fixture250() {
    FakeStockData store;
    fill250(store);
    QCOMPARE(store.recordCount(), 250);
    QVector<int> seen;
    const CatalogueScan scan = ScanCatalogue(store, options(QStringLiteral("T,CB"), "C"), 2,
                                             [&](int i) { seen.append(i); });
    QVERIFY(scan.error.isEmpty());
    QCOMPARE(scan.recordsRead, 250);
    QCOMPARE(scan.templates.size(), 12);
    QCOMPARE(scan.components.size(), 40);
    QCOMPARE(seen.size(), 250);
    QCOMPARE(seen.first(), 1);
    QCOMPARE(seen.last(), 250);
    // Reading order is ascending code order: CB01 sorts before the T codes.
    QCOMPARE(templateCodes(scan).first(), QStringLiteral("CB01"));
    QCOMPARE(templateCodes(scan).at(1), QStringLiteral("T01"));
    QCOMPARE(scan.templates.at(1).description, QStringLiteral("Desc T01"));
    QCOMPARE(tagOf(scan, "T01"), QStringLiteral("007"));
    QCOMPARE(tagOf(scan, "T02"), QStringLiteral("010"));
    QCOMPARE(tagOf(scan, "CB01"), QStringLiteral("004"));
    QCOMPARE(tagOf(scan, "T03"), QStringLiteral("000"));
    QCOMPARE(tagOf(scan, "T01-007"), QStringLiteral("<not listed>"));
    QCOMPARE(scan.components.first().code, QStringLiteral("C001"));
    QCOMPARE(scan.components.first().description, QStringLiteral("Desc C001"));
    // C001's stored price "1" is shown at the requested 2 decimals.
    QCOMPARE(scan.components.first().price(), QStringLiteral("1.00"));
}

// CB01 matches both the "CB" template prefix and the "C" component prefix, so it is listed and
// also offered at 3.50.
void TestStockScan::productInBothCatalogues() {
    FakeStockData store;
    fill250(store);
    const CatalogueScan scan = ScanCatalogue(store, options(QStringLiteral("T,CB"), "C"), 2);
    QVERIFY(templateCodes(scan).contains(QStringLiteral("CB01")));
    bool offered = false;
    for (const ComponentRow& row : scan.components)
        offered = offered || (row.code == QLatin1String("CB01") && row.price() == "3.50");
    QVERIFY(offered);
    // A copy of a template that is also a component is offered but not listed.
    bool copyOffered = false;
    for (const ComponentRow& row : scan.components)
        copyOffered = copyOffered || row.code == QLatin1String("CB01-004");
    QVERIFY(copyOffered);
}

// The empty template prefix accepts every code, while component prefix "A" limits the price read
// to A1. B1 gets no LAST_PURCHASE_PRICE read, and the third NextStock finds no record and ends the
// pass.
void TestStockScan::callOrder() {
    FakeStockData store;
    addProduct(store, "A1", "2");
    addProduct(store, "B1", "3");
    ScanCatalogue(store, options("", "A"), 2);
    const QStringList expected{
        "StartStockScan(, )",
        "NextStock()",
        "GetStockField(STOCK_CODE)",
        "GetStockField(DESCRIPTION)",
        "GetStockField(LAST_PURCHASE_PRICE)",
        "NextStock()",
        "GetStockField(STOCK_CODE)",
        "GetStockField(DESCRIPTION)",
        "NextStock()",
    };
    QCOMPARE(store.callLog(), expected);
}

// An empty component prefix makes C1 a component. At 0 decimals, 12.5 rounds up to 13 and keeps
// the trailing point. Prices use their leading number, and text with no number shows as zero.
void TestStockScan::componentPrice_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");
    QTest::newRow("12.5 at 2") << "12.5" << 2 << "12.50";
    QTest::newRow("12.5 at 0") << "12.5" << 0 << "13.";
    QTest::newRow("1.2345 at 3") << "1.2345" << 3 << "1.235";
    QTest::newRow("not a number") << "abc" << 2 << "0.00";
    QTest::newRow("empty") << "" << 2 << "0.00";
    QTest::newRow("leading number") << "4.5 GBP" << 2 << "4.50";
    QTest::newRow("negative") << "-1.5" << 2 << "-1.50";
}

void TestStockScan::componentPrice() {
    QFETCH(QString, stored);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    FakeStockData store;
    addProduct(store, "C1", stored);
    const CatalogueScan scan = ScanCatalogue(store, options("", ""), decimals);
    QCOMPARE(scan.components.size(), 1);
    QCOMPARE(scan.components.first().price(), expected);
}

// Rows expect the following. A length of 0 gives an unpadded "12". A suffix longer than the length
// is kept whole. A code is split at its last delimiter, so AB-C-001 raises AB-C. A suffix that is
// empty or not all digits makes the code a template of its own. An empty delimiter means no
// copies. Copies of unlisted templates are dropped. Prefix matching is case-sensitive after the
// list's spaces are trimmed.
void TestStockScan::sequenceNumbers_data() {
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QString>("length");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("tags");
    QTest::newRow("ABC, ABC-002, ABC-007") << QStringList{"ABC", "ABC-002", "ABC-007"} << "ABC"
                                           << "-"
                                           << "3" << QStringList{"ABC"} << QStringList{"007"};
    QTest::newRow("fresh tags") << QStringList{"ABC", "XYZ"} << ""
                                << "-"
                                << "3" << QStringList{"ABC", "XYZ"} << QStringList{"000", "000"};
    QTest::newRow("length 0") << QStringList{"ABC", "ABC-0012"} << ""
                              << "-"
                              << "0" << QStringList{"ABC"} << QStringList{"12"};
    QTest::newRow("copy longer than length") << QStringList{"ABC", "ABC-1234"} << ""
                                             << "-"
                                             << "3" << QStringList{"ABC"} << QStringList{"1234"};
    QTest::newRow("AB-C-001 raises AB-C") << QStringList{"AB-C", "AB-C-001"} << "AB"
                                          << "-"
                                          << "3" << QStringList{"AB-C"} << QStringList{"001"};
    QTest::newRow("not copies are listed")
        << QStringList{"ABC", "ABC-", "ABC-00A"} << "ABC"
        << "-"
        << "3" << QStringList{"ABC", "ABC-", "ABC-00A"} << QStringList{"000", "000", "000"};
    QTest::newRow("empty delimiter: no copies")
        << QStringList{"ABC", "ABC-002"} << ""
        << ""
        << "3" << QStringList{"ABC", "ABC-002"} << QStringList{"000", "000"};
    QTest::newRow("copy of unlisted template")
        << QStringList{"ABC", "ABC-002", "XYZ", "XYZ-004"} << "XYZ"
        << "-"
        << "3" << QStringList{"XYZ"} << QStringList{"004"};
    QTest::newRow("copy without template") << QStringList{"ABC-002", "ABD"} << ""
                                           << "-"
                                           << "3" << QStringList{"ABD"} << QStringList{"000"};
    QTest::newRow("prefix list") << QStringList{"ABC1", "XYZ1", "abc1", "XYZ1-003"} << "ABC, XYZ"
                                 << "-"
                                 << "3" << QStringList{"ABC1", "XYZ1"} << QStringList{"000", "003"};
}

void TestStockScan::sequenceNumbers() {
    QFETCH(QStringList, codes);
    QFETCH(QString, prefix);
    QFETCH(QString, delimiter);
    QFETCH(QString, length);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, tags);
    FakeStockData store;
    for (const QString& c : codes)
        addProduct(store, c);
    // Fixes the store's reading order to the row's order, so rows can place a copy before or after
    // its template.
    store.setScanOrder(codes);
    const DuplicationOptions o = options(prefix, "", delimiter, length);
    const CatalogueScan scan = ScanCatalogue(store, o, 2);
    QCOMPARE(templateCodes(scan), listed);
    QStringList gotTags;
    for (const TemplateEntry& t : scan.templates)
        gotTags << t.tag;
    QCOMPARE(gotTags, tags);
}

// A copy read before its template does not carry over, so ABC starts at "000" and the next
// proposed code is ABC-001.
void TestStockScan::copyBeforeTemplateChangesNothing() {
    FakeStockData store;
    for (const char* c : {"ABC-007", "ABC"})
        addProduct(store, QLatin1String(c));
    store.setScanOrder({"ABC-007", "ABC"});
    const DuplicationOptions o = options("", "");
    const CatalogueScan scan = ScanCatalogue(store, o, 2);
    QCOMPARE(templateCodes(scan), QStringList{"ABC"});
    QCOMPARE(scan.templates.first().tag, QStringLiteral("000"));
    QCOMPARE(ProposedCode("ABC", o, scan.templates.first().tag), QStringLiteral("ABC-001"));
}

// The tag keeps the highest suffix, not the last one read. "0005" is 5, which is below 7, so the
// tag stays 007 and the next proposed code is ABC-008.
void TestStockScan::lowerCopyDoesNotLowerTag() {
    FakeStockData store;
    const QStringList order{"ABC", "ABC-007", "ABC-0005", "ABC-002"};
    for (const QString& c : order)
        addProduct(store, c);
    store.setScanOrder(order);
    const DuplicationOptions o = options("", "");
    const CatalogueScan scan = ScanCatalogue(store, o, 2);
    QCOMPARE(scan.templates.first().tag, QStringLiteral("007"));
    QCOMPARE(SequenceTooltip(scan.templates.first().tag),
             QStringLiteral("Last Sequence Number is 007"));
    QCOMPARE(ProposedCode("ABC", o, scan.templates.first().tag), QStringLiteral("ABC-008"));
}

// An empty store yields no records, no callback calls and no error.
void TestStockScan::emptyCompany() {
    FakeStockData store;
    int calls = 0;
    const CatalogueScan scan = ScanCatalogue(store, options("", ""), 2, [&](int) { ++calls; });
    QCOMPARE(scan.recordsRead, 0);
    QVERIFY(scan.templates.isEmpty());
    QVERIFY(scan.components.isEmpty());
    QVERIFY(scan.error.isEmpty());
    QCOMPARE(calls, 0);
}

// Component reads take three calls (code, description, price) and template reads take two, which
// fixes where each nth failure lands. recordsRead counts the record whose read failed, but that
// record is not kept, so read 18 (T02's code) gives 7 records but only one template.
void TestStockScan::failureMidPassKeepsWhatWasRead_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("nth");
    QTest::addColumn<bool>("raise");
    QTest::addColumn<int>("recordsRead");
    QTest::addColumn<int>("templates");
    QTest::addColumn<int>("components");
    // Records in order: C01..C05 (components), T01..T05 (templates).
    QTest::newRow("NextStock fails at 8") << "NextStock" << 8 << false << 7 << 2 << 5;
    QTest::newRow("NextStock fails at 1") << "NextStock" << 1 << false << 0 << 0 << 0;
    // Read 18 is the code of record 7 (3 reads per component, 2 per template).
    QTest::newRow("read fails in record 7") << "GetStockField" << 18 << false << 7 << 1 << 5;
    QTest::newRow("store throws") << "NextStock" << 4 << true << 3 << 0 << 3;
}

void TestStockScan::failureMidPassKeepsWhatWasRead() {
    QFETCH(QString, op);
    QFETCH(int, nth);
    QFETCH(bool, raise);
    QFETCH(int, recordsRead);
    QFETCH(int, templates);
    QFETCH(int, components);
    FakeStockData store;
    for (int i = 1; i <= 5; ++i) {
        addProduct(store, QStringLiteral("C0%1").arg(i), QStringLiteral("1"));
        addProduct(store, QStringLiteral("T0%1").arg(i));
    }
    const QString text = QStringLiteral("The company file is locked by another program");
    if (raise)
        store.throwOnCall(op, nth, text);
    else
        store.failCall(op, nth, text);
    const CatalogueScan scan = ScanCatalogue(store, options("T", "C"), 2);
    QCOMPARE(scan.error, text);
    QCOMPARE(scan.recordsRead, recordsRead);
    QCOMPARE(scan.templates.size(), templates);
    QCOMPARE(scan.components.size(), components);
}

// The count text must be an integer apart from surrounding spaces. "12abc" gives 0, unlike the
// leading-number rule for decimals. A negative count gives 0, and a count beyond int range is
// capped at 2147483647.
void TestStockScan::expectedCount_data() {
    QTest::addColumn<QString>("count");
    QTest::addColumn<int>("expected");
    QTest::newRow("250") << "250" << 250;
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("spaces") << " 12 " << 12;
    QTest::newRow("not a number") << "abc" << 0;
    QTest::newRow("number then text") << "12abc" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("negative") << "-5" << 0;
    QTest::newRow("huge") << "99999999999999" << 2147483647;
}

void TestStockScan::expectedCount() {
    QFETCH(QString, count);
    QFETCH(int, expected);
    FakeStockData store;
    store.setStockCountText(count);
    QCOMPARE(ExpectedStockCount(store), expected);
}

QTEST_GUILESS_MAIN(TestStockScan)
#include "test_stockscan.moc"
